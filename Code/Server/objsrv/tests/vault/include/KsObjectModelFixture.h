// The fixture of the object-model tests over a vault fixture (Vault: a gtest fixture with SetUp and
// OpenSection(ComPtr<IKSSection>&)): a section with a folder and a document class made in its meta store, and
// helpers that make objects of them and read and write their attributes. Interface types only, so that the modules
// built on the object layer use it as the object layer's own tests do.
#pragma once

#include "KsModelIds.h"
#include "KsTestHelpers.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <gtest/gtest.h>

#include <string>

template <class Vault>
class KsObjectModelFixture : public Vault {
 protected:

  void SetUp() override {
    Vault::SetUp();
    if (this->HasFatalFailure()) return;
    ASSERT_EQ(S_OK, this->OpenSection(section_)) << Text();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_)));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&metaStore_)));
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSFolder"), &folderClass_)) << Text();
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSDocument"), &documentClass_)) << Text();
    // Objects of both classes are handed out as themselves.
    for (IKSClass* cls : {folderClass_.Get(), documentClass_.Get()}) {
      ASSERT_EQ(S_OK, cls->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}"))) << Text();
    }
  }

  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    }
    ComPtr<IKSObject> object;
    if (bound) bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
    return object;
  }

  ComPtr<IKSObject> NewObject(IKSClass* cls, const char16_t* name) {
    GUID classId{};
    EXPECT_EQ(S_OK, PersistentOf(cls)->GetID(&classId));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended_->CreateObjectEx(classId, 0, &object)) << Text();
    if (object && name) {
      EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name))) << Text();
    }
    return object;
  }
  ComPtr<IKSObject> NewFolder(const char16_t* name) { return NewObject(folderClass_.Get(), name); }
  ComPtr<IKSObject> NewDocument(const char16_t* name) { return NewObject(documentClass_.Get(), name); }

  template <class T>
  static ComPtr<T> As(IUnknown* object, REFIID iid) {
    ComPtr<T> face;
    EXPECT_EQ(S_OK, object->QueryInterface(iid, reinterpret_cast<void**>(&face)));
    return face;
  }

  static VariantValue Attribute(IKSObject* object, const char16_t* name) {
    VariantValue value;
    EXPECT_EQ(S_OK, As<IKSExtendedObject>(object, IID_IKSExtendedObject)->GetAttribute(BStr(name), value.Ptr()))
        << Text();
    return value;
  }
  static HRESULT SetAttribute(IKSObject* object, const char16_t* name, const VARIANT& value) {
    return As<IKSExtendedObject>(object, IID_IKSExtendedObject)->SetAttribute(1, 2, BStr(name), value);
  }
  static std::u16string DisplayName(IKSObject* object) {
    BStr name;
    EXPECT_EQ(S_OK, object->GetDisplayName(&name));
    return std::u16string(name.View());
  }
  static GUID IdOf(IKSObject* object) {
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    return id;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSExtendedSection> extended_;
  ComPtr<IKSMetaStore2> metaStore_;
  ComPtr<IKSClass> folderClass_, documentClass_;
};

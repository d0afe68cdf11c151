// The fixture of the field-path tests: a vault with the document model's schema registered, the field-path
// classes' class objects registered in the test's apartment, and a field-path definition made as the environment
// makes it (an object of the definition's class below the meta store's object, with its mirror). Objects to file
// and to name are of a small class of the tests, handed out as themselves, with a property set of a text, a
// number and a date ("Plans.Title", "Plans.Count", "Plans.Due").
#pragma once

#include "EdmModelRegistration.h"
#include "fieldpath/CKSFieldPathDefinition.h"
#include "EdmTestModel.h"
#include "fieldpath/KsFieldPathClasses.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "KsVaultTest.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class FieldPathTest : public KsVaultTest {
 protected:
  void SetUp() override {
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    ASSERT_NO_FATAL_FAILURE(MakeMainOnce("field-path-model", [this] {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      ASSERT_NO_FATAL_FAILURE(EdmTestRegisterModel(section.Get()));
    }));
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    edm::KsRegisterFieldPathClasses(cookies_);
    ASSERT_EQ(4u, cookies_.size());
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_)));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&metaStore_)));
    ComPtr<IUnknown> storeObject;
    ASSERT_EQ(S_OK, edm::KsGetPersistentObjectOf(nullptr, metaStore_.Get(), &storeObject));
    environment_ = As<IKSObject>(storeObject.Get(), IID_IKSObject);
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"FieldPathTestObject"), &objectClass_)) << Text();
    ASSERT_EQ(S_OK, objectClass_->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}"))) << Text();
    ComPtr<IKSPropertySet> plans;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Plans"), &plans)) << Text();
    ComPtr<IKSPropertySet2> typed = As<IKSPropertySet2>(plans.Get(), IID_IKSPropertySet2);
    ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Title"), 2, 1, &title_)) << Text();
    ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Count"), 2, 4, &count_)) << Text();
    ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Due"), 2, 8, &due_)) << Text();
    // The set is the test class's and the documents' (a level is bound only to a document property).
    ASSERT_NO_FATAL_FAILURE(Attach(objectClass_.Get(), plans.Get()));
    ComPtr<IKSClass> documents;
    ASSERT_EQ(S_OK, metaStore_->GetClass(BStr(u"KSDocument"), &documents)) << Text();
    ASSERT_NO_FATAL_FAILURE(Attach(documents.Get(), plans.Get()));
    definition_ = NewDefinition(kKsFieldPathVaultDefinitionLink, nullptr);
    ASSERT_TRUE(definition_);
  }
  void TearDown() override {
    definition_.Reset();
    title_.Reset();
    count_.Reset();
    due_.Reset();
    objectClass_.Reset();
    environment_.Reset();
    metaStore_.Reset();
    extended_.Reset();
    section_.Reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
    KsVaultTest::TearDown();
  }

  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }
  static std::u16string Str(const BStr& text) { return std::u16string(text.View()); }
  template <class T>
  static ComPtr<T> As(IUnknown* object, REFIID iid) {
    ComPtr<T> face;
    EXPECT_EQ(S_OK, object->QueryInterface(iid, reinterpret_cast<void**>(&face)));
    return face;
  }
  static ComPtr<IKSObject> PersistentOf(IUnknown* model) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, edm::KsGetPersistentObjectInterface(nullptr, model, &object));
    return object;
  }

  static void Attach(IKSClass* cls, IKSPropertySet* set) {
    ComPtr<IDispatch> sets;
    ASSERT_EQ(S_OK, cls->get_PropertySets(&sets)) << Text();
    VARIANT item;
    item.vt = VT_DISPATCH;
    item.pdispVal = As<IDispatch>(set, IID_IDispatch).Get();
    VARIANT missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(S_OK, As<IKSTableViewCollection>(sets.Get(), IID_IKSTableViewCollection)->Add(item, missing, missing,
                                                                                          missing))
        << Text();
  }
  // An object of the schema's class named className.
  ComPtr<IKSObject> NewObjectOf(const char16_t* className) {
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore_->GetClass(BStr(className), &cls)) << Text();
    return cls ? NewObjectOf(cls.Get()) : ComPtr<IKSObject>();
  }
  ComPtr<IKSObject> NewObjectOf(IKSClass* cls) {
    GUID classId{};
    EXPECT_EQ(S_OK, PersistentOf(cls)->GetID(&classId));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended_->CreateObjectEx(classId, 0, &object)) << Text();
    return object;
  }
  // A definition made as the environment makes one, linked below the environment object over link.
  ComPtr<IKSFieldPathDefinition3> NewDefinition(REFGUID link, const char16_t* name) {
    ComPtr<IKSObject> object = NewObjectOf(u"KSFieldPathDefinition");
    if (!object) return {};
    EdmTestModel creator;
    ComPtr<IKSFieldPathDefinition3> made;
    EXPECT_EQ(S_OK, edm::CKSFieldPathDefinition::CreateAndInitialize(creator.Error(), nullptr, object.Get(),
                                                                     environment_.Get(), name, &made))
        << Text();
    EXPECT_EQ(S_OK, environment_->AddRelation(nullptr, object.Get(), link, 1)) << Text();
    return made;
  }
  // The definition's mirror.
  ComPtr<IKSComplexLookupList2> ListOf(IUnknown* definition) {
    ComPtr<IKSObject> list;
    EXPECT_EQ(S_OK, PersistentOf(definition)->GetUniqueChild(kKsFieldPathListMirrorLink, &list)) << Text();
    ComPtr<IDispatch> typed;
    if (list) { EXPECT_EQ(S_OK, list->GetTypedObject(&typed)) << Text(); }
    return typed ? As<IKSComplexLookupList2>(typed.Get(), IID_IKSComplexLookupList2) : ComPtr<IKSComplexLookupList2>();
  }
  // The internal names of the items of a view (a live collection or a mirror's view), in its order.
  static std::vector<std::u16string> NamesOf(IUnknown* view) {
    ComPtr<IKSTableViewCollectionBase> items = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(S_OK, items->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
      VariantValue item;
      VARIANT index;
      index.vt = VT_I4;
      index.lVal = i;
      EXPECT_EQ(S_OK, items->Item(index, item.Ptr())) << Text();
      BStr name;
      if (item.Type() == VT_DISPATCH) { EXPECT_EQ(S_OK, PersistentOf(item.Get().pdispVal)->GetInternalName(&name)); }
      names.push_back(Str(name));
    }
    return names;
  }
  std::vector<std::u16string> MirrorLevelNames(IKSFieldPathDefinition3* definition) {
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, ListOf(definition)->get_Levels(&view)) << Text();
    return view ? NamesOf(view.Get()) : std::vector<std::u16string>{};
  }
  std::vector<std::u16string> LevelNames(IKSFieldPathDefinition3* definition) {
    ComPtr<IKSTableViewCollection> levels;
    EXPECT_EQ(S_OK, definition->get_Levels(&levels)) << Text();
    return levels ? NamesOf(levels.Get()) : std::vector<std::u16string>{};
  }
  ComPtr<IKSFieldPathLevel> AddLevel(IKSFieldPathDefinition3* definition, const char16_t* name, LONG position = -1) {
    ComPtr<IKSFieldPathLevel> level;
    EXPECT_EQ(S_OK, definition->AddLevel(BStr(name), position, &level)) << Text();
    return level;
  }
  // The level's mirror.
  ComPtr<IKSComplexLookupListLevel> MirrorOf(IKSFieldPathLevel* level) {
    ComPtr<IKSObject> mirror;
    EXPECT_EQ(S_OK, PersistentOf(level)->GetUniqueChild(kKsFieldPathLevelMirrorLink, &mirror)) << Text();
    ComPtr<IDispatch> typed;
    if (mirror) { EXPECT_EQ(S_OK, mirror->GetTypedObject(&typed)) << Text(); }
    return typed ? As<IKSComplexLookupListLevel>(typed.Get(), IID_IKSComplexLookupListLevel)
                 : ComPtr<IKSComplexLookupListLevel>();
  }

  std::vector<DWORD> cookies_;
  ComPtr<IKSSection> section_;
  ComPtr<IKSExtendedSection> extended_;
  ComPtr<IKSMetaStore2> metaStore_;
  ComPtr<IKSObject> environment_;
  ComPtr<IKSClass> objectClass_;
  ComPtr<DKSPropertyDef2> title_, count_, due_;
  ComPtr<IKSFieldPathDefinition3> definition_;
};

// The fixture of the document tests: a section of a test vault with the document model's schema registered
// (classes, property sets, privileges), a root folder under the vault's root object, and helpers that make
// folders and documents of the schema's classes and file them.
#pragma once

#include "EdmModelRegistration.h"
#include "EdmTestModel.h"
#include "KsModelIds.h"
#include "KsVaultTest.h"
#include "environment/KsConfigurationObjects.h"
#include "registration/KsVaultSecurityDefaults.h"
#include "CKSError.h"
#include "CKSWrapperCore.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The persistent object the model wrapper (or schema wrapper) wrapper is bound to, null when it has none; a failed
// step is the test's.
inline ComPtr<IKSObject> EdmTestPersistentOf(IUnknown* wrapper) {
  ComPtr<IUnknown> bound;
  ComPtr<IKSObject> object;
  EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, wrapper, &bound));
  if (bound) {
    EXPECT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)));
  }
  return object;
}

// Gives the configuration the security data descriptor as the environment's SetSecurity gives it: on the meta
// store's object and every configuration object below it (what a test's account made there included), in section,
// uncommitted.
inline HRESULT EdmTestSecureConfiguration(IKSSection* section, const VARIANT& descriptor) {
  ComPtr<IKSInternalSection> internal;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSObject> bound;
  ComPtr<IInternalKSObject2> object;
  HRESULT hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !(bound = EdmTestPersistentOf(metaStore.Get()))) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = bound->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&object));
  CKSError error;
  std::vector<ComPtr<IKSObject>> configuration;
  if (SUCCEEDED(hr)) hr = edm::KsConfigurationObjects(error, internal.Get(), object.Get(), &configuration);
  for (size_t i = 0; SUCCEEDED(hr) && i < configuration.size(); ++i) {
    ComPtr<IKSObjectSecurity> security;
    hr = configuration[i]->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security));
    if (SUCCEEDED(hr)) hr = security->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor));
  }
  return hr;
}

class DocumentModelTest : public KsVaultTest {
 protected:
  void SetUp() override {
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    if (registersItsOwnModel_) {
      ASSERT_NO_FATAL_FAILURE(RegisterModel());
    } else {
      ASSERT_NO_FATAL_FAILURE(MakeMainOnce("document-model", [this] { RegisterModel(); }));
    }
    ASSERT_NO_FATAL_FAILURE(Open());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    rootFolder_ = NewFolder(u"Vault");
    ASSERT_TRUE(rootFolder_);
    ASSERT_EQ(S_OK, root->AddRelation(nullptr, rootFolder_.Get(), kKsRootFolderLink, 0)) << Text();
    // As a vault's root folder is made: every account adds to it.
    CKSError error;
    ASSERT_EQ(S_OK, edm::KsSecureNewRootFolder(error, rootFolder_.Get())) << Text();
  }
  void TearDown() override {
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  // A test of what the registration writes outside the store (which a restored vault does not carry) sets this in
  // its constructor, and its vault registers the model itself.
  bool registersItsOwnModel_ = false;

  // Registers the model's schema in a section of Main, committed when the section ends here.
  void RegisterModel() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ASSERT_NO_FATAL_FAILURE(EdmTestRegisterModel(section.Get()));
  }
  void Open() {
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_)));
  }

  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

  // Commits the section's work and goes on in a section of the caller's own user context (where revisions and
  // hybrid parts are made), with the root folder.
  void ContinueInUserContext() {
    ASSERT_NO_FATAL_FAILURE(EndSection());
    ASSERT_NO_FATAL_FAILURE(OpenInUserContext());
  }
  // Commits the section's work: the section's Commit only asks for it, the store commits when the section ends
  // (with its last reference, so nothing of it may be held elsewhere).
  void EndSection() {
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  void OpenInUserContext() {
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section_)) << Text();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_)));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &rootFolder_)) << Text();
  }

  ComPtr<IKSObject> NewObject(const char16_t* className, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(className), &cls)) << Text();
    if (!cls) return nullptr;
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, cls->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSObject> classObject;
    bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classObject));
    GUID classId{};
    EXPECT_EQ(S_OK, classObject->GetID(&classId));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended_->CreateObjectEx(classId, 0, &object)) << Text();
    if (object && name) {
      EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name))) << Text();
    }
    return object;
  }
  ComPtr<IKSObject> NewFolder(const char16_t* name) { return NewObject(u"KSFolder", name); }
  ComPtr<IKSObject> NewDocument(const char16_t* name) { return NewObject(u"KSDocument", name); }
  // object filed under parent over link.
  static void File(IKSObject* parent, IKSObject* object, REFGUID link) {
    ASSERT_EQ(S_OK, parent->AddRelation(nullptr, object, link, 1)) << Text();
  }
  ComPtr<IKSObject> FolderIn(IKSObject* parent, const char16_t* name) {
    ComPtr<IKSObject> folder = NewFolder(name);
    File(parent, folder.Get(), kKsFolderContainmentLink);
    return folder;
  }
  ComPtr<IKSObject> DocumentIn(IKSObject* parent, const char16_t* name) {
    ComPtr<IKSObject> document = NewDocument(name);
    File(parent, document.Get(), kKsDocumentContainmentLink);
    return document;
  }
  static std::u16string Str(const BStr& text) { return text.Get() ? std::u16string(text.View()) : u""; }
  static std::u16string DisplayName(IKSObject* object) {
    BStr name;
    EXPECT_EQ(S_OK, object->GetDisplayName(&name));
    return Str(name);
  }
  std::u16string User() {
    BStr user;
    EXPECT_EQ(S_OK, section_->get_User(&user));
    return Str(user);
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSExtendedSection> extended_;
  ComPtr<IKSObject> rootFolder_;
};

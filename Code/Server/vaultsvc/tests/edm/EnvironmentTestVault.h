// A vault whose meta store names the environment class as its host (served in this apartment as the vault server
// serves it), with helpers that make configuration objects as plain persistent objects linked the way the
// environment's rules read them.
#pragma once

#include "environment/CKSEDMEnvironment.h"
#include "EdmTestModel.h"
#include "KsModelIds.h"
#include "edm/KsSectionEnvironment.h"
#include "KsVaultTest.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsedmRepository.h>

#include <gtest/gtest.h>

#include <string>

class EnvironmentTestVault : public KsVaultTest {
 public:
  void SetUp() override {
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSEDMEnvironment::CreateInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KSEDMEnvironment, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTI_SEPARATE, &cookie_));
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << Text();
    OLECHAR clsid[40];
    ASSERT_TRUE(StringFromGUID2(CLSID_KSEDMEnvironment, clsid, 40));
    ASSERT_EQ(S_OK, metaStore_->put_HostProgID(BStr(clsid))) << Text();
    CKSError error;
    ComPtr<IKSEDMEnvironment> environment;
    ASSERT_EQ(S_OK, edm::KsGetSectionEnvironment(error, section_.Get(), &environment)) << Text();
    ASSERT_EQ(S_OK, environment->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment_)));
    ComPtr<IUnknown> persistent;
    ASSERT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, environment_.Get(), &persistent));
    ASSERT_EQ(S_OK, persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&root_)));
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"EnvironmentTestItem"), &itemClass_)) << Text();
  }
  void TearDown() override {
    itemClass_.Reset();
    root_.Reset();
    environment_.Reset();
    metaStore_.Reset();
    section_.Reset();
    if (cookie_) CoRevokeClassObject(cookie_);
    KsVaultTest::TearDown();
  }

  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

  // The environment's collection checks, as its collections' sinks call them.
  IKSEventSinkHost* Host() {
    return static_cast<IKSEventSinkHost*>(static_cast<edm::CKSEDMEnvironment*>(environment_.Get()));
  }

  // A new object of the test class (or of cls), with an internal name when one is given.
  ComPtr<IKSObject> NewObject(const char16_t* name = nullptr, IKSClass* cls = nullptr) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->CreateObject(cls ? cls : itemClass_.Get(), 0, &object)) << Text();
    if (object && name) {
      EXPECT_EQ(S_OK, object->PutInternalName(BStr(name))) << Text();
    }
    return object;
  }
  // A new class of the meta store and its persistent object.
  ComPtr<IKSObject> NewClass(const char16_t* name, IKSClass** cls = nullptr) {
    ComPtr<IKSClass> made;
    EXPECT_EQ(S_OK, metaStore_->AddClass(BStr(name), &made)) << Text();
    ComPtr<IUnknown> persistent;
    if (made) { EXPECT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, made.Get(), &persistent)); }
    ComPtr<IKSObject> object;
    if (persistent) persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
    if (cls) *cls = made.Detach();
    return object;
  }
  bool HasClass(const char16_t* name) {
    ComPtr<IKSClass> cls;
    const HRESULT hr = metaStore_->GetClass(BStr(name), &cls);
    SetErrorInfo(0, nullptr);
    return SUCCEEDED(hr);
  }
  static void Link(IKSObject* parent, IKSObject* child, REFGUID link) {
    ASSERT_EQ(S_OK, parent->AddRelation(nullptr, child, link, 0)) << Text();
  }
  static LONG Parents(IKSObject* object, REFGUID link) {
    LONG count = -1;
    EXPECT_EQ(S_OK, object->GetParentCount(link, &count));
    return count;
  }
  static VariantValue ItemOf(IKSObject* object) {
    VariantValue item;
    item.Ptr()->vt = VT_UNKNOWN;
    item.Ptr()->punkVal = object;
    object->AddRef();
    return item;
  }

  DWORD cookie_ = 0;
  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSEDMEnvironment16> environment_;
  ComPtr<IKSObject> root_;  // the environment's persistent object
  ComPtr<IKSClass> itemClass_;
};

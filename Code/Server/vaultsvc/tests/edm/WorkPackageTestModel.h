// The fixture of the work-package tests: the versionable part's vault (the document model's schema, the work areas
// "Design" and "Design\Review" of the built-in context class) with the accounts alice and bob, two work packages of
// the schema's work-package class below the main area ("Alpha" and "Beta"), and the vault server's own hosts: the
// object layer makes a CKSWorkPackage for every context below the root and a CKSWorkList for every user context,
// and a CKSDocument for every stored document.
#pragma once

#include "document/CKSDocument.h"
#include "workpackage/CKSWorkList.h"
#include "workpackage/CKSWorkPackage.h"
#include "EdmAccountsTest.h"
#include "KsModelIds.h"
#include "workpackage/KsWorkPackageClasses.h"
#include "VersionableTestModel.h"

#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsVersionable.h>
#include <vaultsvc/KsWorkPackage.h>

#include <objsrv/KsomTableView.h>

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>

#include <vector>

class WorkPackageTest : public EdmAccountsTest<VersionableTest> {
 protected:
  // The object layer's class ID of context objects.
  static constexpr char16_t kContextClassText[] = u"{67CB6C18-B4AD-11D0-A75C-002018345407}";
  // Alice may do everything, bob may read and write but not administer; the runner (when not root) as alice.
  static constexpr char16_t kAliceAllBobWrites[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GRGW;;;S-1-22-1-{1})(A;;GA;;;WD)";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocument::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
    edm::KsRegisterWorkPackageClasses(cookies_);
    ASSERT_EQ(3u, cookies_.size());
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    // Every context below the root is a work package of the vault server's, as the schema names it.
    ASSERT_EQ(S_OK, section->put_ContextHostProgID(BStr(CvGuidToString(kKsWorkPackageClassId).c_str()).Get()));
    ComPtr<IKSContext> root, alpha, beta;
    ASSERT_EQ(S_OK, section->get_Context(&root)) << Text();
    ComPtr<IKSClass> cls;
    ASSERT_NO_FATAL_FAILURE(MakeWorkAreaClass(section.Get(), u"TestWorkArea", cls));
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"alpha").Get(), 0, cls.Get(), &alpha)) << Text();
    ASSERT_EQ(S_OK, alpha->put_DisplayName(BStr(u"Alpha").Get())) << Text();
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"beta").Get(), 0, cls.Get(), &beta)) << Text();
    ASSERT_EQ(S_OK, beta->put_DisplayName(BStr(u"Beta").Get())) << Text();
    alphaId_ = IdOfContext(section.Get(), alpha.Get());
    betaId_ = IdOfContext(section.Get(), beta.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAllBobWrites));
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
    EdmAccountsTest::TearDown();
  }

  // A class of work areas as a template makes it: its objects are served as contexts (the object layer's context
  // class ID as its ProgID), with the common and the work package's property sets.
  static void MakeWorkAreaClass(IKSSection* section, const char16_t* name, ComPtr<IKSClass>& cls) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(name).Get(), &cls)) << Text();
    ASSERT_EQ(S_OK, cls->put_ProgID(BStr(kContextClassText).Get())) << Text();
    for (const char16_t* setName : {u"CommonPropertySet", u"KSWorkPackagePropertySet", u"KSDocRefViewPropertySet"}) {
      ComPtr<IKSPropertySet> set;
      ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(setName).Get(), &set)) << Text();
      ComPtr<IDispatch> view;
      ASSERT_EQ(S_OK, cls->get_PropertySets(&view)) << Text();
      ComPtr<IKSTableViewCollection> sets;
      ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&sets)));
      VariantValue item, none;
      item.Ptr()->vt = VT_DISPATCH;
      item.Ptr()->pdispVal = set.Detach();
      ASSERT_EQ(S_OK, sets->Add(item.Get(), none.Get(), none.Get(), none.Get())) << Text();
    }
  }
  static ComPtr<IKSClass> ClassNamed(IKSSection* section, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    if (metaStore) { EXPECT_EQ(S_OK, metaStore->GetClass(BStr(name).Get(), &cls)) << Text(); }
    return cls;
  }
  // A new object of the schema's class of that name in section.
  static ComPtr<IKSObject> NewOf(IKSSection* section, const char16_t* className) {
    ComPtr<IKSClass> cls = ClassNamed(section, className);
    ComPtr<IUnknown> classObject;
    if (cls) { EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject)); }
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> object;
    if (classObject) { EXPECT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(classObject.Get()), 0, &object)) << Text(); }
    return object;
  }
  // The context of contextId (the null ID: the root) as section sees it.
  static ComPtr<IKSContext> ContextIn(IKSSection* section, REFGUID contextId) {
    ComPtr<IKSContext> root, context;
    EXPECT_EQ(S_OK, section->get_Context(&root)) << Text();
    if (contextId == GUID{}) return root;
    EXPECT_EQ(S_OK, root->GetContextByID(BStr(CvGuidToString(contextId).c_str()).Get(), &context)) << Text();
    return context;
  }
  // The work package the object layer makes for the context contextId, in section.
  static ComPtr<IKSWorkPackage4> WorkPackageIn(IKSSection* section, REFGUID contextId) {
    ComPtr<IKSContext> context = ContextIn(section, contextId);
    ComPtr<IDispatch> host;
    if (context) { EXPECT_EQ(S_OK, context->get_ContextHost(&host)) << Text(); }
    ComPtr<IKSWorkPackage4> workPackage;
    if (host) { EXPECT_EQ(S_OK, host->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&workPackage))); }
    return workPackage;
  }
  // A section of the account of uid in contextId, in its own user context there with user.
  ComPtr<IKSSection> SectionAs(uid_t uid, REFGUID contextId, bool user) {
    ComPtr<IKSSection> root;
    EXPECT_EQ(S_OK, OpenSection(root)) << Text();
    ComPtr<IKSContext> context;
    if (contextId != GUID{}) context = ContextIn(root.Get(), contextId);
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), context.Get(), user ? 1 : 0, nullptr, 2, nullptr, &section);
    })) << Text();
    return section;
  }
  // The document model's object of a stored document.
  static ComPtr<IDispatch> DocumentIn(IKSSection* section, REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IKSDocument> document;
    if (object) { EXPECT_EQ(S_OK, edm::CKSDocument::GetDocumentOfObject(object.Get(), &document)) << Text(); }
    ComPtr<IDispatch> dispatch;
    if (document) document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    return dispatch;
  }
  static BStr DisplayNameIn(IKSSection* section, REFGUID id) {
    ComPtr<IKSObject> object;
    BStr name;
    if (SUCCEEDED(section->OpenObject(id, &object)) && object) object->GetDisplayName(&name);
    return name;
  }

  std::vector<DWORD> cookies_;
  GUID alphaId_{};
  GUID betaId_{};
};

// A document's path in a navigation view: its values of the properties the levels group by, first level first; a
// view without levels gives nothing, a level without a property or with several is refused.
#include "document/CKSDocument.h"
#include "environment/CKSEDMEnvironment.h"
#include "search/CKSNavigationView.h"
#include "DocumentTestModel.h"
#include "EdmTestClassObjects.h"
#include "edm/KsEdmCodes.h"
#include "search/KsSearchClasses.h"
#include "workflow/KsWorkflowClasses.h"

#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsedmRepository.h>

#include <vector>

namespace {

class DocumentNavigationPath : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    edm::KsRegisterWorkflowClasses(cookies_);
    edm::KsRegisterSearchClasses(cookies_);
    ASSERT_NO_FATAL_FAILURE(
        EdmTestServeClass(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment, cookies_));
    owner_ = NewFolder(u"Environment");
    ComPtr<IKSObject> object = NewObject(u"KSNavigationView", nullptr);
    CKSError error;
    ASSERT_EQ(S_OK, edm::CKSNavigationView::CreateNew(error, nullptr, object.Get(), owner_.Get(), BStr(u"Plans"),
                                                      &view_))
        << Text();
    ASSERT_EQ(S_OK, owner_->AddRelation(nullptr, object.Get(), kKsNavigationViewsLink, 1)) << Text();
    ComPtr<IKSObject> stored = DocumentIn(rootFolder_.Get(), u"Plan");
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, stored.Get(), &document_)) << Text();
    ASSERT_EQ(S_OK, document_->put_WaitingPCPriority(4)) << Text();
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, stored->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentPropertySet._APPROVALREASON"),
                                         VariantValue(u"Audit").Get()))
        << Text();
  }
  void TearDown() override {
    document_.Reset();
    view_.Reset();
    owner_.Reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    DocumentModelTest::TearDown();
  }
  ComPtr<IDispatch> Definition(const char16_t* set, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> properties;
    EXPECT_EQ(S_OK, metaStore->GetPropertySet(BStr(set), &properties)) << Text();
    DKSPropertyDef2* found = nullptr;
    EXPECT_EQ(S_OK, properties->GetPropertyDef(BStr(name), &found)) << Text();
    ComPtr<IDispatch> definition;
    definition.Attach(found);
    return definition;
  }
  // A new level grouping by the given definitions.
  void Level(const char16_t* name, const std::vector<ComPtr<IDispatch>>& definitions) {
    ComPtr<IKSNavigationLevel> level;
    ASSERT_EQ(S_OK, view_->NewLevel(BStr(name), &level)) << Text();
    ComPtr<IKSTableViewCollection> properties;
    ASSERT_EQ(S_OK, level->get_PropertyDefs(&properties)) << Text();
    for (const auto& definition : definitions) {
      VariantValue item, missing;
      item.Ptr()->vt = VT_DISPATCH;
      item.Ptr()->pdispVal = definition.Get();
      definition->AddRef();
      ASSERT_EQ(S_OK, properties->Add(item.Get(), missing.Get(), missing.Get(), missing.Get())) << Text();
    }
  }
  ComPtr<IDispatch> Reason() { return Definition(u"KSDocumentPropertySet", u"_APPROVALREASON"); }
  ComPtr<IDispatch> Priority() { return Definition(u"KSDocumentPropertySet", u"_WAITINGPCPRIORITY"); }
  HRESULT PathOf(VariantValue& path) {
    ComPtr<IDispatch> view;
    view_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&view));
    return document_->get_NavigationPath(view.Get(), path.Ptr());
  }

  std::vector<DWORD> cookies_;
  ComPtr<IKSObject> owner_;
  ComPtr<IKSNavigationView> view_;
  ComPtr<IKSDocument> document_;
};

TEST_F(DocumentNavigationPath, TheValuesOfTheLevelsComeInLevelOrder) {
  ASSERT_NO_FATAL_FAILURE(Level(u"Reason", {Reason()}));
  ASSERT_NO_FATAL_FAILURE(Level(u"Priority", {Priority()}));
  VariantValue path;
  ASSERT_EQ(S_OK, PathOf(path)) << Text();
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, path.Type());
  SAFEARRAY* values = path.Get().parray;
  ASSERT_EQ(2u, values->rgsabound[0].cElements);
  const VARIANT* cells = static_cast<const VARIANT*>(values->pvData);
  ASSERT_EQ(VT_BSTR, cells[0].vt);
  EXPECT_EQ(u"Audit", std::u16string(cells[0].bstrVal));
  VariantValue priority;
  ASSERT_EQ(S_OK, VariantChangeType(priority.Ptr(), &cells[1], 0, VT_I4));
  EXPECT_EQ(4, priority.Get().lVal);
}

TEST_F(DocumentNavigationPath, AViewWithoutLevelsGivesNothing) {
  VariantValue path(LONG{7});
  EXPECT_EQ(S_OK, PathOf(path)) << Text();
  EXPECT_EQ(VT_EMPTY, path.Type());
}

TEST_F(DocumentNavigationPath, ALevelNeedsExactlyOneProperty) {
  ASSERT_NO_FATAL_FAILURE(Level(u"Reason", {Reason()}));
  ASSERT_NO_FATAL_FAILURE(Level(u"Empty", {}));
  VariantValue path;
  EXPECT_EQ(KSEDM_E_NOLEVELPROPERTIESDEFINED, PathOf(path));
  EXPECT_EQ(VT_EMPTY, path.Type());
  ComPtr<IKSNavigationView> other;
  ComPtr<IKSObject> object = NewObject(u"KSNavigationView", nullptr);
  CKSError error;
  ASSERT_EQ(S_OK, edm::CKSNavigationView::CreateNew(error, nullptr, object.Get(), owner_.Get(), BStr(u"Two"), &other));
  view_ = other;
  ASSERT_NO_FATAL_FAILURE(Level(u"Both", {Reason(), Priority()}));
  EXPECT_EQ(E_NOTIMPL, PathOf(path));
}

TEST_F(DocumentNavigationPath, ArgumentsAndAnUnboundDocument) {
  VariantValue path;
  EXPECT_EQ(E_INVALIDARG, document_->get_NavigationPath(nullptr, path.Ptr()));
  ComPtr<IKSDocument> unbound;
  ASSERT_EQ(S_OK, edm::CKSDocument::CreateClassInstance(nullptr, IID_IKSDocument, reinterpret_cast<void**>(&unbound)));
  ComPtr<IDispatch> view;
  view_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&view));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, unbound->get_NavigationPath(view.Get(), path.Ptr()));
}

}  // namespace

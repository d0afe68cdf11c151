// Baselines: a new baseline below the vault's root is named "Baseline" or a free variant of it (or its given name),
// records its moment and keeps comments; its display name stays unique among its siblings; one that cannot be
// named leaves nothing behind; an unbound baseline answers not initialised; and the stored baseline is handed out
// as the vault server's class.
#include "baseline/CKSBaseline.h"
#include "DocumentTestModel.h"
#include "EdmTestModel.h"
#include "baseline/KsBaselineCreation.h"
#include "edm/KsEdmCodes.h"

#include <Com/ClassFactory.h>
#include <objsrv/KsomErrors.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsBaseline.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class DocumentBaselines : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSBaseline::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsBaselineClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_)) << Text();
  }
  void TearDown() override {
    root_.Reset();
    if (cookie_) CoRevokeClassObject(cookie_);
    DocumentModelTest::TearDown();
  }
  HRESULT Create(const char16_t* name, DATE moment, ComPtr<IKSBaseline>& made) {
    ComPtr<EdmTestModel> caller;
    caller.Attach(new EdmTestModel());
    HRESULT hr = edm::KsCreateBaseline(*caller, section_.Get(), root_.Get(), moment, name, &made);
    if (FAILED(hr)) error_ = EdmDescription(caller->Error());
    return hr;
  }
  ComPtr<IKSBaseline> Baseline(const char16_t* name, DATE moment = 45000.5) {
    ComPtr<IKSBaseline> made;
    EXPECT_EQ(S_OK, Create(name, moment, made)) << WideToUtf8(error_);
    return made;
  }
  static std::u16string DisplayNameOf(IKSBaseline* baseline) {
    BStr name;
    EXPECT_EQ(S_OK, baseline->get_DisplayName(&name));
    return Str(name);
  }
  static std::u16string NameOf(IKSBaseline* baseline) {
    BStr name;
    EXPECT_EQ(S_OK, baseline->get_Name(&name));
    return Str(name);
  }
  LONG BaselineCount() {
    LONG count = -1;
    EXPECT_EQ(S_OK, root_->GetChildCount(kKsBaselinesLink, &count)) << Text();
    return count;
  }
  LONG Revoked() {
    ComPtr<IKSInternalSection> internal;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)));
    LONG revoked = -1;
    if (internal) { EXPECT_EQ(S_OK, internal->get_TransactionRevoked(&revoked)); }
    return revoked;
  }

  ComPtr<IKSObject> root_;
  DWORD cookie_ = 0;
  std::u16string error_;
};

TEST_F(DocumentBaselines, UnnamedBaselinesAreCalledBaselineOrAFreeVariant) {
  ComPtr<IKSBaseline> first = Baseline(nullptr), second = Baseline(u""), named = Baseline(u"Release 1");
  ASSERT_TRUE(first && second && named);
  EXPECT_EQ(u"Baseline", DisplayNameOf(first.Get()));
  EXPECT_NE(u"Baseline", DisplayNameOf(second.Get()));
  EXPECT_EQ(0u, DisplayNameOf(second.Get()).rfind(u"Baseline", 0));
  EXPECT_EQ(u"Release 1", DisplayNameOf(named.Get()));
  // Internal names come from the keeper's counter: "Baseline_<n>", never twice.
  EXPECT_EQ(0u, NameOf(first.Get()).rfind(u"Baseline_", 0));
  EXPECT_NE(NameOf(first.Get()), NameOf(second.Get()));
  EXPECT_EQ(3, BaselineCount());
  // A given name that a sibling has is made free as well.
  ComPtr<IKSBaseline> again = Baseline(u"Release 1");
  ASSERT_TRUE(again);
  EXPECT_NE(u"Release 1", DisplayNameOf(again.Get()));
}

TEST_F(DocumentBaselines, ABaselineRecordsItsMomentAndKeepsComments) {
  ComPtr<IKSBaseline> baseline = Baseline(u"Moment", 45123.25);
  ASSERT_TRUE(baseline);
  DATE moment = 0;
  ASSERT_EQ(S_OK, baseline->get_MomentDate(&moment));
  EXPECT_DOUBLE_EQ(45123.25, moment);
  BStr comments;
  ASSERT_EQ(S_OK, baseline->get_Comments(&comments));
  EXPECT_EQ(u"", Str(comments));
  ASSERT_EQ(S_OK, baseline->put_Comments(BStr(u"before the audit"))) << Text();
  ASSERT_EQ(S_OK, baseline->get_Comments(&comments));
  EXPECT_EQ(u"before the audit", Str(comments));
  BStr id, classId;
  ASSERT_EQ(S_OK, baseline->get_ID(&id));
  EXPECT_FALSE(Str(id).empty());
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, baseline->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ASSERT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_EQ(u"{87CB6C02-B4AD-11D0-A75C-002018345407}", Str(classId));
  ComPtr<IDispatch> repository;
  ASSERT_EQ(S_OK, baseline->get_Repository(&repository)) << Text();
  ComPtr<IKSDocumentRepository> typed;
  ASSERT_EQ(S_OK, repository->QueryInterface(IID_IKSDocumentRepository, reinterpret_cast<void**>(&typed)));
  BStr user;
  ASSERT_EQ(S_OK, typed->get_User(&user)) << Text();
  EXPECT_EQ(User(), Str(user));
}

TEST_F(DocumentBaselines, DisplayNamesStayUniqueAmongSiblings) {
  ComPtr<IKSBaseline> first = Baseline(u"First"), second = Baseline(u"Second");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(S_FALSE, first->put_DisplayName(BStr(u"First")));
  EXPECT_EQ(KSEDM_E_BASELINEALREADYEXISTS, first->put_DisplayName(BStr(u"Second")));
  EXPECT_EQ(u"First", DisplayNameOf(first.Get()));
  EXPECT_EQ(S_OK, first->put_DisplayName(BStr(u"Renamed"))) << Text();
  EXPECT_EQ(u"Renamed", DisplayNameOf(first.Get()));
  EXPECT_EQ(S_OK, second->put_DisplayName(BStr(u"First"))) << Text();  // free again
}

TEST_F(DocumentBaselines, ABaselineThatCannotBeNamedLeavesNothing) {
  ComPtr<IKSBaseline> made;
  EXPECT_EQ(KSOM_E_INVALIDNAME, Create(u"a*b", 45000.0, made));
  EXPECT_FALSE(made);
  EXPECT_EQ(1, Revoked());
}

TEST_F(DocumentBaselines, TheStoredBaselineIsHandedOutAsTheServersClass) {
  ComPtr<IKSBaseline> baseline = Baseline(u"Stored");
  ASSERT_TRUE(baseline);
  ComPtr<IKSObject> child;
  ASSERT_EQ(S_OK, root_->FindChildByDisplayName(kKsBaselinesLink, BStr(u"Stored"), &child)) << Text();
  ComPtr<IDispatch> typed;
  ASSERT_EQ(S_OK, child->GetTypedObject(&typed)) << Text();
  ComPtr<IKSBaseline> reopened;
  ASSERT_EQ(S_OK, typed->QueryInterface(IID_IKSBaseline, reinterpret_cast<void**>(&reopened)));
  EXPECT_EQ(u"Stored", DisplayNameOf(reopened.Get()));
}

TEST_F(DocumentBaselines, AnUnboundBaselineAnswersNotInitialized) {
  ComPtr<IKSBaseline> baseline;
  ASSERT_EQ(S_OK, edm::CKSBaseline::CreateClassInstance(nullptr, IID_IKSBaseline, reinterpret_cast<void**>(&baseline)));
  BStr text;
  DATE moment = 0;
  ComPtr<IDispatch> repository;
  const std::vector<std::function<HRESULT()>> calls = {
      [&] { return baseline->get_ID(&text); },
      [&] { return baseline->get_MomentDate(&moment); },
      [&] { return baseline->get_Name(&text); },
      [&] { return baseline->get_DisplayName(&text); },
      [&] { return baseline->put_DisplayName(BStr(u"X")); },
      [&] { return baseline->get_Comments(&text); },
      [&] { return baseline->put_Comments(BStr(u"X")); },
      [&] { return baseline->get_Repository(&repository); },
  };
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(KSEDM_E_BASELINENOTINITIALIZED, calls[i]()) << i;
  EXPECT_EQ(E_INVALIDARG, baseline->get_ID(nullptr));
  EXPECT_EQ(E_INVALIDARG, baseline->get_Repository(nullptr));
}

}  // namespace

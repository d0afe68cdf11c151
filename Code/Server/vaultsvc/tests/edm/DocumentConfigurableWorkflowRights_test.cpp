// The configurable workflow and another account: alice's document stands in her workflow in a shared work area;
// bob, who may only view it, is refused a transition as no to-do person, and as a to-do person his step is refused
// by the vault (a to-do person list widens no rights) with nothing of it kept.
#include "document/CKSDocument.h"
#include "workflow/CKSDocumentConfigurableWorkflow.h"
#include "workflow/CKSWorkflowDef.h"
#include "EdmAccountsTest.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "workflow/KsWorkflowClasses.h"
#include "VersionableTestModel.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <vaultsvc/KsDocumentConfigurableWorkflow.h>
#include <vaultsvc/KsDocumentWorkflow.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using edm::CKSDocumentConfigurableWorkflow;

ComPtr<IKSWorkflowState> StateOf(IUnknown* object) {
  ComPtr<IKSWorkflowState> typed;
  if (object) object->QueryInterface(IID_IKSWorkflowState, reinterpret_cast<void**>(&typed));
  return typed;
}

class ConfigurableWorkflowRightsTest : public EdmAccountsTest<VersionableTest> {
 protected:
  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocument::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
    edm::KsRegisterWorkflowClasses(cookies_);
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAllBobViews));
    ASSERT_NO_FATAL_FAILURE(MakeDefinition());
  }
  void TearDown() override {
    document_.Reset();
    section_.Reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
    EdmAccountsTest::TearDown();
  }
  ComPtr<IKSObject> NewOf(IKSSection* section, const char16_t* className) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(className).Get(), &cls)) << Text();
    ComPtr<IUnknown> classObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(classObject.Get()), 0, &object)) << Text();
    return object;
  }
  // Start -> Draft -> Review (the persons given, several) -> Done; Review -> Draft is its consensus transition.
  void MakeDefinition() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    {
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
      ComPtr<IUnknown> environment;
      ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, metaStore.Get(), &environment));
      CKSError creator;
      ComPtr<IKSWorkflowDef> definition;
      ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, NewOf(section.Get(), u"KSWorkflowDef").Get(),
                                                     environment.Get(), u"Release", &definition))
          << Text();
      ComPtr<IKSWorkflowState> start, draft, review, done;
      ASSERT_EQ(S_OK, definition->NewState(BStr(u"Start"), 1, &start)) << Text();
      ASSERT_EQ(S_OK, definition->NewState(BStr(u"Draft"), 0, &draft)) << Text();
      ASSERT_EQ(S_OK, definition->NewState(BStr(u"Review"), 0, &review)) << Text();
      ASSERT_EQ(S_OK, definition->NewState(BStr(u"Done"), 2, &done)) << Text();
      ASSERT_EQ(S_OK, review->put_ManagerAndToDoPersonOption(4)) << Text();
      ASSERT_EQ(S_OK, review->SetAccessType(2, VARIANT_TRUE)) << Text();
      ComPtr<IKSWorkflowTransition> begin, submit, rework;
      ASSERT_EQ(S_OK, definition->NewTransition(BStr(u"Begin"), start.Get(), draft.Get(), &begin)) << Text();
      ASSERT_EQ(S_OK, definition->NewTransition(BStr(u"Submit"), draft.Get(), review.Get(), &submit)) << Text();
      ASSERT_EQ(S_OK, definition->NewTransition(BStr(u"Rework"), review.Get(), draft.Get(), &rework)) << Text();
      ASSERT_EQ(S_OK, review->putref_ConsensusTransition(rework.Get())) << Text();
      ASSERT_EQ(S_OK, review->get_ID(&reviewId_));
      ASSERT_EQ(S_OK, draft->get_ID(&draftId_));
      ASSERT_EQ(S_OK, rework->get_ID(&reworkId_));
    }
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // A section of the account of uid in the work area "Design", where both accounts see alice's document.
  ComPtr<IKSSection> SectionAs(uid_t uid) {
    ComPtr<IKSSection> root;
    EXPECT_EQ(S_OK, OpenSection(root)) << Text();
    ComPtr<IKSContext> top, design;
    EXPECT_EQ(S_OK, root->get_Context(&top));
    EXPECT_EQ(S_OK, top->GetContextByID(BStr(CvGuidToString(designId_).c_str()).Get(), &design)) << Text();
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), design.Get(), 0, nullptr, 2, nullptr, &section);
    })) << Text();
    return section;
  }
  template <class T>
  ComPtr<T> Open(const BStr& id, REFIID iid) {
    GUID guid{};
    EXPECT_EQ(S_OK, section_->IdFromString(id.Get(), &guid)) << Text();
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(guid, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    if (object) {
      EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text();
    }
    ComPtr<T> typed;
    if (wrapper) wrapper->QueryInterface(iid, reinterpret_cast<void**>(&typed));
    return typed;
  }
  // The document as the account of uid sees it (the work of the last section ended without commit).
  void OpenAs(uid_t uid) {
    document_.Reset();
    section_ = SectionAs(uid);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section_->OpenObject(documentId_, &object)) << Text();
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocumentConfigurableWorkflow2,
                                             reinterpret_cast<void**>(&document_)));
  }
  HRESULT ExecuteAs(uid_t uid, const BStr& transition, VARIANT* persons) {
    VARIANT none;
    none.vt = VT_ERROR;
    none.scode = DISP_E_PARAMNOTFOUND;
    ComPtr<IKSWorkflowTransition> step = Open<IKSWorkflowTransition>(transition, IID_IKSWorkflowTransition);
    return KsTestCallAs(uid, [&] {
      return document_->ExecuteTransition(step.Get(), BStr(u"step").Get(), persons ? persons : &none, &none);
    });
  }
  std::u16string Persons() {
    VariantValue value;
    EXPECT_EQ(S_OK, document_->get_ToDoPersons(value.Ptr())) << Text();
    if (value.Type() == VT_BSTR) return value.Get().bstrVal;
    return value.Type() == (VT_ARRAY | VT_BSTR) ? u"<several>" : u"<none>";
  }
  std::u16string Log() {
    ComPtr<IKSDocumentWorkFlow4> fixed;
    EXPECT_EQ(S_OK, document_->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&fixed)));
    BStr log;
    EXPECT_EQ(S_OK, fixed->get_Log(&log)) << Text();
    return Str(log);
  }

  std::vector<DWORD> cookies_;
  BStr reviewId_, reworkId_, draftId_;
  GUID documentId_{};
  ComPtr<IKSSection> section_;
  ComPtr<IKSDocumentConfigurableWorkflow2> document_;
};

TEST_F(ConfigurableWorkflowRightsTest, AnAccountWithoutTheRightIsRefusedAndNothingIsKept) {
  BStr bob;
  ASSERT_EQ(S_OK, SectionAs(kTestBob)->get_User(&bob));
  // Alice's document in Review, with alice alone as to-do person (its state written as stored).
  section_ = SectionAs(kTestAlice);
  {
    ComPtr<IKSObject> object = NewDocument(section_.Get(), 0x10);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, PutDescriptor(object.Get(), kAliceAllBobViews)) << Text();
    documentId_ = IdOfObject(object.Get());
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    const std::pair<const char16_t*, VariantValue> stored[] = {
        {u"KSDocumentWorkFlowPropertySet._STATUS", VariantValue(LONG{0x1040})},
        {u"KSDocumentWorkFlowPropertySet._TODOPERSON", VariantValue(u"alice")},
        {u"KSDocumentWorkFlowPropertySet._MANAGER", VariantValue(u"alice")},
        {u"__WORKFLOW_STATE", VariantValue(reviewId_.Get())}};
    for (const auto& [name, value] : stored) {
      ASSERT_EQ(S_OK, values->SetAttribute(1, 3, BStr(name).Get(), value.Get())) << Text();
    }
  }
  ASSERT_EQ(S_OK, section_->Commit()) << Text();

  // Bob is no to-do person: the transition is not his.
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  ComPtr<IDispatch> state;
  ASSERT_EQ(S_OK, document_->get_CurrentState(&state)) << Text();  // he sees where the document stands
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, ExecuteAs(kTestBob, reworkId_, nullptr));

  // Listed as a to-do person beside alice, he may still only view the document: the vault refuses his step (the
  // consensus transition takes him off the list), and nothing of it stays.
  section_ = SectionAs(kTestAlice);
  {
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section_->OpenObject(documentId_, &object)) << Text();
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    const std::u16string both = u"*alice*" + std::u16string(bob.View()) + u"*";
    ASSERT_EQ(S_OK, values->SetAttribute(1, 3, BStr(u"KSDocumentWorkFlowPropertySet._TODOPERSON").Get(),
                                         VariantValue(both.c_str()).Get()))
        << Text();
  }
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  EXPECT_EQ(E_ACCESSDENIED, ExecuteAs(kTestBob, reworkId_, nullptr));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  EXPECT_EQ(u"<several>", Persons());
  EXPECT_EQ(u"", Log());
  ASSERT_EQ(S_OK, document_->get_CurrentState(&state)) << Text();
  BStr id;
  ASSERT_EQ(S_OK, StateOf(state.Get())->get_ID(&id));
  EXPECT_EQ(reviewId_.View(), id.View());
}

// Steering the workflow needs the right to change the document: bob, who may only view alice's document, is refused
// every reroute, reassignment, manager change and migration, whatever he asks, and nothing of his attempts stays.
TEST_F(ConfigurableWorkflowRightsTest, AViewerCannotSteerTheWorkflow) {
  section_ = SectionAs(kTestAlice);
  {
    ComPtr<IKSObject> object = NewDocument(section_.Get(), 0x10);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, PutDescriptor(object.Get(), kAliceAllBobViews)) << Text();
    documentId_ = IdOfObject(object.Get());
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    const std::pair<const char16_t*, VariantValue> stored[] = {
        {u"KSDocumentWorkFlowPropertySet._STATUS", VariantValue(LONG{0x1040})},
        {u"KSDocumentWorkFlowPropertySet._TODOPERSON", VariantValue(u"alice")},
        {u"KSDocumentWorkFlowPropertySet._MANAGER", VariantValue(u"alice")},
        {u"__WORKFLOW_STATE", VariantValue(reviewId_.Get())}};
    for (const auto& [name, value] : stored) {
      ASSERT_EQ(S_OK, values->SetAttribute(1, 3, BStr(name).Get(), value.Get())) << Text();
    }
  }
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  VariantValue bobAlone(u"bob");
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  ComPtr<IKSWorkflowState> draft = Open<IKSWorkflowState>(draftId_, IID_IKSWorkflowState);
  ComPtr<IDispatch> state;
  ASSERT_EQ(S_OK, document_->get_CurrentState(&state)) << Text();
  ComPtr<IDispatch> definition;
  ASSERT_EQ(S_OK, StateOf(state.Get())->get_WorkflowDef(&definition)) << Text();
  ComPtr<IKSWorkflowDef> typed;
  ASSERT_EQ(S_OK, definition->QueryInterface(IID_IKSWorkflowDef, reinterpret_cast<void**>(&typed)));
  const struct {
    const char* what;
    std::function<HRESULT()> call;
  } attempts[] = {
      {"Reroute", [&] { return document_->Reroute(draft.Get(), BStr(u"mine").Get(), &none); }},
      {"RerouteEx skipping the check",
       [&] { return document_->RerouteEx(draft.Get(), BStr(u"mine").Get(), bobAlone.Ptr(), VARIANT_TRUE); }},
      {"ChangeToDoPersons", [&] { return document_->ChangeToDoPersons(bobAlone.Ptr(), BStr(u"mine").Get()); }},
      {"ChangeManagers", [&] { return document_->ChangeManagers(bobAlone.Ptr(), BStr(u"mine").Get()); }},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.what);
    EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, a.call)) << Text();
    section_->Commit();
    ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
    EXPECT_EQ(u"alice", Persons());
    EXPECT_EQ(u"", Log());
    ASSERT_EQ(S_OK, document_->get_CurrentState(&state)) << Text();
    BStr id;
    ASSERT_EQ(S_OK, StateOf(state.Get())->get_ID(&id));
    EXPECT_EQ(reviewId_.View(), id.View());
    ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
    draft = Open<IKSWorkflowState>(draftId_, IID_IKSWorkflowState);
  }
}

}  // namespace

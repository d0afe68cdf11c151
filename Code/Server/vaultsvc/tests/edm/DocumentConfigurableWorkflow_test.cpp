// Documents made in a folder, and the configurable workflow they run: a definition of four states (initial, draft,
// review, end), a document entered into it when it is made, transitions that move it with their persons, log
// lines and property assignments, a consensus transition, and failures at every step that leave the document,
// its log and its persons as they were.
#include "ConfigurableWorkflowTestModel.h"

#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsVersionable.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using cwtest::As;
using cwtest::Names;
using edm::CKSFolder;

// A part its document has not bound answers every call with the document's "not initialized" error.
TEST(ConfigurableWorkflowUnbound, EveryCallIsRefused) {
  EdmTestLoadMessages();
  ComPtr<EdmTestModel> owner;
  owner.Attach(new EdmTestModel());
  edm::CKSVersionable* versionable = nullptr;
  ASSERT_EQ(S_OK, edm::CKSVersionable::Create(owner->Error(), static_cast<IDispatch*>(owner.Get()), nullptr, 1,
                                              &versionable));
  edm::CKSDocumentConfigurableWorkflow* part = nullptr;
  ASSERT_EQ(S_OK, edm::CKSDocumentConfigurableWorkflow::Create(owner->Error(), static_cast<IDispatch*>(owner.Get()),
                                                               nullptr, versionable, &part));
  ComPtr<IDispatch> object;
  BStr text;
  VariantValue value;
  LONG number = 0;
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->get_CurrentState(&object));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->get_WorkflowDef(&object));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->get_StatusText(&text));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->get_ToDoAction(&text));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->get_ToDoPersons(value.Ptr()));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->GetAvailableTransitions(nullptr, &object));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->ExecuteTransition(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->GetTransitionAvailability(nullptr, &number));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->EnterWorkflow(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->RevokeWorkflow());
  EXPECT_EQ(E_POINTER, part->get_CurrentState(nullptr));
  EXPECT_EQ(E_POINTER, part->get_Managers(nullptr));
  part->Destroy();
  versionable->Destroy();
}


// A document made in a folder is filed there, named after its type, and starts in the fixed workflow; it is stored.
TEST_F(ConfigurableWorkflowTest, ADocumentMadeInAFolderIsFiledAndKept) {
  {
    ComPtr<IKSObject> type;
    ASSERT_EQ(S_OK, section_->OpenObject(typeId_, &type)) << Text();
    // The type as clients hand it over: its model object.
    ComPtr<IDispatch> typeModel;
    ASSERT_EQ(S_OK, type->GetTypedObject(&typeModel)) << Text();
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, folder_->NewDocument(typeModel.Get(), nullptr, &document)) << Text();
    BStr name;
    ASSERT_EQ(S_OK, document->get_DisplayName(&name)) << Text();
    EXPECT_EQ(u"Drawing", Str(name));
    Take(document.Get());
    EXPECT_EQ(512, Status());  // a new vault's main area works in isolation: a new document is a quick change
    ComPtr<IDispatch> state;
    EXPECT_EQ(KSEDM_E_NOTINCONFIGURABLEWORKFLOW, workflow_->get_CurrentState(&state));
    // The fixed workflow runs: nothing of a configurable workflow is offered.
    ComPtr<IDispatch> offered;
    EXPECT_EQ(KSEDM_E_NOTINCONFIGURABLEWORKFLOW, workflow_->GetAvailableTransitions(nullptr, &offered));
    EXPECT_EQ(KSEDM_E_CANNOTSTARTCONFIGURABLEWORKFLOW,
              workflow_->GetAvailableTransitions(Definition().Get(), &offered));
    EXPECT_EQ(KSEDM_E_CANNOTSTARTCONFIGURABLEWORKFLOW, Execute(0, u"start"));
    Forget();
  }
  ASSERT_NO_FATAL_FAILURE(Reopen());
  LONG count = -1;
  ASSERT_EQ(S_OK, folder_->GetDocumentCount(0, &count)) << Text();
  EXPECT_EQ(1, count);
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(S_OK, folder_->HasChildWithDisplayName(BStr(u"Drawing"), &has)) << Text();
  EXPECT_EQ(VARIANT_TRUE, has);
}

// Documents made in one folder from one type are all kept: each after the first gets its type's name with the next
// free number, and none is refused because the type's name is taken.
TEST_F(ConfigurableWorkflowTest, DocumentsOfOneTypeInOneFolderAreNamedApart) {
  ComPtr<IKSObject> type;
  ASSERT_EQ(S_OK, section_->OpenObject(typeId_, &type)) << Text();
  ComPtr<IDispatch> typeModel;
  ASSERT_EQ(S_OK, type->GetTypedObject(&typeModel)) << Text();
  for (const char16_t* expected : {u"Drawing", u"Drawing (1)", u"Drawing (2)"}) {
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, folder_->NewDocument(typeModel.Get(), nullptr, &document)) << Text();
    BStr name;
    ASSERT_EQ(S_OK, document->get_DisplayName(&name)) << Text();
    EXPECT_EQ(expected, Str(name));
  }
  LONG count = -1;
  ASSERT_EQ(S_OK, folder_->GetDocumentCount(0, &count)) << Text();
  EXPECT_EQ(3, count);
}

// A new document enters its workflow in the given state, or in the state its definition begins in: the creator is
// its to-do person and manager, the state's texts are the document's, and the entry is logged. A state a workflow
// cannot be entered in is refused, and no document is left.
TEST_F(ConfigurableWorkflowTest, ANewDocumentEntersItsWorkflow) {
  const std::u16string user = User();
  ASSERT_EQ(S_OK, MakeDocument(0x1000, nullptr, State(1).Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(0x1000, Status());
  EXPECT_EQ(Str(ids_[2]), CurrentStateId());
  EXPECT_EQ(user, Persons());
  EXPECT_EQ(user, Persons(true));
  BStr text, definitionId;
  ASSERT_EQ(S_OK, workflow_->get_StatusText(&text)) << Text();
  EXPECT_EQ(u"Draft", Str(text));
  {  // objects of a section are let go before it ends
    ComPtr<IDispatch> definition;
    ASSERT_EQ(S_OK, workflow_->get_WorkflowDef(&definition)) << Text();
    ASSERT_EQ(S_OK, As<IKSWorkflowDef>(definition.Get(), IID_IKSWorkflowDef)->get_ID(&definitionId));
  }
  EXPECT_EQ(Str(ids_[0]), Str(definitionId));
  EXPECT_EQ(1u, LogLines());
  EXPECT_NE(std::u16string::npos, Log().find(u" '" + user + u"' executed initial transition to state Draft.: made"))
      << WideToUtf8(Log());

  // Without a state: where Begin leads (the first document makes room for the next of the type's name).
  ASSERT_EQ(S_OK, document_->put_DisplayName(BStr(u"First"))) << Text();
  ASSERT_EQ(S_OK, MakeDocument(0x1000, Definition().Get(), nullptr)) << Text();
  EXPECT_EQ(Str(ids_[2]), CurrentStateId());
  ASSERT_EQ(S_OK, document_->put_DisplayName(BStr(u"Second"))) << Text();

  // Neither the initial nor the end state is entered; nor a state of the definition named with another one.
  ASSERT_NO_FATAL_FAILURE(Reopen());
  LONG before = -1;
  ASSERT_EQ(S_OK, folder_->GetDocumentCount(0, &before)) << Text();
  for (int refused : {0, 3}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(KSEDM_E_INVALIDWORKFLOWSTATE, MakeDocument(0x1000, nullptr, State(refused).Get()));
  }
  EXPECT_EQ(E_INVALIDARG, MakeDocument(0x1000, nullptr, nullptr));  // the type names no state
  LONG after = -1;
  ASSERT_EQ(S_OK, folder_->GetDocumentCount(0, &after)) << Text();
  EXPECT_EQ(before, after);
}

// A copy of a document whose type runs the configurable workflow starts in the type's default state, its copier
// the to-do person, with the copy's comment as the only line of its log; a copy that cannot enter it leaves nothing.
TEST_F(ConfigurableWorkflowTest, ACopyStartsInItsTypesDefaultState) {
  {
    ComPtr<IKSObject> stored;
    ASSERT_EQ(S_OK, section_->OpenObject(typeId_, &stored)) << Text();
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, stored->GetTypedObject(&typed)) << Text();
    ComPtr<IKSDocumentType15> type = As<IKSDocumentType15>(typed.Get(), IID_IKSDocumentType15);
    ASSERT_TRUE(type);
    ASSERT_EQ(S_OK, type->put_WorkflowKind(1)) << Text();
    ASSERT_EQ(S_OK, type->putref_DefaultWorkflowState(State(1).Get())) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  constexpr LONG kRenameOnConflict = 8;
  ComPtr<IDispatch> copy;
  ASSERT_EQ(S_OK, document_->CopyEx(folder_.Get(), kRenameOnConflict, &copy)) << Text();
  BStr copyId;
  ASSERT_EQ(S_OK, As<IKSDocument>(copy.Get(), IID_IKSDocument)->get_ID(&copyId));
  copy.Reset();
  ASSERT_EQ(S_OK, section_->IdFromString(copyId.Get(), &documentId_)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(0x1000, Status());
  EXPECT_EQ(Str(ids_[2]), CurrentStateId());
  EXPECT_EQ(User(), Persons());
  EXPECT_EQ(1u, LogLines()) << WideToUtf8(Log());
  EXPECT_NE(std::u16string::npos, Log().find(u"executed initial transition to state Draft.: Existing document copied"))
      << WideToUtf8(Log());

  // A copy that cannot enter the workflow (the definition wants managers named, which a copy has none of) fails,
  // and its section keeps nothing of it.
  ASSERT_EQ(S_OK, Definition()->put_ManagerOption(1)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  LONG before = -1, after = -1;
  ASSERT_EQ(S_OK, folder_->GetDocumentCount(0, &before)) << Text();
  EXPECT_EQ(E_INVALIDARG, document_->CopyEx(folder_.Get(), kRenameOnConflict, &copy));
  EXPECT_FALSE(copy);
  ASSERT_NO_FATAL_FAILURE(Fresh());
  ASSERT_EQ(S_OK, folder_->GetDocumentCount(0, &after)) << Text();
  EXPECT_EQ(before, after);
}

// Transitions move the document: its to-do persons as the target state wants them, the state's texts, the
// transition's property assignment and a log line each. A consensus transition waits for every to-do person.
TEST_F(ConfigurableWorkflowTest, TransitionsMoveTheDocumentAndAConsensusWaitsForEveryone) {
  const std::u16string user = User();
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  EXPECT_EQ(u"Submit", Offered());
  ComPtr<IDispatch> none;
  EXPECT_EQ(KSEDM_E_INCONFIGURABLEWORKFLOW, workflow_->GetAvailableTransitions(Definition().Get(), &none));
  VariantValue reviewers = Names({u"zed", user.c_str(), u"ZED"});
  ASSERT_EQ(S_OK, Execute(1, u"sent", reviewers.Ptr())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(0x1040, Status());  // Review's access type 2
  EXPECT_EQ(Str(ids_[3]), CurrentStateId());
  // Sorted without regard to case, each once.
  EXPECT_EQ(CvICompare(user, u"zed") < 0 ? user + u",zed" : u"zed," + user, Persons());
  EXPECT_EQ(user, Persons(true));
  BStr text, action, fileType;
  ASSERT_EQ(S_OK, workflow_->get_StatusText(&text)) << Text();
  ASSERT_EQ(S_OK, workflow_->get_ToDoAction(&action)) << Text();
  ASSERT_EQ(S_OK, document_->get_FileType(&fileType)) << Text();
  EXPECT_EQ(u"Under review", Str(text));
  EXPECT_EQ(u"Review it", Str(action));
  EXPECT_EQ(u"pdf", Str(fileType));
  EXPECT_EQ(2u, LogLines());
  EXPECT_NE(std::u16string::npos, Log().find(u"' executed transition to state Review.: sent"));

  EXPECT_EQ(u"Approve,Rework", Offered());
  // What the transitions would do now: Approve moves the document, Rework waits for the other to-do person.
  LONG availability = -1;
  EXPECT_EQ(S_OK, workflow_->GetTransitionAvailability(Transition(2).Get(), &availability)) << Text();
  EXPECT_EQ(0, availability);
  EXPECT_EQ(S_OK, workflow_->GetTransitionAvailability(Transition(3).Get(), &availability)) << Text();
  EXPECT_EQ(1, availability);
  EXPECT_EQ(KSEDM_E_INVALIDWORKFLOWTRANSITION, workflow_->GetTransitionAvailability(Transition(1).Get(),
                                                                                      &availability));

  // Rework is the consensus transition: the first asks for it and waits for zed.
  ASSERT_EQ(S_OK, Execute(3, u"not yet")) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Str(ids_[3]), CurrentStateId());
  EXPECT_EQ(u"zed", Persons());
  EXPECT_EQ(3u, LogLines());
  EXPECT_NE(std::u16string::npos,
            Log().find(u"executed consensus transition Rework. Consensus has not been reached.: not yet"));
  BStr comment;
  ASSERT_EQ(S_OK, fixed_->get_Comment(&comment)) << Text();
  EXPECT_EQ(u"not yet", Str(comment));
  // No longer a to-do person, the user moves nothing.
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, Execute(3, u"again"));
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, workflow_->GetTransitionAvailability(Transition(3).Get(),
                                                                                          &availability));
  EXPECT_EQ(u"", Offered());
  EXPECT_EQ(3u, LogLines());
}

// A transition into the end state ends the workflow: the revision the workflow began is submitted, the document is
// released with nobody to do anything, and the step is logged.
TEST_F(ConfigurableWorkflowTest, TheEndStateReleasesTheDocument) {
  const std::u16string user = User();
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  VariantValue me(user.c_str());
  ASSERT_EQ(S_OK, Execute(1, u"sent", me.Ptr())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_EQ(S_OK, Execute(2, u"approved")) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(1, Status());
  EXPECT_EQ(u"", Persons());
  EXPECT_EQ(3u, LogLines());
  EXPECT_NE(std::u16string::npos, Log().find(u"' released from workflow.: approved")) << WideToUtf8(Log());
  ComPtr<IKSVersionable> versionable = As<IKSVersionable>(document_.Get(), IID_IKSVersionable);
  ASSERT_TRUE(versionable);
  VARIANT_BOOL under = VARIANT_TRUE;
  ASSERT_EQ(S_OK, versionable->get_IsUnderRevision(&under)) << Text();
  EXPECT_EQ(VARIANT_FALSE, under);
}

// A property assignment overrides the value the document's own setter gave it in its working copy: Submit files the
// drawing as a PDF, and the document reads the PDF back.
TEST_F(ConfigurableWorkflowTest, AnAssignmentOverridesWhatTheDocumentWasGiven) {
  const std::u16string user = User();
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  ASSERT_EQ(S_OK, document_->put_FileType(BStr(u"dwg"))) << Text();
  VariantValue me(user.c_str());
  ASSERT_EQ(S_OK, Execute(1, u"sent", me.Ptr())) << Text();
  BStr fileType;
  ASSERT_EQ(S_OK, document_->get_FileType(&fileType)) << Text();
  EXPECT_EQ(u"pdf", Str(fileType));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_EQ(S_OK, document_->get_FileType(&fileType)) << Text();
  EXPECT_EQ(u"pdf", Str(fileType));
}

// A transition that fails at any step leaves the document, its log and its persons as they were: refusals before
// the first write, and failures after it (a property assignment), which mark the section's work for rollback.
TEST_F(ConfigurableWorkflowTest, AFailedTransitionChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  const Snapshot before = Take();
  VariantValue twoInOne(u"alice*bob");
  VariantValue number(LONG{7});
  VariantValue empty = Names({u"alice", u""});
  struct Case {
    const char* what;
    std::function<void()> arrange;  // a change of the definition, committed before the attempt
    int transition;
    VARIANT* persons;
    HRESULT expected;
  } cases[] = {
      {"does not leave the state", nullptr, 2, nullptr, KSEDM_E_INVALIDWORKFLOWTRANSITION},
      {"starts no workflow while one runs", nullptr, 0, nullptr, KSEDM_E_INVALIDWORKFLOWTRANSITION},
      {"a name of two persons", nullptr, 1, twoInOne.Ptr(), E_INVALIDARG},
      {"persons of another type", nullptr, 1, number.Ptr(), E_INVALIDARG},
      {"an empty person", nullptr, 1, empty.Ptr(), E_INVALIDARG},
      {"a condition the document does not meet",
       [&] { ASSERT_NO_FATAL_FAILURE(FileTypeCondition(Transition(1).Get(), u"pdf")); },  // set only by Submit
       1, nullptr, KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION},
      {"an interlock outside any project, failed by its default",
       [&] {
         ASSERT_EQ(S_OK, Transition(1)->put_EvalFilterConditions(VARIANT_FALSE)) << Text();
         ComPtr<IICWorkflowInterlockCondition> condition;
         ASSERT_EQ(S_OK, As<IICWorkflowInterlockFilter>(Transition(1).Get(), IID_IICWorkflowInterlockFilter)
                             ->NewCondition(BStr(u"Drawings"), 0, VARIANT_FALSE, -1, &condition))
             << Text();
       },
       1, nullptr, KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION},
      {"a property assignment the document cannot take",
       [&] {
         ComPtr<IICWorkflowInterlockFilter> interlocks =
             As<IICWorkflowInterlockFilter>(Transition(1).Get(), IID_IICWorkflowInterlockFilter);
         ComPtr<IKSTableViewCollection> conditions;
         ASSERT_EQ(S_OK, interlocks->get_Conditions(&conditions)) << Text();
         ASSERT_EQ(S_OK, conditions->Remove(VariantValue(LONG{0}).Get())) << Text();
         // A number that is none: the value cannot be read for the document's property.
         ComPtr<IKSMetaStore> metaStore;
         ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
         ComPtr<IKSPropertySet> set;
         ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet"), &set)) << Text();
         ComPtr<DKSPropertyDef2> size;
         ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)->GetPropertyDef(BStr(u"_SIZE"), &size))
             << Text();
         VariantValue value(u"not a number");
         ComPtr<IICPropertyAssignment> assignment;
         ASSERT_EQ(S_OK, As<IICWorkflowPropAssignments>(State(2).Get(), IID_IICWorkflowPropAssignments)
                             ->NewAssignment(size.Get(), value.Ptr(), nullptr, &assignment))
             << Text();
       },
       1, nullptr, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.arrange) {
      ASSERT_NO_FATAL_FAILURE(c.arrange());
      ASSERT_NO_FATAL_FAILURE(Reopen());
    }
    const HRESULT hr = Execute(c.transition, u"tried", c.persons);
    if (c.expected == E_FAIL) {
      EXPECT_TRUE(FAILED(hr)) << Text();
    } else {
      EXPECT_EQ(c.expected, hr) << Text();
    }
    // A caller that commits whatever happened keeps nothing of the failed change.
    section_->Commit();
    ASSERT_NO_FATAL_FAILURE(Fresh());
    EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
  }
}

// A released document starts a workflow by a transition leaving the definition's initial state. The start begins
// a revision, which a document still under revision cannot get: the start fails after its first steps and leaves
// the document as it was, as do a start without the managers the definition wants named and a transition that
// does not start the workflow.
TEST_F(ConfigurableWorkflowTest, AStartThatCannotBeMadeChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  {
    ComPtr<IKSExtendedObject> values =
        As<IKSExtendedObject>(PersistentOf(document_.Get()).Get(), IID_IKSExtendedObject);
    ASSERT_TRUE(values);
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentWorkFlowPropertySet._STATUS").Get(),
                                         VariantValue(LONG{1}).Get()))
        << Text();
  }
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const Snapshot before = Take();
  EXPECT_EQ(u"Begin", Offered(Definition().Get()));
  struct Case {
    const char* what;
    LONG managerOption;
    int transition;
    HRESULT expected;
  } cases[] = {
      {"the revision of the start", 0, 0, KSEDM_E_UNDERREVISION},
      {"no managers named", 1, 0, E_INVALIDARG},
      {"not out of the initial state", 0, 1, KSEDM_E_INVALIDWORKFLOWTRANSITION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, Definition()->put_ManagerOption(c.managerOption)) << Text();
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(c.expected, Execute(c.transition, u"start"));
    section_->Commit();
    ASSERT_NO_FATAL_FAILURE(Fresh());
    EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
  }
}

// The target state's to-do option decides who the to-do persons become (the state keeps several here): the
// managers, the user, the persons given, or those the document had.
TEST_F(ConfigurableWorkflowTest, TheToDoOptionDecidesThePersons) {
  const std::u16string user = User();
  VariantValue zed(u"zed");
  struct Case {
    LONG option;
    bool given;
    std::u16string expected;
  } cases[] = {
      {0, false, u"boss"}, {1, false, user},   {2, false, user},   {4, false, u"boss"},
      {4, true, u"zed"},   {5, false, user},   {5, true, u"zed"},  {6, false, user},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + (c.given ? " given" : ""));
    ASSERT_EQ(S_OK, State(2)->put_ManagerAndToDoPersonOption(c.option)) << Text();
    ASSERT_EQ(S_OK, MakeDocument(0x1000, nullptr, State(1).Get())) << Text();
    ASSERT_EQ(S_OK, document_->put_DisplayName(BStr((u"Drawing " + std::u16string(1, u'A' + made++)).c_str())))
        << Text();
    {
      ComPtr<IKSExtendedObject> values =
          As<IKSExtendedObject>(PersistentOf(document_.Get()).Get(), IID_IKSExtendedObject);
      ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentWorkFlowPropertySet._MANAGER").Get(),
                                           VariantValue(u"boss").Get()))
          << Text();
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ASSERT_EQ(S_OK, Execute(1, u"sent", c.given ? zed.Ptr() : nullptr)) << Text();
    EXPECT_EQ(c.expected, Persons());
    EXPECT_EQ(0x1040, Status());
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
  // A state whose to-do person edits the content (access type 1) keeps one person, and its documents have the
  // status of that access type; several persons given are refused.
  ASSERT_EQ(S_OK, State(2)->SetAccessType(1, VARIANT_FALSE)) << Text();
  ASSERT_EQ(S_OK, State(2)->put_ManagerAndToDoPersonOption(4)) << Text();
  ASSERT_EQ(S_OK, MakeDocument(0x1000, nullptr, State(1).Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  VariantValue two = Names({u"zed", u"amy"});
  EXPECT_EQ(E_INVALIDARG, Execute(1, u"sent", two.Ptr()));
  ASSERT_NO_FATAL_FAILURE(Fresh());
  ASSERT_EQ(S_OK, Execute(1, u"sent", zed.Ptr())) << Text();
  EXPECT_EQ(0x1010, Status());
  EXPECT_EQ(u"zed", Persons());
}

// A transition with conditions is offered and runs only for a document that meets them; one it does not meet is
// refused and changes nothing. Submit files the document as a PDF, which Rework asks for and Approve does not allow.
TEST_F(ConfigurableWorkflowTest, ConditionsDecideWhetherATransitionRuns) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  ASSERT_NO_FATAL_FAILURE(FileTypeCondition(Transition(2).Get(), u"dwg"));
  ASSERT_NO_FATAL_FAILURE(FileTypeCondition(Transition(3).Get(), u"pdf"));
  ASSERT_NO_FATAL_FAILURE(FileTypeCondition(Transition(1).Get(), u"dwg"));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(u"", Offered());  // Submit asks for a drawing
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, Execute(1, u"not yet"));
  // Not evaluating its condition, Submit runs and files the document as a PDF.
  ASSERT_EQ(S_OK, Transition(1)->put_EvalFilterConditions(VARIANT_FALSE)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const std::u16string user = User();
  VariantValue me(user.c_str());
  ASSERT_EQ(S_OK, Execute(1, u"submitted", me.Ptr())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(u"Rework", Offered());
  const Snapshot inReview = Take();
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, Execute(2, u"approved"));  // no drawing
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Fresh());
  EXPECT_TRUE(inReview == Take()) << WideToUtf8(Take().log);
  ASSERT_EQ(S_OK, Execute(3, u"rework")) << Text();  // a PDF; the user is the only to-do person
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Str(ids_[2]), CurrentStateId());
}

// A document is no folder: an interlock condition at location 1 (a folder itself) is refused for its transition,
// which is not taken.
TEST_F(ConfigurableWorkflowTest, AnInterlockAtAFoldersOwnLocationIsRefusedForADocument) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  const std::u16string draft = CurrentStateId();
  {
    ComPtr<IICWorkflowInterlockCondition> condition;
    ASSERT_EQ(S_OK, As<IICWorkflowInterlockFilter>(Transition(1).Get(), IID_IICWorkflowInterlockFilter)
                        ->NewCondition(BStr(u"Drawings"), 1, VARIANT_TRUE, -1, &condition))
        << Text();
  }  // the section's work is kept when nothing holds it any more
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(E_INVALIDARG, Execute(1, u"tried"));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Fresh());
  EXPECT_EQ(draft, CurrentStateId());
}

// An interlock of the project the document's folder runs decides whether a transition runs: its source are the
// sub-projects of that project, which the interlock's query (no conditions) keeps. "No object passes" fails and
// changes nothing; "every object passes" lets the transition run.
TEST_F(ConfigurableWorkflowTest, AnInterlockOfTheProjectDecidesWhetherATransitionRuns) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    CKSError creator;
    ComPtr<IICProjectDefinition> project;
    ASSERT_EQ(S_OK, edm::CICProjectDefinition::CreateNew(creator, nullptr,
                                                         NewObject(u"ICProjectDefinition", nullptr).Get(),
                                                         PersistentOf(metaStore.Get()).Get(), u"Job", &project))
        << Text();
    ComPtr<IKSFolder> converted;
    ASSERT_EQ(S_OK, folder_->ConvertToProjectFolder(project.Get(), &converted)) << Text();
    ComPtr<IKSWorkflowInterlock> interlock;
    ASSERT_EQ(S_OK, project->AddWorkflowInterlock(0, BStr(u"Permits"), &interlock)) << Text();
    ASSERT_EQ(S_OK, interlock->SetSourceAndScope(1, 3)) << Text();  // no sub-project may pass
    ComPtr<IKSFolder> subProject;
    ASSERT_EQ(S_OK, folder_->NewProjectFolder(project.Get(), BStr(u"Phase").Get(), &subProject)) << Text();
    ComPtr<IICWorkflowInterlockCondition> condition;
    ASSERT_EQ(S_OK, As<IICWorkflowInterlockFilter>(Transition(1).Get(), IID_IICWorkflowInterlockFilter)
                        ->NewCondition(BStr(u"Permits"), 0, VARIANT_FALSE, -1, &condition))
        << Text();
  }
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const Snapshot before = Take();
  EXPECT_EQ(u"", Offered());
  EXPECT_EQ(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION, Execute(1, u"held"));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Fresh());
  EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
  {
    ComPtr<IDispatch> definition;
    ASSERT_EQ(S_OK, folder_->get_ProjectDefinition(&definition)) << Text();
    ComPtr<IKSTableViewCollection> interlocks;
    ASSERT_EQ(S_OK, As<IICProjectDefinition>(definition.Get(), IID_IICProjectDefinition)
                        ->get_WorkflowInterlocks(&interlocks))
        << Text();
    VariantValue item;
    ASSERT_EQ(S_OK, interlocks->Item(VariantValue(u"Permits").Get(), item.Ptr())) << Text();
    ASSERT_EQ(S_OK, As<IKSWorkflowInterlock>(item.Get().pdispVal, IID_IKSWorkflowInterlock)->SetSourceAndScope(1, 1))
        << Text();  // every sub-project must pass
  }
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(u"Submit", Offered());
  const std::u16string user = User();
  VariantValue me(user.c_str());
  ASSERT_EQ(S_OK, Execute(1, u"let through", me.Ptr())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Str(ids_[3]), CurrentStateId());
}

}  // namespace

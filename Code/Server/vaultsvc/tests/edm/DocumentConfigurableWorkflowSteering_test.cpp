// Steering a document's configurable workflow outside its transitions: rerouting to another state, reassigning the
// to-do persons, replacing the managers, moving the document into another definition, a new revision inside a
// state; and what the document asks of its workflow (to-do person, editable streams, workflow family). Every
// refusal and every failure after the first write leaves the document, its log and its persons as they were.
#include "ConfigurableWorkflowTestModel.h"

#include <functional>
#include <string>

namespace {

using cwtest::Names;

class ConfigurableWorkflowSteeringTest : public ConfigurableWorkflowTest {
 protected:
  VARIANT None() {
    VARIANT none;
    none.vt = VT_ERROR;
    none.scode = DISP_E_PARAMNOTFOUND;
    return none;
  }
  HRESULT Reroute(int state, VARIANT* persons = nullptr) {
    VARIANT none = None();
    return workflow_->Reroute(State(state).Get(), BStr(u"moved").Get(), persons ? persons : &none);
  }
  edm::CKSDocumentConfigurableWorkflow* Part() {
    return static_cast<edm::CKSDocumentConfigurableWorkflow*>(workflow_.Get());
  }
  // The document in Review with the user and zed as its to-do persons.
  void ReviewDocument() {
    ASSERT_NO_FATAL_FAILURE(DraftDocument());
    const std::u16string user = User();
    VariantValue both = Names({user.c_str(), u"zed"});
    ASSERT_EQ(S_OK, Execute(1, u"sent", both.Ptr())) << Text();
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
  // A second definition "Change": Start2 -> Work -> Closed; its ID and Work's.
  void MakeSecondDefinition(BStr& definitionId, BStr& workId) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    CKSError creator;
    ComPtr<IKSWorkflowDef> definition;
    ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, NewObject(u"KSWorkflowDef", nullptr).Get(),
                                                   PersistentOf(metaStore.Get()).Get(), u"Change", &definition))
        << Text();
    ComPtr<IKSWorkflowState> start, work, closed;
    ASSERT_EQ(S_OK, definition->NewState(BStr(u"Start2"), kInitial, &start)) << Text();
    ASSERT_EQ(S_OK, definition->NewState(BStr(u"Work"), 0, &work)) << Text();
    ASSERT_EQ(S_OK, definition->NewState(BStr(u"Closed"), kEnd, &closed)) << Text();
    ComPtr<IKSWorkflowTransition> open, close;
    ASSERT_EQ(S_OK, definition->NewTransition(BStr(u"Open"), start.Get(), work.Get(), &open)) << Text();
    ASSERT_EQ(S_OK, definition->NewTransition(BStr(u"Close"), work.Get(), closed.Get(), &close)) << Text();
    ASSERT_EQ(S_OK, definition->get_ID(&definitionId));
    ASSERT_EQ(S_OK, work->get_ID(&workId));
  }
  template <class T>
  ComPtr<T> OpenId(const BStr& id, REFIID iid) {
    GUID guid{};
    EXPECT_EQ(S_OK, section_->IdFromString(id.Get(), &guid)) << Text();
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(guid, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    if (object) { EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text(); }
    return As<T>(wrapper.Get(), iid);
  }
  void WriteStatus(LONG status) {
    ComPtr<IKSExtendedObject> values = As<IKSExtendedObject>(PersistentOf(document_.Get()).Get(),
                                                             IID_IKSExtendedObject);
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentWorkFlowPropertySet._STATUS").Get(),
                                         VariantValue(status).Get()))
        << Text();
  }
  // A property assignment of the state that the document cannot take (a number that is none).
  void BadAssignment(IKSWorkflowState* state) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet"), &set)) << Text();
    ComPtr<DKSPropertyDef2> size;
    ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)->GetPropertyDef(BStr(u"_SIZE"), &size))
        << Text();
    VariantValue value(u"not a number");
    ComPtr<IICPropertyAssignment> assignment;
    ASSERT_EQ(S_OK, As<IICWorkflowPropAssignments>(state, IID_IICWorkflowPropAssignments)
                        ->NewAssignment(size.Get(), value.Ptr(), nullptr, &assignment))
        << Text();
  }
};

// Rerouting moves the document into any ordinary state of its definition with the persons that state wants, and
// logs the move; the initial and the end state, a state of another definition and no state are refused.
TEST_F(ConfigurableWorkflowSteeringTest, RerouteMovesToAnOrdinaryStateOfTheDefinition) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  BStr otherDefinition, otherWork;
  ASSERT_NO_FATAL_FAILURE(MakeSecondDefinition(otherDefinition, otherWork));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const Snapshot before = Take();
  VARIANT none = None();
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  } refused[] = {
      {"the initial state", [&] { return Reroute(0); }, KSEDM_E_INVALIDWORKFLOWSTATE},
      {"the end state", [&] { return Reroute(3); }, KSEDM_E_INVALIDWORKFLOWSTATE},
      {"a state of another definition",
       [&] {
         return workflow_->Reroute(OpenId<IKSWorkflowState>(otherWork, IID_IKSWorkflowState).Get(),
                                   BStr(u"x").Get(), &none);
       },
       KSEDM_E_INVALIDWORKFLOWSTATE},
      {"no state", [&] { return workflow_->Reroute(nullptr, BStr(u"x").Get(), &none); }, E_INVALIDARG},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.call()) << Text();
    section_->Commit();
    ASSERT_NO_FATAL_FAILURE(Fresh());
    EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
  }
  VariantValue reviewers = Names({u"zed", u"amy"});
  ASSERT_EQ(S_OK, Reroute(2, reviewers.Ptr())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Str(ids_[3]), CurrentStateId());
  EXPECT_EQ(0x1040, Status());
  EXPECT_EQ(u"amy,zed", Persons());
  EXPECT_EQ(2u, LogLines());
  EXPECT_NE(std::u16string::npos, Log().find(u"' executed transition to state Review.: moved")) << WideToUtf8(Log());
  // Back to Draft (to-do option 0: the managers); the explicit skip of the check is no way around it either.
  ASSERT_EQ(S_OK, workflow_->RerouteEx(State(1).Get(), BStr(u"back").Get(), &none, VARIANT_TRUE)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Str(ids_[2]), CurrentStateId());
  EXPECT_EQ(User(), Persons());
}

// A reroute that fails after its first write (the target state's property assignment) keeps nothing of it; so does
// a migration that fails the same way.
TEST_F(ConfigurableWorkflowSteeringTest, AFailedRerouteOrMigrationChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  BStr otherDefinition, otherWork;
  ASSERT_NO_FATAL_FAILURE(MakeSecondDefinition(otherDefinition, otherWork));
  ASSERT_NO_FATAL_FAILURE(BadAssignment(State(2).Get()));
  ASSERT_NO_FATAL_FAILURE(BadAssignment(OpenId<IKSWorkflowState>(otherWork, IID_IKSWorkflowState).Get()));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const Snapshot before = Take();
  VariantValue zed(u"zed");
  EXPECT_TRUE(FAILED(Reroute(2, zed.Ptr())));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Fresh());
  EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
  EXPECT_TRUE(FAILED(workflow_->MigrateToWorkflow(
      OpenId<IKSWorkflowDef>(otherDefinition, IID_IKSWorkflowDef).Get(), nullptr, BStr(u"moved").Get())));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Fresh());
  EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
}

// Reassigning replaces the to-do persons as the current state's option wants them and logs them by their display
// names; a state that keeps
// the persons it has changes nothing and logs nothing; a state that takes only given persons refuses none.
TEST_F(ConfigurableWorkflowSteeringTest, ReassigningFollowsTheToDoOptionOfTheState) {
  ASSERT_NO_FATAL_FAILURE(ReviewDocument());
  VARIANT none = None();
  VariantValue two = Names({u"zed", u"amy"});
  ASSERT_EQ(S_OK, workflow_->ChangeToDoPersons(two.Ptr(), BStr(u"handed on").Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(u"amy,zed", Persons());
  EXPECT_EQ(3u, LogLines());
  EXPECT_NE(std::u16string::npos, Log().find(u"changed to-do persons to amy (Full amy) & zed (Full zed).: handed on")) << WideToUtf8(Log());

  // Option 1 with several persons: they stay, nothing is logged.
  ASSERT_EQ(S_OK, State(2)->put_ManagerAndToDoPersonOption(1)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_EQ(S_OK, workflow_->ChangeToDoPersons(&none, BStr(u"kept").Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(u"amy,zed", Persons());
  EXPECT_EQ(3u, LogLines());

  // Refusals keep everything: a name of two persons, several for a state that keeps one, none where some must be.
  const Snapshot before = Take();
  VariantValue twoInOne(u"amy*bob");
  const struct {
    const char* what;
    LONG option;
    bool multiple;
    VARIANT* persons;
  } refused[] = {
      {"a name of two persons", 4, true, twoInOne.Ptr()},
      {"several where one is kept", 4, false, two.Ptr()},
      {"none where they must be given", 3, true, &none},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    {
      ComPtr<IKSExtendedObject> values = As<IKSExtendedObject>(PersistentOf(State(2).Get()).Get(),
                                                               IID_IKSExtendedObject);
      // Option 3 is refused by the state's setter: written as stored.
      ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSWorkflowStatePropertySet._MANAGERANDTODOPER").Get(),
                                           VariantValue(c.option).Get()))
          << Text();
      ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSWorkflowStatePropertySet._ALLOWMULTIPLETODO").Get(),
                                           VariantValue(c.multiple).Get()))
          << Text();
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(E_INVALIDARG, workflow_->ChangeToDoPersons(c.persons, BStr(u"no").Get())) << Text();
    section_->Commit();
    ASSERT_NO_FATAL_FAILURE(Fresh());
    EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
  }
}

// New managers are stored as a person list and logged; in a state whose to-do persons are the managers (option 0)
// they become the to-do persons too: all of them when the state keeps several, else the first.
TEST_F(ConfigurableWorkflowSteeringTest, NewManagersAreTheToDoPersonsOfAStateThatSaysSo) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());  // Draft: option 0, one person
  VariantValue two = Names({u"zed", u"amy"});
  ASSERT_EQ(S_OK, workflow_->ChangeManagers(two.Ptr(), BStr(u"new leads").Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(u"amy,zed", Persons(true));
  EXPECT_EQ(u"zed", Persons());  // the first given
  EXPECT_NE(std::u16string::npos, Log().find(u"changed workflow managers to amy (Full amy) & zed (Full zed).: new leads"))
      << WideToUtf8(Log());
  ASSERT_EQ(S_OK, State(1)->SetAccessType(0, VARIANT_TRUE)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_EQ(S_OK, workflow_->ChangeManagers(two.Ptr(), BStr(u"again").Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(u"amy,zed", Persons());
  const Snapshot before = Take();
  VARIANT none = None();
  EXPECT_EQ(E_INVALIDARG, workflow_->ChangeManagers(&none, BStr(u"x").Get()));
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Fresh());
  EXPECT_TRUE(before == Take());
}

// Migration: a running document moves into another definition (its entry state, or a given ordinary state of it);
// into the definition it runs, for a released or retired document, or into a state outside the definition it is
// refused. A document of the fixed workflow enters the new definition with its managers.
TEST_F(ConfigurableWorkflowSteeringTest, MigrationMovesIntoAnotherDefinition) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  BStr otherDefinition, otherWork;
  ASSERT_NO_FATAL_FAILURE(MakeSecondDefinition(otherDefinition, otherWork));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const Snapshot before = Take();
  const auto other = [&] { return OpenId<IKSWorkflowDef>(otherDefinition, IID_IKSWorkflowDef); };
  const struct {
    const char* what;
    LONG status;  // written first (0: as it is)
    std::function<HRESULT()> call;
    HRESULT expected;
  } refused[] = {
      {"the running definition", 0,
       [&] { return workflow_->MigrateToWorkflow(Definition().Get(), nullptr, BStr(u"x").Get()); },
       KSEDM_E_CANNOTMIGRATE_SAMEWORKFLOW},
      {"a state of the running definition", 0,
       [&] { return workflow_->MigrateToWorkflow(other().Get(), State(2).Get(), BStr(u"x").Get()); },
       KSEDM_E_INVALIDWORKFLOWSTATE},
      {"no definition", 0, [&] { return workflow_->MigrateToWorkflow(nullptr, nullptr, BStr(u"x").Get()); },
       E_INVALIDARG},
      {"a released document", 1,
       [&] { return workflow_->MigrateToWorkflow(other().Get(), nullptr, BStr(u"x").Get()); },
       KSEDM_E_CANNOTMIGRATE_INVALIDDOCSTATE},
      {"a retired document", 0x800,
       [&] { return workflow_->MigrateToWorkflow(other().Get(), nullptr, BStr(u"x").Get()); },
       KSEDM_E_CANNOTMIGRATE_INVALIDDOCSTATE},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    if (c.status) { ASSERT_NO_FATAL_FAILURE(WriteStatus(c.status)); }
    EXPECT_EQ(c.expected, c.call()) << Text();
    if (c.status) {  // the status written for the case is let go
      ASSERT_NO_FATAL_FAILURE(Fresh());
      continue;
    }
    section_->Commit();
    ASSERT_NO_FATAL_FAILURE(Fresh());
    EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
  }
  ASSERT_EQ(S_OK, workflow_->MigrateToWorkflow(other().Get(), nullptr, BStr(u"moved over").Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Str(otherWork), CurrentStateId());
  EXPECT_EQ(User(), Persons());  // Work takes the managers
  EXPECT_NE(std::u16string::npos, Log().find(u"' executed transition to state Work.: moved over")) << WideToUtf8(Log());

  // A document of the fixed workflow (Assigned) enters the definition; its managers stay.
  ASSERT_NO_FATAL_FAILURE(WriteStatus(8));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_EQ(S_OK, workflow_->MigrateToWorkflow(Definition().Get(), State(1).Get(), BStr(u"in").Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Str(ids_[2]), CurrentStateId());
  EXPECT_EQ(0x1000, Status());
  EXPECT_EQ(User(), Persons(true));
  EXPECT_NE(std::u16string::npos, Log().find(u"' executed initial transition to state Draft.: in")) << WideToUtf8(Log());
}

// A new revision inside a state is made only where the state allows it, and logged after it was made.
TEST_F(ConfigurableWorkflowSteeringTest, ANewRevisionOnlyWhereTheStateAllowsIt) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  const size_t lines = LogLines();
  EXPECT_EQ(KSEDM_E_CREATENEWREVISONNOTALLOWED, workflow_->StartNewRevision(BStr(u"x").Get()));
  ASSERT_EQ(S_OK, State(1)->put_AllowManualCreateRevision(VARIANT_TRUE)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_EQ(S_OK, workflow_->StartNewRevision(BStr(u"next").Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(lines + 1, LogLines());
  EXPECT_NE(std::u16string::npos, Log().find(u"' started new revision.: next")) << WideToUtf8(Log());
}

// What the document asks: whether a user is a to-do person, which streams the user may edit in the state's access
// type, and the workflow family of the status.
TEST_F(ConfigurableWorkflowSteeringTest, TheDocumentAsksWhoMayWorkOnIt) {
  ASSERT_NO_FATAL_FAILURE(ReviewDocument());  // access type 2: redlines only
  bool todo = false, several = false;
  ASSERT_EQ(S_OK, Part()->IsToDoPerson(nullptr, &todo, &several)) << Text();
  EXPECT_TRUE(todo);
  EXPECT_TRUE(several);
  ASSERT_EQ(S_OK, Part()->IsToDoPerson(u"ZED", &todo, nullptr)) << Text();
  EXPECT_TRUE(todo);
  ASSERT_EQ(S_OK, Part()->IsToDoPerson(u"amy", &todo, nullptr)) << Text();
  EXPECT_FALSE(todo);
  EXPECT_EQ(E_POINTER, Part()->IsToDoPerson(nullptr, nullptr, nullptr));

  const struct {
    LONG access;
    LONG stream;
    bool expected;
  } streams[] = {{2, 1800, false}, {2, 1802, true}, {2, 3951, true}, {2, 1, false},
                 {1, 1800, true},  {1, 1802, true}, {0, 1800, false}, {0, 1802, false}};
  for (const auto& c : streams) {
    SCOPED_TRACE(std::to_string(c.access) + "/" + std::to_string(c.stream));
    ComPtr<IKSExtendedObject> values = As<IKSExtendedObject>(PersistentOf(State(2).Get()).Get(),
                                                             IID_IKSExtendedObject);
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSWorkflowStatePropertySet._ACCESSTYPE").Get(),
                                         VariantValue(c.access).Get()))
        << Text();
    bool mayEdit = !c.expected;
    ASSERT_EQ(S_OK, Part()->CanEditStream(c.stream, &mayEdit)) << Text();
    EXPECT_EQ(c.expected, mayEdit);
  }
  // Not a to-do person: no stream, whatever the state allows.
  VariantValue zed(u"zed");
  ASSERT_EQ(S_OK, workflow_->ChangeToDoPersons(zed.Ptr(), BStr(u"").Get())) << Text();
  bool mayEdit = true;
  ASSERT_EQ(S_OK, Part()->CanEditStream(1802, &mayEdit)) << Text();
  EXPECT_FALSE(mayEdit);

  const struct {
    LONG status;
    bool running, mayStart;
  } flags[] = {{0x1000, true, false}, {0x1040, true, false}, {0, false, true},    {1, false, true},
               {0x400, false, true},  {0x401, false, false}, {16, false, false}};
  for (const auto& c : flags) {
    SCOPED_TRACE(c.status);
    ASSERT_NO_FATAL_FAILURE(WriteStatus(c.status));
    bool running = !c.running, mayStart = !c.mayStart;
    ASSERT_EQ(S_OK, Part()->GetWorkflowFlags(&running, &mayStart)) << Text();
    EXPECT_EQ(c.running, running);
    EXPECT_EQ(c.mayStart, mayStart);
  }
  EXPECT_EQ(KSEDM_E_NOTINCONFIGURABLEWORKFLOW, Part()->CanEditStream(1800, &mayEdit));
}

// A state's property assignment holding a placeholder writes its value of the moment: "%CURRENTUSER%" becomes the
// user who moves the document there.
TEST_F(ConfigurableWorkflowSteeringTest, AnAssignedPlaceholderIsWrittenAsItsValue) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  {  // objects of a section are let go before it ends
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet"), &set)) << Text();
    ComPtr<DKSPropertyDef2> fileType;
    ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)->GetPropertyDef(BStr(u"_FILETYPE"), &fileType))
        << Text();
    VariantValue value(u"%CURRENTUSER%");
    ComPtr<IICPropertyAssignment> assignment;
    ASSERT_EQ(S_OK, As<IICWorkflowPropAssignments>(State(2).Get(), IID_IICWorkflowPropAssignments)
                        ->NewAssignment(fileType.Get(), value.Ptr(), nullptr, &assignment))
        << Text();
  }
  ASSERT_NO_FATAL_FAILURE(Reopen());
  VariantValue zed(u"zed");
  ASSERT_EQ(S_OK, Reroute(2, zed.Ptr())) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  VariantValue written;
  ASSERT_EQ(S_OK, As<IKSExtendedObject2>(PersistentOf(document_.Get()).Get(), IID_IKSExtendedObject2)
                      ->GetAttributeEx(1, BStr(u"KSFSObjectPropertySet._FILETYPE").Get(), written.Ptr()))
      << Text();
  ASSERT_EQ(VT_BSTR, written.Type());
  EXPECT_EQ(User(), Str(BStr(written.Get().bstrVal)));
}

// The document asks its configurable workflow before it lets the content be changed: a to-do person may change it
// in a state whose access type lets the to-do person edit, not in one that allows redlines only.
TEST_F(ConfigurableWorkflowSteeringTest, TheContentIsEditableAsTheStateAllows) {
  ASSERT_NO_FATAL_FAILURE(ReviewDocument());  // access type 2: redlines only
  VARIANT_BOOL can = VARIANT_TRUE;
  ASSERT_EQ(S_OK, document_->get_CanEditContent(&can)) << Text();
  EXPECT_EQ(VARIANT_FALSE, can);
  VariantValue me(User().c_str());
  ASSERT_EQ(S_OK, Reroute(1, me.Ptr())) << Text();  // Draft
  ASSERT_EQ(S_OK, State(1)->SetAccessType(1, VARIANT_FALSE)) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  can = VARIANT_FALSE;
  ASSERT_EQ(S_OK, document_->get_CanEditContent(&can)) << Text();
  EXPECT_EQ(VARIANT_TRUE, can);
}

// Every to-do person of a running configurable workflow works on the document's revision, whoever holds it.
TEST_F(ConfigurableWorkflowSteeringTest, AToDoPersonWorksOnTheRevisionItDoesNotHold) {
  ASSERT_NO_FATAL_FAILURE(ReviewDocument());
  const std::u16string user = User();
  ComPtr<IKSVersionable> versionable = As<IKSVersionable>(document_.Get(), IID_IKSVersionable);
  ASSERT_TRUE(versionable);
  const struct {
    VariantValue persons;
    VARIANT_BOOL mine;
  } cases[] = {{Names({u"zed", user.c_str()}), VARIANT_TRUE}, {VariantValue(u"zed"), VARIANT_FALSE}};
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, workflow_->ChangeToDoPersons(const_cast<VARIANT*>(&c.persons.Get()), BStr(u"").Get())) << Text();
    BStr holder;
    ASSERT_EQ(S_OK, versionable->get_UnderRevisionBy(&holder)) << Text();
    EXPECT_EQ(u"zed", Str(holder));
    VARIANT_BOOL mine = !c.mine;
    ASSERT_EQ(S_OK, versionable->get_IsUnderRevisionByMe(&mine)) << Text();
    EXPECT_EQ(c.mine, mine);
  }
}

// Revoking the running workflow revokes the document's revision through the fixed workflow: the document runs no
// configurable workflow any more, and has none to revoke.
TEST_F(ConfigurableWorkflowSteeringTest, RevokingTheWorkflowEndsIt) {
  ASSERT_NO_FATAL_FAILURE(DraftDocument());
  ASSERT_EQ(S_OK, workflow_->RevokeWorkflow()) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen());
  bool running = true;
  ASSERT_EQ(S_OK, Part()->GetWorkflowFlags(&running, nullptr)) << Text();
  EXPECT_FALSE(running);
  EXPECT_EQ(KSEDM_E_NOTINCONFIGURABLEWORKFLOW, workflow_->RevokeWorkflow());
}

}  // namespace

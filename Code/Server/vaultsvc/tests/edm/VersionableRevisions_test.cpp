// Beginning and ending revisions of documents: working copies in user contexts, submit, revoke and release and
// reassign, with the document type's numbering and the stamps and workflow steps they write.
#include "VersionableRevisionsTestModel.h"

#include "EdmAccountsTest.h"

#include "document/CKSDocument.h"
#include "doctype/CKSDocumentType.h"
#include "worktemplate/CKSWorkPackageState.h"
#include "edm/KsEdmCodes.h"
#include "versionable/KsVersionableNames.h"

#include <Base/Utf.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <Modules/Modules.h>
#include <objsrv/KsomErrors.h>

#include <filesystem>

namespace {

using edm::CKSVersionable;

LONG WorkflowStatus(RevisionTestDocument* document) {
  LONG status = -1;
  EXPECT_EQ(S_OK, document->Workflow()->get_Status(&status));
  return status;
}

// A new document released at once, a working copy of it, its submit seen from the work area, and a revoked one.
TEST_F(RevisionTest, AWorkingCopyIsMadeSubmittedAndRevokedWithItsNumberAndStamps) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  CKSVersionable* part = document->Part();
  BStr user;
  ASSERT_EQ(S_OK, section->get_User(&user));
  // Released into "Design" with the initial number of a document made one level below the root.
  EXPECT_EQ(u"A.1", Read(&CKSVersionable::get_VersionNr, part));
  EXPECT_FALSE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  EXPECT_EQ(Element(designId_), Read(&CKSVersionable::get_ContextPath, part));
  EXPECT_EQ(u"\\Design", Read(&CKSVersionable::get_WorkAreaPath, part));
  EXPECT_EQ(Str(user), Read(&CKSVersionable::get_SubmitPerson, part));
  EXPECT_EQ(Str(user), Read(&CKSVersionable::get_SubmittedFromToDoListOf, part));
  EXPECT_EQ(u"", Read(&CKSVersionable::get_WorkingCopyCreatedBy, part));
  EXPECT_TRUE(Flag(&CKSVersionable::get_CanCreateWorkingCopy, part));

  BStr revision;
  ASSERT_EQ(S_OK, part->CreateWorkingCopyWithComment(BStr(u"fix").Get(), &revision)) << Text();
  EXPECT_FALSE(revision.Empty());
  EXPECT_TRUE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  EXPECT_TRUE(Flag(&CKSVersionable::get_IsUnderRevisionByMe, part));
  EXPECT_EQ(Str(user), Read(&CKSVersionable::get_UnderRevisionBy, part));
  EXPECT_EQ(Str(user), Read(&CKSVersionable::get_WorkingCopyCreatedBy, part));
  EXPECT_EQ(u"A.2", Read(&CKSVersionable::get_VersionNr, part));  // the number moves when the revision begins
  EXPECT_EQ(512, WorkflowStatus(document.Get()));
  BStr comment;
  ASSERT_EQ(S_OK, document->Workflow()->get_Comment(&comment));
  EXPECT_EQ(u"fix", Str(comment));
  // A second one is refused, the query answers no.
  EXPECT_FALSE(Flag(&CKSVersionable::get_CanCreateWorkingCopy, part));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTRELEASED, part->CreateWorkingCopy(nullptr));  // its status is the working copy's

  ASSERT_EQ(S_OK, part->EndWorkingCopy(VARIANT_FALSE, VARIANT_FALSE)) << Text();
  EXPECT_FALSE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  EXPECT_EQ(u"", Read(&CKSVersionable::get_UnderRevisionBy, part));
  EXPECT_EQ(u"", Read(&CKSVersionable::get_WorkingCopyCreatedBy, part));
  EXPECT_EQ(Element(designId_), Read(&CKSVersionable::get_ContextPath, part));
  EXPECT_FALSE(Read(&CKSVersionable::get_SubmitReleaseContext, part).empty());
  EXPECT_EQ(1, WorkflowStatus(document.Get()));
  ASSERT_EQ(S_OK, section->Commit()) << Text();
  document.Reset();
  section.Reset();  // committed with its last reference

  // The work area sees the submitted revision.
  {
    ComPtr<IKSSection> area = SectionIn(designId_, false);
    ComPtr<RevisionTestDocument> seen = Open(area.Get(), id);
    EXPECT_EQ(u"A.2", Read(&CKSVersionable::get_VersionNr, seen->Part()));
    EXPECT_FALSE(Flag(&CKSVersionable::get_IsUnderRevision, seen->Part()));
  }

  // A revoked working copy leaves the document as it was.
  section = SectionIn(designId_, true);
  document = Open(section.Get(), id);
  part = document->Part();
  ASSERT_EQ(S_OK, part->CreateWorkingCopy(nullptr)) << Text();
  EXPECT_EQ(u"A.3", Read(&CKSVersionable::get_VersionNr, part));
  ASSERT_EQ(S_OK, part->EndWorkingCopyEx(1, nullptr)) << Text();
  EXPECT_EQ(u"A.2", Read(&CKSVersionable::get_VersionNr, part));
  EXPECT_FALSE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  EXPECT_EQ(1, WorkflowStatus(document.Get()));
  EXPECT_EQ(KSEDM_E_NOTUNDERREVISION, part->EndRevision(false, false, false, false, false));
}

// The moment of numbering: at submit, or when the revision is made; and no numbering at all.
TEST_F(RevisionTest, TheTypeChoosesWhenTheNumberMoves) {
  struct Case {
    const char* what;
    LONG system, moment;
    const char16_t *created, *next, *submitted;
  } cases[] = {
      {"when made", 3, 0, u"A.2", u"A.2", u"A.2"},
      {"at submit", 3, 1, u"A.1", u"A.2", u"A.2"},
      {"never", 0, 1, u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StructuredNumbering(c.system, c.moment);
    const GUID id = ReleasedDocument();
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    CKSVersionable* part = document->Part();
    ASSERT_EQ(S_OK, part->CreateWorkingCopy(nullptr)) << Text();
    EXPECT_EQ(c.created, Read(&CKSVersionable::get_VersionNr, part));
    EXPECT_EQ(c.next, Read(&CKSVersionable::get_NextVersionNr, part));
    EXPECT_EQ(c.created, Read(&CKSVersionable::get_VersionNr, part));  // NextVersionNr stores nothing
    ASSERT_EQ(S_OK, part->EndWorkingCopy(VARIANT_FALSE, VARIANT_FALSE)) << Text();
    EXPECT_EQ(c.submitted, Read(&CKSVersionable::get_VersionNr, part));
    // InitializeVersionNr sets the initial number of the section's place again.
    ASSERT_EQ(S_OK, part->InitializeVersionNr()) << Text();
    EXPECT_EQ(c.system ? u"A.1" : u"", Read(&CKSVersionable::get_VersionNr, part));
  }
}

// A document type numbers by its script; a script that fails gives the increase's own error behind its reason.
TEST_F(RevisionTest, AScriptNumbersTheDocumentAndItsFailureIsReportedAsSuch) {
  struct Case {
    const char16_t* body;
    HRESULT expected;
    const char16_t* number;
  } cases[] = {
      {u"IncreaseVersionNumber = v.VersionNr & \"+\"", S_OK, u"A.1+"},
      {u"IncreaseVersionNumber = 1 / 0", KSEDM_E_CANNOTINCREASEVERSIONNUMBER, u"A.1"},
  };
  // The platform's script control, registered from its module for this test.
  HMODULE control = LoadLibraryW(Utf8ToWide(CV_SCRIPT_MODULE).c_str());
  ASSERT_NE(nullptr, control);
  using EntryPoint = HRESULT (*)();
  const auto entry = [&](const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(control, name)));
  };
  ASSERT_EQ(S_OK, entry("DllRegisterServer")());
  // The script reads the number through the part's dispatch face: the model's type library, registered as the
  // vault server registers it.
  const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  ComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, LoadTypeLib(Utf8ToWide(folder + "/ksedm.tlb").c_str(), &library));
  ASSERT_EQ(S_OK, RegisterTypeLib(library.Get(), Utf8ToWide(folder + "/ksedm.tlb").c_str(), nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.body));
    StructuredNumbering(3, 0);
    const GUID id = ReleasedDocument();
    {
      ComPtr<IKSSection> section = SectionIn(GUID{}, false);
      ComPtr<IKSObject> type;
      ASSERT_EQ(S_OK, section->OpenObject(typeId_, &type)) << Text();
      ComPtr<IKSDocumentType15> model;
      ASSERT_EQ(S_OK, edm::CKSDocumentType::CreateObject(nullptr, &model));
      ComPtr<IPersistKSObject> persist;
      ASSERT_EQ(S_OK, model->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
      ASSERT_EQ(S_OK, persist->InitializeObject(section.Get(), type.Get())) << Text();
      const std::u16string code = u"Function IncreaseVersionNumber(v)\n" + std::u16string(c.body) + u"\nEnd Function\n";
      ASSERT_EQ(S_OK, model->put_VersioningScript(BStr(code.c_str()).Get())) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    SetTypeSetting(u"_VNSYSTEM", VariantValue(LONG{1}));
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    CKSVersionable* part = document->Part();
    EXPECT_EQ(c.expected, part->CreateWorkingCopy(nullptr)) << Text();
    EXPECT_EQ(c.number, Read(&CKSVersionable::get_VersionNr, part));
    // A failure after the object layer made the revision gives up the section's work.
    EXPECT_EQ(FAILED(c.expected), Revoked(section.Get()));
  }
  entry("DllUnregisterServer")();
  FreeLibrary(control);
}

// Refusals before anything is written: the place, the document's state and the state of the revision.
TEST_F(RevisionTest, ARevisionBeginsOnlyWhereAndWhenItMay) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  GUID rootId{};
  {
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSObject> object = NewDocument(root.Get());
    rootId = IdOfObject(object.Get());
    ASSERT_EQ(S_OK, root->Commit()) << Text();
  }
  struct Case {
    const char* what;
    GUID context;
    bool user;
    LONG status;
    HRESULT expected;
  } cases[] = {
      {"main area", GUID{}, false, 1, KSOM_E_NOTINTHISCONTEXT},
      {"in a workflow", designId_, true, 16, KSEDM_E_DOCUMENTNOTRELEASED},
      {"another work area", reviewId_, true, 1, KSEDM_E_NOTINWORKPACKAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    ComPtr<RevisionTestDocument> document = Open(section.Get(), c.context == GUID{} ? rootId : id);
    CKSVersionable* part = document->Part();
    if (c.status != 1) { ASSERT_EQ(S_OK, document->Workflow()->PutPropertyLong(1138, c.status)) << Text(); }
    EXPECT_FALSE(Flag(&CKSVersionable::get_CanCreateWorkingCopy, part));
    EXPECT_EQ(c.expected, part->CreateWorkingCopy(nullptr));
    EXPECT_FALSE(Flag(&CKSVersionable::get_IsUnderRevision, part));
    EXPECT_FALSE(Revoked(section.Get()));
  }
}

// The rule of sub-work areas: in the main area the vault's switch, in a work area its current state's switch
// stops users from beginning revisions there; a work area's own revisions are not its users', and a work area in
// an end state takes none at all.
TEST_F(RevisionTest, ARevisionBeginsOnlyInAnActiveAreaThatTakesChangesDirectly) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument(), inDesign = ReleasedDocument();
  {
    // Released up into "Design" itself, where the work area may revise it.
    ComPtr<IKSSection> design = SectionIn(designId_, false);
    ASSERT_EQ(S_OK, Open(design.Get(), inDesign)->Part()->EndWorkingCopy(VARIANT_FALSE, VARIANT_FALSE)) << Text();
    ASSERT_EQ(S_OK, design->Commit()) << Text();
  }
  GUID rootDocumentId{}, stateId{};
  {
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    rootDocumentId = IdOfObject(NewDocument(root.Get()).Get());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, root->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> stateClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSWorkPackageState").Get(), &stateClass)) << Text();
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, stateClass.Get(), &classObject));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> state, design;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(classObject.Get()), 0, &state)) << Text();
    stateId = IdOfObject(state.Get());
    ASSERT_EQ(S_OK, root->OpenObject(designId_, &design)) << Text();
    ASSERT_EQ(S_OK, design->AddRelation(nullptr, state.Get(), kKsLinkWorkPackageCurrentState, 0)) << Text();
    ASSERT_EQ(S_OK, root->Commit()) << Text();
  }
  // The vault's switch, and the kind and switch of the state "Design" is in, committed.
  const auto settle = [&](VARIANT_BOOL vaultSwitch, LONG kind, VARIANT_BOOL stateSwitch) {
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSObject> vaultRoot, state;
    ASSERT_EQ(S_OK, root->get_RootObject(&vaultRoot)) << Text();
    ASSERT_EQ(S_OK, root->OpenObject(stateId, &state)) << Text();
    CKSError creator;
    ComPtr<IKSWorkPackageState> vault, current;
    ASSERT_EQ(S_OK, edm::CKSWorkPackageState::CreateAndInitialize(creator, nullptr, vaultRoot.Get(), &vault));
    ASSERT_EQ(S_OK, edm::CKSWorkPackageState::CreateAndInitialize(creator, nullptr, state.Get(), &current));
    ASSERT_EQ(S_OK, vault->put_RequireChangeThroughSubWP(vaultSwitch)) << Text();
    ASSERT_EQ(S_OK, current->put_RequireChangeThroughSubWP(stateSwitch)) << Text();
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, state->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    ASSERT_EQ(S_OK, values->SetAttribute(1, 4, BStr(u"KSWorkPackageStatePropertySet._WPSTATE").Get(),
                                         VariantValue(kind).Get()))
        << Text();
    ASSERT_EQ(S_OK, root->Commit()) << Text();
  };
  constexpr VARIANT_BOOL on = VARIANT_TRUE, off = VARIANT_FALSE;
  constexpr LONG kActive = 2, kEnded = 3;
  const struct Case {
    const char* what;
    GUID context;
    bool user;
    const GUID* document;
    VARIANT_BOOL vaultSwitch;
    LONG kind;
    VARIANT_BOOL stateSwitch;
    HRESULT expected;
  } cases[] = {
      {"a user in the main area, the vault's switch on", GUID{}, true, &rootDocumentId, on, kActive, off,
       KSEDM_E_USESUBWORKPACKAGE},
      {"a user in a work area whose state's switch is on", designId_, true, &id, off, kActive, on,
       KSEDM_E_USESUBWORKPACKAGE},
      {"a user in a work area in an end state", designId_, true, &id, off, kEnded, off, KSEDM_E_WORKPACKAGENOTACTIVE},
      {"the work area itself, in an end state", designId_, false, &inDesign, off, kEnded, off,
       KSEDM_E_WORKPACKAGENOTACTIVE},
      {"the work area itself, its state's switch on", designId_, false, &inDesign, on, kActive, on, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(settle(c.vaultSwitch, c.kind, c.stateSwitch));
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    ComPtr<RevisionTestDocument> document = Open(section.Get(), *c.document);
    CKSVersionable* part = document->Part();
    EXPECT_EQ(c.expected == S_OK, Flag(&CKSVersionable::get_CanCreateWorkingCopy, part));
    EXPECT_EQ(c.expected, part->CreateWorkingCopy(nullptr)) << Text();
  }
}

// A first revision revoked leaves nothing of the document in its context.
TEST_F(RevisionTest, ARevokedNewDocumentIsGoneAndAFailedSubmitKeepsNothing) {
  StructuredNumbering(3, 0);
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<IKSObject> object = NewDocument(section.Get(), kRevisable);
  ComPtr<RevisionTestDocument> document = BindRevision(section.Get(), object.Get());
  CKSVersionable* part = document->Part();
  ComPtr<IUnknown> type;
  ASSERT_EQ(S_OK, part->GetDocumentType(&type));
  ASSERT_EQ(S_OK, part->InitializeNewVersioning(type.Get(), 16, 1)) << Text();
  EXPECT_EQ(u"A.1", Read(&CKSVersionable::get_VersionNr, part));
  EXPECT_TRUE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  ASSERT_EQ(S_OK, document->Workflow()->PutPropertyLong(1138, 512));
  ASSERT_EQ(S_OK, part->EndWorkingCopy(VARIANT_TRUE, VARIANT_FALSE)) << Text();
  LONG flags = 0;
  ASSERT_EQ(S_OK, object->GetStateFlags(&flags));
  EXPECT_NE(0, flags & 0x20);  // not present in its context

  // A submit whose numbering fails after the object layer committed the revision gives up the section's work.
  const GUID id = ReleasedDocument();
  SetTypeSetting(u"_VNMOMENT", VariantValue(LONG{1}));
  SetTypeSetting(u"_VERSIONSEPARATOR", VariantValue(u"."));
  section = SectionIn(designId_, true);
  document = Open(section.Get(), id);
  part = document->Part();
  ASSERT_EQ(S_OK, part->CreateWorkingCopy(nullptr)) << Text();
  ASSERT_EQ(S_OK, section->Commit()) << Text();
  document.Reset();
  section.Reset();
  SetTypeSetting(u"_VERSIONSEPARATOR", VariantValue(u""));
  section = SectionIn(designId_, true);
  document = Open(section.Get(), id);
  EXPECT_EQ(KSEDM_E_CANNOTINCREASEVERSIONNUMBER, document->Part()->EndWorkingCopy(VARIANT_FALSE, VARIANT_FALSE));
  EXPECT_TRUE(Revoked(section.Get()));
}

}  // namespace

namespace {

using edm::CKSVersionable;

// Another account: alice owns the vault's documents, bob may only view them.
class RevisionRightsTest : public EdmAccountsTest<RevisionTest> {
 protected:
  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    StructuredNumbering(3, 0);
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAllBobViews));
  }
  // A section of the account of uid in the work area "Design", in that account's own user context below it.
  ComPtr<IKSSection> SectionAs(uid_t uid) {
    ComPtr<IKSSection> root;
    EXPECT_EQ(S_OK, OpenSection(root)) << Text();
    ComPtr<IKSContext> top, design;
    EXPECT_EQ(S_OK, root->get_Context(&top));
    EXPECT_EQ(S_OK, top->GetContextByID(BStr(CvGuidToString(designId_).c_str()).Get(), &design)) << Text();
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), design.Get(), 1, nullptr, 2, nullptr, &section);
    })) << Text();
    return section;
  }
};

TEST_F(RevisionRightsTest, AnAccountWithoutTheRightsMakesNoWorkingCopy) {
  GUID id{};
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice);
    ComPtr<IKSObject> object = NewDocument(section.Get(), kRevisable);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, PutDescriptor(object.Get(), kAliceAllBobViews)) << Text();
    ComPtr<RevisionTestDocument> document = BindRevision(section.Get(), object.Get());
    ComPtr<IUnknown> type;
    ASSERT_EQ(S_OK, document->Part()->GetDocumentType(&type)) << Text();
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return document->Part()->InitializeNewVersioning(type.Get(), 1024, 1);
    })) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
    id = IdOfObject(object.Get());
  }
  ComPtr<IKSSection> section = SectionAs(kTestBob);
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(S_OK, KsTestCallAs(kTestBob, [&] { return part->get_CanCreateWorkingCopy(&can); })) << Text();
  EXPECT_EQ(VARIANT_FALSE, can);
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return part->CreateWorkingCopy(nullptr); }));
  EXPECT_FALSE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  EXPECT_EQ(u"A.1", Read(&CKSVersionable::get_VersionNr, part));
  EXPECT_FALSE(Revoked(section.Get()));
  // Alice may.
  section = SectionAs(kTestAlice);
  document = Open(section.Get(), id);
  EXPECT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return document->Part()->get_CanCreateWorkingCopy(&can); }));
  EXPECT_EQ(VARIANT_TRUE, can);
}

}  // namespace

namespace {

using edm::CKSVersionable;

// Revoking with reassign drops the working copy and starts a fresh one at once; a submit with reassign needs a
// second revision in the transaction that submitted the first, which the object layer refuses: nothing is kept.
TEST_F(RevisionTest, ReassignStartsTheNextWorkingCopyOrKeepsNothing) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  CKSVersionable* part = document->Part();
  ASSERT_EQ(S_OK, part->CreateWorkingCopy(nullptr)) << Text();
  ASSERT_EQ(S_OK, part->PutPropertyString(edm::kIdsVersionName, u"draft")) << Text();
  ASSERT_EQ(S_OK, part->EndWorkingCopyEx(3, nullptr)) << Text();
  EXPECT_TRUE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  EXPECT_EQ(u"A.2", Read(&CKSVersionable::get_VersionNr, part));  // numbered again from the released A.1
  EXPECT_EQ(u"", Read(&CKSVersionable::get_VersionName, part));   // the revoked copy's change is gone
  EXPECT_EQ(512, WorkflowStatus(document.Get()));
  EXPECT_EQ(KSOM_E_VERSIONALREADYCREATED, part->EndWorkingCopyEx(2, nullptr));
  EXPECT_TRUE(Revoked(section.Get()));
}

}  // namespace

namespace {

using edm::CKSVersionable;

// A revision made directly in a work area: numbered for that level, not held by anybody, released one level up.
TEST_F(RevisionTest, ARevisionOfAWorkAreaIsNumberedThereAndReleasedUpwards) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  const auto releaseInDesign = [&](const char16_t* expected) {
    ComPtr<IKSSection> section = SectionIn(designId_, false);
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    ASSERT_EQ(S_OK, document->Part()->EndWorkingCopy(VARIANT_FALSE, VARIANT_FALSE)) << Text();
    EXPECT_EQ(expected, Read(&CKSVersionable::get_VersionNr, document->Part()));
    EXPECT_EQ(u"\\", Read(&CKSVersionable::get_WorkAreaPath, document->Part()));
    EXPECT_FALSE(Read(&CKSVersionable::get_SubmitReleasePerson, document->Part()).empty());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  };
  releaseInDesign(u"A");  // the first level's field goes with the level
  ComPtr<IKSSection> section = SectionIn(designId_, false);
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  CKSVersionable* part = document->Part();
  ASSERT_EQ(S_OK, part->CreateWorkingCopy(nullptr)) << Text();
  EXPECT_EQ(u"B.1", Read(&CKSVersionable::get_VersionNr, part));
  EXPECT_FALSE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  EXPECT_EQ(u"\\Design", Read(&CKSVersionable::get_WorkAreaPath, part));
  ASSERT_EQ(S_OK, section->Commit()) << Text();
  document.Reset();
  section.Reset();
  releaseInDesign(u"B");
}

// A working copy handed to another user's context below the same work area.
TEST_F(RevisionTest, AWorkingCopyMovesToAnotherUsersContext) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  CKSVersionable* part = document->Part();
  VARIANT none;
  none.vt = VT_EMPTY;
  ComPtr<IKSContext> current, design, carol;
  ASSERT_EQ(S_OK, section->get_Context(&current));
  ASSERT_EQ(S_OK, current->get_ParentContext(&design));
  ComPtr<IKSContext2> below;
  ASSERT_EQ(S_OK, design->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&below)));
  ASSERT_EQ(S_OK, below->GetUserContextEx(BStr(u"carol").Get(), VARIANT_TRUE, &carol)) << Text();
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, VersionableTestWorkPackage::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)));
  ComPtr<IPersistKSContext> target;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IPersistKSContext, reinterpret_cast<void**>(&target)));
  ASSERT_EQ(S_OK, target->InitializeContext(carol.Get()));
  EXPECT_EQ(KSEDM_E_NOTUNDERREVISION, part->MoveWorkingCopy(target.Get(), none));
  ASSERT_EQ(S_OK, part->CreateWorkingCopy(nullptr)) << Text();
  ASSERT_EQ(S_OK, part->MoveWorkingCopy(target.Get(), none)) << Text();
  // The copy is carol's now: nothing of it is in progress in the caller's context.
  ComPtr<IKSContext4> mine;
  ASSERT_EQ(S_OK, current->QueryInterface(IID_IKSContext4, reinterpret_cast<void**>(&mine)));
  BStr idText;
  ASSERT_EQ(S_OK, section->IdToString(id, &idText));
  EXPECT_EQ(KSOM_E_NONEWVERSIONINPROGRESS,
            mine->HandOverObjects(VariantValue(idText.Get()).Get(), carol.Get(), nullptr));
}

}  // namespace

namespace {

// The vault server's document: its versionable part records a working copy in the document's own workflow part.
TEST_F(RevisionTest, TheDocumentsWorkingCopyIsRecordedInItsWorkflow) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
  ComPtr<IKSDocument> document;
  ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
  ComPtr<IKSVersionable9> versionable;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&versionable)));
  ASSERT_EQ(S_OK, versionable->CreateWorkingCopyWithComment(BStr(u"edit").Get(), nullptr)) << Text();
  ComPtr<IKSDocumentWorkFlow4> workflow;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow)));
  LONG status = 0;
  ASSERT_EQ(S_OK, workflow->get_Status(&status));
  EXPECT_EQ(512, status);
  BStr comment;
  ASSERT_EQ(S_OK, workflow->get_Comment(&comment));
  EXPECT_EQ(u"edit", Str(comment));
}

}  // namespace

namespace {

using edm::CKSVersionable;

// The initial number has one field per level of the section's place; a level without field adds no separator.
TEST_F(RevisionTest, TheInitialNumberHasAFieldPerLevelOfThePlace) {
  StructuredNumbering(3, 0);
  struct Case {
    const char* what;
    GUID context;
    bool user;
    const char16_t* number;
  } cases[] = {
      {"root", GUID{}, false, u"0"},  // the subsequent levels' first value
      {"user context at the root", GUID{}, true, u"A"},
      {"work area", designId_, false, u"A"},
      {"user context in a work area", designId_, true, u"A.1"},
      {"user context in a nested work area", reviewId_, true, u"A.1.0"},
  };
  const auto run = [&](const Case& c) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    ComPtr<IKSObject> object = NewDocument(section.Get());
    ComPtr<RevisionTestDocument> document = BindRevision(section.Get(), object.Get());
    ASSERT_EQ(S_OK, document->Part()->InitializeVersionNr()) << Text();
    EXPECT_EQ(c.number, Read(&CKSVersionable::get_VersionNr, document->Part()));
  };
  for (const Case& c : cases) run(c);
  // Without a first-level field, and with a blank first version of the base level.
  SetTypeSetting(u"_VNNUMBERING_1ST", VariantValue(LONG{0}));
  run({"no first-level field", reviewId_, true, u"A.0"});
  SetTypeSetting(u"_BLANKFIRSTVERSION_BASE", VariantValue(LONG{1}));
  SetTypeSetting(u"_BLANKCODE", VariantValue(u" - "));
  run({"blank base", reviewId_, true, u"-.0"});
  // Below the root a structured number needs its separator.
  SetTypeSetting(u"_VERSIONSEPARATOR", VariantValue(u""));
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<IKSObject> object = NewDocument(section.Get());
  ComPtr<RevisionTestDocument> document = BindRevision(section.Get(), object.Get());
  EXPECT_EQ(KSEDM_E_INVALIDVERSIONSEPARATOR, document->Part()->InitializeVersionNr());
}

}  // namespace

namespace {

using edm::CKSVersionable;

// Whose working copy a user context holds: a user's own by its name; the shared one by the workflow's to-do list.
TEST_F(RevisionTest, TheSharedUserContextIsOwnForTheToDoPersons) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  ComPtr<IKSSection> area = SectionIn(designId_, false);
  ComPtr<IKSContext> design, shared, carol;
  ASSERT_EQ(S_OK, area->get_Context(&design));
  ComPtr<IKSContext2> below;
  ASSERT_EQ(S_OK, design->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&below)));
  BStr user;
  ASSERT_EQ(S_OK, area->get_User(&user));
  ASSERT_EQ(S_OK, below->GetUserContextEx(user.Get(), VARIANT_FALSE, &shared)) << Text();
  ASSERT_EQ(S_OK, below->GetUserContextEx(BStr(u"carol").Get(), VARIANT_TRUE, &carol)) << Text();
  const std::u16string me = Str(user);
  struct Case {
    IKSContext* context;
    std::u16string toDo;
    bool own;
  } cases[] = {
      {shared.Get(), u"", true},
      {shared.Get(), u"carol", false},
      {shared.Get(), u"carol*" + me, true},
      {carol.Get(), u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.toDo));
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), c.context, 0, nullptr, 2, nullptr, &section)) << Text();
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    ASSERT_EQ(S_OK, document->Workflow()->PutPropertyString(1142, c.toDo.c_str())) << Text();
    bool own = !c.own;
    ASSERT_EQ(S_OK, document->Part()->IsOwnWorkingCopyContext(&own)) << Text();
    EXPECT_EQ(c.own, own);
    section->Abort();
  }
}

}  // namespace

namespace {

using edm::CKSVersionable;

}  // namespace

namespace {

using edm::CKSVersionable;

// A working copy that another user holds: making one in another user's context needs the right 0x4000 on other
// users' work lists, ending it 0x10000.
TEST_F(RevisionRightsTest, OtherUsersWorkListsNeedTheirRights) {
  // Reaching another user's context takes the right to change the vault's configuration, which a new vault keeps
  // to its administrators: they give it to alice.
  ASSERT_NO_FATAL_FAILURE(SecureConfiguration(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;WD)"));
  GUID id{};
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice);
    ComPtr<IKSObject> object = NewDocument(section.Get(), kRevisable);
    ASSERT_TRUE(object);
    ComPtr<RevisionTestDocument> document = BindRevision(section.Get(), object.Get());
    ComPtr<IUnknown> type;
    ASSERT_EQ(S_OK, document->Part()->GetDocumentType(&type)) << Text();
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return document->Part()->InitializeNewVersioning(type.Get(), 1024, 1);
    })) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
    id = IdOfObject(object.Get());
  }
  // Carol's user context below "Design", where alice works.
  BStr carolId;
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice);
    ComPtr<IKSContext> own, design, carol;
    ASSERT_EQ(S_OK, section->get_Context(&own));
    ASSERT_EQ(S_OK, own->get_ParentContext(&design));
    ComPtr<IKSContext2> below;
    ASSERT_EQ(S_OK, design->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&below)));
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return below->GetUserContextEx(BStr(u"carol").Get(), VARIANT_TRUE, &carol);
    })) << Text();
    ASSERT_EQ(S_OK, carol->get_ID(&carolId));
  }
  // The descriptors of the work-list entry and the rights alice has from them.
  struct Case {
    const char* what;
    const char16_t* descriptor;
    bool make, end;  // the rights 0x4000 and 0x10000 granted
    HRESULT begin, ending;
  } cases[] = {
      {"neither", u"O:S-1-22-1-{0}G:SYD:(A;;0x1;;;S-1-22-1-{0})", false, false, E_ACCESSDENIED, S_OK},
      {"make only", u"O:S-1-22-1-{0}G:SYD:(A;;0x4000;;;S-1-22-1-{0})", true, false, S_OK, E_ACCESSDENIED},
      {"make and end", u"O:S-1-22-1-{0}G:SYD:(A;;0x14000;;;S-1-22-1-{0})", true, true, S_OK, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      ComPtr<IKSSection> writer = SectionAs(kTestAlice);
      ComPtr<IKSObject> root;
      ASSERT_EQ(S_OK, writer->get_RootObject(&root));
      ComPtr<IKSObjectSecurity> security;
      ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
      VariantValue descriptor = KsTestDescriptor(KsTestIds(std::u16string(c.descriptor)));
      ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
        return security->PutSecurityDescriptor(kKsOtherWorkListsSecurity, descriptor.Ptr());
      })) << Text();
      ASSERT_EQ(S_OK, writer->Commit()) << Text();
    }  // committed with the writer's last reference
    ComPtr<IKSSection> reader;
    ASSERT_EQ(S_OK, OpenSection(reader)) << Text();
    ComPtr<IKSContext> top, carol;
    ASSERT_EQ(S_OK, reader->get_Context(&top));
    ASSERT_EQ(S_OK, top->GetContextByID(carolId.Get(), &carol)) << Text();
    ComPtr<IKSSection> section;
    KsTestForgetSecurityCaches();
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), carol.Get(), 0, nullptr, 2, nullptr, &section);
    })) << Text();
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    ASSERT_TRUE(document);
    CKSVersionable* part = document->Part();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root));
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
    LONG rights = 0;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return security->GetAccessMask(kKsOtherWorkListsSecurity, &rights);
    }));
    ASSERT_EQ(c.make, (rights & 0x4000) != 0);
    ASSERT_EQ(c.end, (rights & 0x10000) != 0);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return part->get_CanCreateWorkingCopy(&can); })) << Text();
    EXPECT_EQ(c.make, can != VARIANT_FALSE);
    EXPECT_EQ(c.begin, KsTestCallAs(kTestAlice, [&] { return part->BeginRevision(nullptr, false, false); })) << Text();
    if (FAILED(c.begin)) {
      EXPECT_FALSE(Revoked(section.Get()));
      continue;
    }
    EXPECT_EQ(u"carol", Read(&CKSVersionable::get_UnderRevisionBy, part));
    EXPECT_EQ(c.ending, KsTestCallAs(kTestAlice, [&] { return part->EndRevision(true, false, false, false, false); }));
    section->Abort();
  }
}

}  // namespace

namespace {

using edm::CKSVersionable;

// A submit needs the documents the working copy refers to in the context it goes to, filed there.
TEST_F(RevisionTest, ASubmitNeedsTheReferencedDocumentsInTheParentContext) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  GUID filedId{};
  {
    // A document filed in a folder of "Design".
    ComPtr<IKSSection> section = SectionIn(designId_, false);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSClass> folderClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder").Get(), &folderClass)) << Text();
    ComPtr<IUnknown> folderClassObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, folderClass.Get(), &folderClassObject));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(folderClassObject.Get()), 0, &folder)) << Text();
    ComPtr<IKSObject> filed = NewDocument(section.Get());
    ASSERT_EQ(S_OK, folder->AddRelation(nullptr, filed.Get(), kKsDocumentContainmentLink, 1)) << Text();
    filedId = IdOfObject(filed.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  CKSVersionable* part = document->Part();
  ASSERT_EQ(S_OK, part->CreateWorkingCopy(nullptr)) << Text();
  ComPtr<IKSObject> source, filed;
  ASSERT_EQ(S_OK, section->OpenObject(id, &source));
  ASSERT_EQ(S_OK, section->OpenObject(filedId, &filed)) << Text();
  ASSERT_EQ(S_OK, source->AddRelation(nullptr, filed.Get(), kKsWorkflowStateLink, 0)) << Text();
  ASSERT_EQ(S_OK, section->Commit()) << Text();
  document.Reset();
  source.Reset();
  filed.Reset();
  section.Reset();
  // Two more references to documents made in the working copy's own context only.
  section = SectionIn(designId_, true);
  document = Open(section.Get(), id);
  part = document->Part();
  ASSERT_EQ(S_OK, section->OpenObject(id, &source));
  for (int i = 0; i < 2; ++i) {
    ComPtr<IKSObject> fresh = NewDocument(section.Get());
    ASSERT_EQ(S_OK, source->AddRelation(nullptr, fresh.Get(), kKsWorkflowStateLink, 0)) << Text();
  }
  EXPECT_EQ(KSEDM_E_CANNOTENDDRAFT, part->EndWorkingCopy(VARIANT_FALSE, VARIANT_FALSE));
  EXPECT_NE(std::string::npos, Text().find(" 2 document(s)")) << Text();
  EXPECT_TRUE(Flag(&CKSVersionable::get_IsUnderRevision, part));
  EXPECT_FALSE(Revoked(section.Get()));
  section->Abort();
  document.Reset();
  source.Reset();
  section.Reset();
  // The reference to the filed document alone lets the submit through.
  section = SectionIn(designId_, true);
  document = Open(section.Get(), id);
  EXPECT_EQ(S_OK, document->Part()->EndWorkingCopy(VARIANT_FALSE, VARIANT_FALSE)) << Text();
}

}  // namespace

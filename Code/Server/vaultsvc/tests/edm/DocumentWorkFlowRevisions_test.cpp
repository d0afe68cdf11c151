// The fixed workflow's steps that begin or end a revision: releasing a new document submits its working copy,
// starting a workflow on a released document makes one, revoking the workflow drops it; a release whose submit
// fails keeps nothing of the step, and an account without the rights changes nothing.
#include "VersionableRevisionsTestModel.h"

#include "EdmAccountsTest.h"
#include "edm/KsEdmCodes.h"

#include <Base/Utf.h>

#include <string>

namespace {

using edm::CKSDocumentWorkFlow;
using edm::CKSVersionable;

LONG Status(RevisionTestDocument* document) {
  LONG status = -1;
  EXPECT_EQ(S_OK, document->Workflow()->get_Status(&status));
  return status;
}

std::u16string Log(RevisionTestDocument* document) {
  BStr log;
  EXPECT_EQ(S_OK, document->Workflow()->get_Log(&log));
  return std::u16string(log.View());
}

std::u16string Number(RevisionTestDocument* document) {
  BStr number;
  EXPECT_EQ(S_OK, document->Part()->get_VersionNr(&number));
  return std::u16string(number.View());
}

bool UnderRevision(RevisionTestDocument* document) {
  VARIANT_BOOL under = VARIANT_FALSE;
  EXPECT_EQ(S_OK, document->Part()->get_IsUnderRevision(&under));
  return under != VARIANT_FALSE;
}

bool EndsWith(const std::u16string& text, const std::u16string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class DocumentWorkFlowRevisionTest : public RevisionTest {
 protected:
  // A new revisable document in the caller's user context below "Design", under change as its creator's working
  // copy, committed. Its ID.
  GUID DocumentUnderChange(IKSSection* section) {
    ComPtr<IKSObject> object = NewDocument(section, kRevisable);
    EXPECT_TRUE(object);
    if (!object) return GUID{};
    ComPtr<RevisionTestDocument> document = BindRevision(section, object.Get());
    ComPtr<IUnknown> type;
    EXPECT_EQ(S_OK, document->Part()->GetDocumentType(&type)) << Text();
    EXPECT_EQ(S_OK, document->Part()->InitializeNewVersioning(type.Get(), 16, 1)) << Text();
    EXPECT_EQ(S_OK, document->Workflow()->DoSelfAction(16, BStr(u"draft").Get())) << Text();
    return IdOfObject(object.Get());
  }
};

// A new document released from Under Change: its working copy is submitted to the work area, where it is seen
// Released with its number and the release in its log.
TEST_F(DocumentWorkFlowRevisionTest, ReleasingANewDocumentSubmitsItsWorkingCopy) {
  StructuredNumbering(3, 0);
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  BStr user;
  ASSERT_EQ(S_OK, section->get_User(&user));
  const GUID id = DocumentUnderChange(section.Get());
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  ASSERT_TRUE(UnderRevision(document.Get()));
  EXPECT_EQ(16, Status(document.Get()));

  ASSERT_EQ(S_OK, document->Workflow()->ReleaseDocument(BStr(u"ready").Get())) << Text();
  EXPECT_EQ(1, Status(document.Get()));
  EXPECT_FALSE(UnderRevision(document.Get()));
  EXPECT_TRUE(EndsWith(Log(document.Get()), u" " + Str(user) + u" Released: ready")) << WideToUtf8(Log(document.Get()));
  BStr person, manager;
  ASSERT_EQ(S_OK, document->Workflow()->get_ToDoPerson(&person));
  ASSERT_EQ(S_OK, document->Workflow()->get_Manager(&manager));
  EXPECT_TRUE(person.Empty());
  EXPECT_TRUE(manager.Empty());
  ASSERT_EQ(S_OK, section->Commit()) << Text();
  document.Reset();
  section.Reset();

  ComPtr<IKSSection> area = SectionIn(designId_, false);
  ComPtr<RevisionTestDocument> seen = Open(area.Get(), id);
  ASSERT_TRUE(seen);
  EXPECT_EQ(1, Status(seen.Get()));
  EXPECT_EQ(u"A.1", Number(seen.Get()));
  EXPECT_FALSE(UnderRevision(seen.Get()));
  EXPECT_TRUE(EndsWith(Log(seen.Get()), u" Released: ready"));
}

// Starting a workflow on a released document begins its next revision; revoking the workflow drops it and the
// document is Released with its old number again.
TEST_F(DocumentWorkFlowRevisionTest, StartingAndRevokingAWorkflowBeginAndDropARevision) {
  StructuredNumbering(3, 0);
  const GUID id = ReleasedDocument();
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  EXPECT_EQ(u"A.1", Number(document.Get()));
  ASSERT_EQ(S_OK, document->Workflow()->DoAction(16, BStr(u"change it").Get(), nullptr)) << Text();
  EXPECT_EQ(16, Status(document.Get()));
  EXPECT_TRUE(UnderRevision(document.Get()));
  EXPECT_EQ(u"A.2", Number(document.Get()));
  EXPECT_TRUE(EndsWith(Log(document.Get()), u" Start Change: change it")) << WideToUtf8(Log(document.Get()));

  ASSERT_EQ(S_OK, document->Workflow()->RevokeWorkflow()) << Text();
  EXPECT_EQ(1, Status(document.Get()));
  EXPECT_FALSE(UnderRevision(document.Get()));
  EXPECT_EQ(u"A.1", Number(document.Get()));
  EXPECT_NE(std::u16string::npos, Log(document.Get()).find(u" Revoked Workflow")) << WideToUtf8(Log(document.Get()));
  // Nothing is left to revoke.
  EXPECT_EQ(KSEDM_E_NOTUNDERREVISION, document->Workflow()->RevokeWorkflow());
}

// A release whose submit cannot be numbered after the object layer committed the revision gives up the section's
// work: the document is still under change, with its log and number as they were.
TEST_F(DocumentWorkFlowRevisionTest, AReleaseThatFailsHalfwayKeepsNothing) {
  StructuredNumbering(3, 1);  // numbered at submit
  GUID id{};
  std::u16string log, number;
  {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    id = DocumentUnderChange(section.Get());
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    log = Log(document.Get());
    number = Number(document.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  SetTypeSetting(u"_VERSIONSEPARATOR", VariantValue(u""));  // the number at submit cannot be made
  {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    EXPECT_EQ(KSEDM_E_CANNOTINCREASEVERSIONNUMBER, document->Workflow()->ReleaseDocument(BStr(u"ready").Get()));
    EXPECT_TRUE(Revoked(section.Get()));
  }
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
  EXPECT_EQ(16, Status(document.Get()));
  EXPECT_TRUE(UnderRevision(document.Get()));
  EXPECT_EQ(log, Log(document.Get()));
  EXPECT_EQ(number, Number(document.Get()));
}

// Another account: alice owns the vault's documents, bob may only view them.
class DocumentWorkFlowRevisionRightsTest : public EdmAccountsTest<DocumentWorkFlowRevisionTest> {
 protected:
  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    StructuredNumbering(3, 0);
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAllBobViews));
  }
  // A section of the account of uid in its own user context below the work area "Design".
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

// Bob can neither start a change of alice's released document nor release or revoke it; nothing of his attempts is
// kept.
TEST_F(DocumentWorkFlowRevisionRightsTest, AnotherAccountCannotStartReleaseOrRevoke) {
  GUID id{};
  std::u16string log;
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
    log = Log(document.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
    id = IdOfObject(object.Get());
  }
  ComPtr<IKSSection> section = SectionAs(kTestBob);
  ComPtr<RevisionTestDocument> bobs = Open(section.Get(), id);
  ASSERT_TRUE(bobs);
  ASSERT_EQ(1, Status(bobs.Get()));
  // The workflow offers the start; the revision it begins needs access bob does not have.
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return bobs->Workflow()->DoAction(16, nullptr, nullptr); }));
  EXPECT_EQ(KSEDM_E_NOTUNDERREVISION,
            KsTestCallAs(kTestBob, [&] { return bobs->Workflow()->ReleaseDocument(BStr(u"mine").Get()); }));
  EXPECT_EQ(KSEDM_E_NOTUNDERREVISION, KsTestCallAs(kTestBob, [&] { return bobs->Workflow()->RevokeWorkflow(); }));
  EXPECT_FALSE(UnderRevision(bobs.Get()));
  EXPECT_FALSE(Revoked(section.Get()));
  bobs.Reset();
  section.Reset();

  section = SectionAs(kTestAlice);
  ComPtr<RevisionTestDocument> alices = Open(section.Get(), id);
  EXPECT_EQ(1, Status(alices.Get()));
  EXPECT_EQ(log, Log(alices.Get()));
  EXPECT_EQ(u"A.1", Number(alices.Get()));
  EXPECT_FALSE(UnderRevision(alices.Get()));
}

}  // namespace

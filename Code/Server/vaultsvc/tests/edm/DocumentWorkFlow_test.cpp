// The fixed document workflow part: statuses, the actions offered by status, control flags and rights, the steps
// with their to-do persons, managers and log lines, and refusals that leave the document as it was.
#include "repository/CKSDocumentRepository.h"
#include "workflow/CKSDocumentWorkFlow.h"
#include "EdmAccountsTest.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "LoggedOnUserDatabase.h"
#include "VersionableTestModel.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsDocument_NotImpl.h>

#include <gtest/gtest.h>

#include <string>

using edm::CKSDocumentWorkFlow;
using edm::CKSVersionable;

namespace {

// The file-object face of the test document, as far as the workflow asks it: the repository of the document's
// section, whose user database offers the to-do persons. Part of its document: counts and identity are the
// document's.
class WorkFlowTestFileFace final : public IKSFSObjectNotImpl {
 public:
  explicit WorkFlowTestFileFace(IUnknown* owner) : owner_(owner) {}
  void Bind(IKSSection* section) { section_ = section; }
  HRESULT QueryInterface(REFIID iid, void** ppv) override { return owner_->QueryInterface(iid, ppv); }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT get_Repository(IDispatch** repository) override {
    *repository = nullptr;
    ComPtr<IPersistKSSection> made;
    HRESULT hr = CKSDocumentRepository::CreateInstance(nullptr, IID_IPersistKSSection,
                                                       reinterpret_cast<void**>(&made));
    if (SUCCEEDED(hr)) hr = made->InitializeSection(section_.Get());
    return FAILED(hr) ? hr : made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(repository));
  }

 private:
  IUnknown* owner_;  // not counted: the face lives in its owner
  ComPtr<IKSSection> section_;
};

// A document that owns a versionable part and the workflow part over it, as the vault server's document does.
class WorkFlowTestDocument final : public EdmTestModel {
 public:
  WorkFlowTestDocument() {
    EXPECT_EQ(S_OK, CKSVersionable::Create(Error(), Self(), nullptr, 1, &versionable_));
    EXPECT_EQ(S_OK, CKSDocumentWorkFlow::Create(Error(), Self(), nullptr, versionable_, &part_));
  }
  CKSDocumentWorkFlow* Part() const { return part_; }
  CKSVersionable* Versionable() const { return versionable_; }
  HRESULT Bind(IKSSection* section, IKSObject* object) {
    file_.Bind(section);
    HRESULT hr = versionable_->InitializeObject(section, object);
    return FAILED(hr) ? hr : part_->InitializeObject(section, object);
  }
  IUnknown* Self() { return static_cast<IPersistKSObject*>(this); }

 protected:
  ~WorkFlowTestDocument() override {
    if (part_) part_->Destroy();
    if (versionable_) versionable_->Destroy();
  }
  void* GetInterface(REFIID iid) override {
    if (iid == IID_IKSFSObject) return static_cast<IKSFSObject*>(&file_);
    return EdmTestModel::GetInterface(iid);
  }

 private:
  CKSVersionable* versionable_ = nullptr;
  CKSDocumentWorkFlow* part_ = nullptr;
  WorkFlowTestFileFace file_{Self()};
};

class DocumentWorkFlowTest : public VersionableTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VersionableTest::SetUp());
    // A user database that lists its accounts, among them the test's own, as the to-do persons to choose from.
    KsVaultTest::RevokeUserDatabase();
    LoggedOnUserDatabase::Forget();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&LoggedOnUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&listing_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, listing_.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &listingCookie_));
    // Documents change in the user's own context below a work area, where a revision's working copy lives.
    section_ = SectionIn(designId_, true);
    ASSERT_TRUE(section_);
    ASSERT_EQ(S_OK, section_->get_User(&user_)) << Text();
  }
  void TearDown() override {
    RevokeUserDatabase();
    VersionableTest::TearDown();
  }
  // Takes the listing user database away, for a fixture that registers its own.
  void RevokeUserDatabase() {
    if (!listing_) return;
    CoRevokeClassObject(listingCookie_);
    listing_.Reset();
  }
  // The documents of the schema's document class get a type with the workflow control flags.
  void TypeWithFlags(LONG flags) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IKSClass> typeClass, documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocumentType").Get(), &typeClass)) << Text();
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass)) << Text();
    ComPtr<IUnknown> typeClassObject, documentClassObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, typeClass.Get(), &typeClassObject));
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &documentClassObject));
    ComPtr<IKSObject> documentClassFace;
    ASSERT_EQ(S_OK, documentClassObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&documentClassFace)));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> type;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(typeClassObject.Get()), 0, &type)) << Text();
    ASSERT_EQ(S_OK, type->AddRelation(nullptr, documentClassFace.Get(), kKsDocumentClassLink, 1)) << Text();
    ASSERT_EQ(S_OK, type->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&type_)));
    ASSERT_NO_FATAL_FAILURE(SetFlags(flags));
  }
  void SetFlags(LONG flags) {
    ASSERT_EQ(S_OK, type_->SetAttribute(1, 2, BStr(u"KSDocumentTypePropertySet._WFCONTROLFLAGS").Get(),
                                        VariantValue(flags).Get()))
        << Text();
  }
  // A new document of section_ with its parts.
  ComPtr<WorkFlowTestDocument> NewWorkFlowDocument() {
    object_ = NewDocument(section_.Get(), 0x10);
    ComPtr<WorkFlowTestDocument> document;
    document.Attach(new WorkFlowTestDocument());
    EXPECT_EQ(S_OK, document->Bind(section_.Get(), object_.Get())) << Text();
    return document;
  }
  // Writes a workflow property of the document directly, as a stored state the part meets.
  void Store(const char16_t* name, const VariantValue& value) {
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, object_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    const std::u16string path = std::u16string(u"KSDocumentWorkFlowPropertySet.") + name;
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(path.c_str()).Get(), value.Get())) << Text();
  }
  static LONG Status(CKSDocumentWorkFlow* part) {
    LONG status = -1;
    EXPECT_EQ(S_OK, part->get_Status(&status)) << Text();
    return status;
  }
  static std::u16string Read(HRESULT (CKSDocumentWorkFlow::*getter)(BSTR*), CKSDocumentWorkFlow* part) {
    BStr text;
    EXPECT_EQ(S_OK, (part->*getter)(&text)) << Text();
    return Str(text);
  }
  static LONG Allowed(CKSDocumentWorkFlow* part) {
    LONG mask = -1;
    EXPECT_EQ(S_OK, part->get_AllowedActions(&mask)) << Text();
    return mask;
  }
  static std::u16string LastLine(CKSDocumentWorkFlow* part) {
    const std::u16string log = Read(&CKSDocumentWorkFlow::get_Log, part);
    const size_t at = log.rfind(u"\r\n");
    return at == std::u16string::npos ? log : log.substr(at + 2);
  }
  static bool EndsWith(const std::u16string& text, const std::u16string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSExtendedObject> type_;
  ComPtr<IKSObject> object_;
  BStr user_;
  ComPtr<IUnknown> listing_;  // the listing user database's class object, registered as CLSID_ICUserDB
  DWORD listingCookie_ = 0;
};

TEST_F(DocumentWorkFlowTest, AnUnboundPartRefusesEveryCall) {
  ComPtr<WorkFlowTestDocument> document;
  document.Attach(new WorkFlowTestDocument());
  CKSDocumentWorkFlow* part = document->Part();
  LONG status = 0;
  BStr text;
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->get_Status(&status));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->get_Log(&text));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->DoAction(16, nullptr, nullptr));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, part->get_AllowedActions(&status));
  EXPECT_EQ(E_POINTER, part->get_Status(nullptr));
}

TEST_F(DocumentWorkFlowTest, TheDocumentAnswersWhatThePartDoesNot) {
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  ComPtr<IUnknown> face;
  for (const GUID* iid : {&kKsDocumentWorkflowIid1, &kKsDocumentWorkflowIid2, &kKsDocumentWorkflowIid3,
                          &kKsDocumentWorkflowIid4}) {
    ASSERT_EQ(S_OK, document->Part()->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IKSDocumentWorkFlow4*>(document->Part())), face.Get());
  }
  ComPtr<IUnknown> persist;
  ASSERT_EQ(S_OK, document->Part()->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(static_cast<IUnknown*>(static_cast<IPersistKSObject*>(document->Part())), persist.Get());
}

TEST_F(DocumentWorkFlowTest, AStoredZeroReadsAsReleased) {
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  Store(u"_STATUS", VariantValue(LONG{0}));
  EXPECT_EQ(1, Status(part));
  EXPECT_EQ(u"Released", Read(&CKSDocumentWorkFlow::get_StatusText, part));
  EXPECT_EQ(u"", Read(&CKSDocumentWorkFlow::get_ToDoAction, part));
}

// The actions offered by status and control flags to a user with every right and no to-do person in the way.
TEST_F(DocumentWorkFlowTest, ActionsOfferedByStatusAndControlFlags) {
  struct Case {
    LONG flags;
    LONG status;
    LONG mask;
  } cases[] = {
      {0, 1, 2048 + 16},           {0x01, 1, 2048 + 2},        {0x02, 1, 2048 + 8},
      {0, 1024, 16 + 1},           {0x80, 1024, 16},           {0, 256, 16 + 1},
      {0, 2, 8},                   {0, 4, 8},                  {0, 8, 4 + 16},
      {0, 16, 1},                  {0x10, 16, 32},             {0x10 | 0x40 | 0x04, 16, 64 + 16},
      {0, 32, 64},                 {0, 64, 128 + 256},         {0x20 | 0x08, 64, 1 + 128 + 64},
      {0, 128, 16},                {0x02, 128, 8},             {0, 512, 1},
      {0, 2048, 1},                {0, 4096 + 16, 0},
  };
  ASSERT_NO_FATAL_FAILURE(TypeWithFlags(0));
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + " status " + std::to_string(c.status));
    ASSERT_NO_FATAL_FAILURE(SetFlags(c.flags));
    Store(u"_STATUS", VariantValue(c.status));
    EXPECT_EQ(c.mask, Allowed(document->Part()));
  }
}

TEST_F(DocumentWorkFlowTest, AStatusOutsideTheTableIsUnexpected) {
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  Store(u"_STATUS", VariantValue(LONG{3}));
  LONG mask = -1;
  EXPECT_EQ(E_UNEXPECTED, document->Part()->get_AllowedActions(&mask));
  EXPECT_EQ(0, mask);
}

TEST_F(DocumentWorkFlowTest, AConfigurableWorkflowKeepsItsPersons) {
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  Store(u"_STATUS", VariantValue(LONG{4112}));
  EXPECT_EQ(0, Allowed(document->Part()));
  EXPECT_EQ(KSEDM_E_NOTINWORKFLOW, document->Part()->put_ToDoPerson(BStr(u"bob").Get()));
  EXPECT_EQ(KSEDM_E_NOTINWORKFLOW, document->Part()->put_Manager(BStr(u"bob").Get()));
}

// A change made by the creator, submitted, reviewed and approved: each step names the next person and logs a line.
TEST_F(DocumentWorkFlowTest, AChangeGoesThroughSubmitReviewAndApproval) {
  ASSERT_NO_FATAL_FAILURE(TypeWithFlags(0x10));
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  const std::u16string me = Str(user_);
  ASSERT_EQ(S_OK, part->DoSelfAction(16, BStr(u"first draft").Get())) << Text();
  EXPECT_EQ(16, Status(part));
  EXPECT_EQ(me, Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));
  EXPECT_EQ(me, Read(&CKSDocumentWorkFlow::get_Manager, part));
  EXPECT_EQ(u"Change", Read(&CKSDocumentWorkFlow::get_ToDoAction, part));
  EXPECT_EQ(u"Under Change", Read(&CKSDocumentWorkFlow::get_StatusText, part));
  EXPECT_EQ(u"first draft", Read(&CKSDocumentWorkFlow::get_Comment, part));
  EXPECT_TRUE(EndsWith(Read(&CKSDocumentWorkFlow::get_Log, part), u" " + me + u" Start Change: first draft"))
      << WideToUtf8(Read(&CKSDocumentWorkFlow::get_Log, part));

  ASSERT_EQ(S_OK, part->DoAction(32, BStr(u"done").Get(), nullptr)) << Text();
  EXPECT_EQ(32, Status(part));
  EXPECT_EQ(me, Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));  // the manager
  EXPECT_EQ(u"Assign Review", Read(&CKSDocumentWorkFlow::get_ToDoAction, part));
  EXPECT_TRUE(EndsWith(LastLine(part), u" " + me + u" Submitted: done")) << WideToUtf8(LastLine(part));

  ASSERT_EQ(S_OK, part->DoAction(64, BStr(u"please").Get(), user_.Get())) << Text();
  EXPECT_EQ(64, Status(part));
  EXPECT_TRUE(EndsWith(LastLine(part), u" " + me + u" Sent for Review to " + me + u": please"));

  // The manager forwards the review although the control flags offer no forward; the repeat is a forward.
  ASSERT_EQ(S_OK, part->DoAction(64, BStr(u"you again").Get(), user_.Get())) << Text();
  EXPECT_EQ(64, Status(part));
  EXPECT_TRUE(EndsWith(LastLine(part), u" " + me + u" Forwarded to " + me + u": you again"));
  ASSERT_EQ(S_OK, part->DoAction(256, BStr(u"fine").Get(), nullptr)) << Text();
  EXPECT_EQ(256, Status(part));
  EXPECT_EQ(me, Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));
  EXPECT_EQ(u"Approved", Read(&CKSDocumentWorkFlow::get_StatusText, part));
  EXPECT_TRUE(EndsWith(LastLine(part), u" " + me + u" Approved: fine"));
  // Five entries, one per line, the first without a leading break.
  const std::u16string log = Read(&CKSDocumentWorkFlow::get_Log, part);
  size_t breaks = 0;
  for (size_t at = log.find(u"\r\n"); at != std::u16string::npos; at = log.find(u"\r\n", at + 2)) ++breaks;
  EXPECT_EQ(4u, breaks);
  EXPECT_NE(u'\r', log.front());
}

// With a revision number system on the document type every step's line carries the revision.
TEST_F(DocumentWorkFlowTest, LinesCarryTheRevisionWithARevisionNumberSystem) {
  ASSERT_NO_FATAL_FAILURE(TypeWithFlags(0x10));
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  ASSERT_EQ(S_OK, part->DoSelfAction(16, BStr(u"draft").Get())) << Text();
  EXPECT_EQ(std::u16string::npos, LastLine(part).find(u"Revision"));
  ASSERT_EQ(S_OK, type_->SetAttribute(1, 2, BStr(u"KSDocumentTypePropertySet._VNSYSTEM").Get(),
                                      VariantValue(LONG{1}).Get()))
      << Text();
  ASSERT_EQ(S_OK, document->Versionable()->put_VersionNr(BStr(u"B").Get())) << Text();
  ASSERT_EQ(S_OK, part->DoAction(32, BStr(u"done").Get(), nullptr)) << Text();
  const std::u16string line = LastLine(part);
  EXPECT_TRUE(EndsWith(line, u" Revision B " + Str(user_) + u" Submitted: done")) << WideToUtf8(line);
}

// A step that is not offered, or that names an unusable person, changes nothing.
TEST_F(DocumentWorkFlowTest, ARefusedStepChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(TypeWithFlags(0x10));
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  ASSERT_EQ(S_OK, part->DoSelfAction(16, BStr(u"draft").Get())) << Text();
  const std::u16string log = Read(&CKSDocumentWorkFlow::get_Log, part);
  struct Case {
    LONG action;
    const char16_t* person;
    HRESULT expected;
  } cases[] = {
      {256, nullptr, KSEDM_E_STATECHANGENOTALLOWED},
      {64, u"bob", KSEDM_E_STATECHANGENOTALLOWED},
      {32 | 64, nullptr, E_INVALIDARG},  // not one status
      {0, nullptr, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(c.expected, part->DoAction(c.action, BStr(u"x").Get(), c.person ? BStr(c.person).Get() : nullptr));
    EXPECT_EQ(16, Status(part));
    EXPECT_EQ(log, Read(&CKSDocumentWorkFlow::get_Log, part));
    EXPECT_EQ(u"draft", Read(&CKSDocumentWorkFlow::get_Comment, part));
  }
  // A name that would read back as two persons is no person.
  Store(u"_STATUS", VariantValue(LONG{32}));
  EXPECT_EQ(E_INVALIDARG, part->DoAction(64, nullptr, BStr(u"alice*bob").Get()));
  EXPECT_EQ(32, Status(part));
}

// The person a step is handed to must be an account the user database lists, in any letter case; a refused person
// leaves the document as it was.
TEST_F(DocumentWorkFlowTest, AStepGoesOnlyToAListedPerson) {
  ASSERT_NO_FATAL_FAILURE(TypeWithFlags(0x10));
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  ASSERT_EQ(S_OK, part->DoSelfAction(16, BStr(u"draft").Get())) << Text();
  ASSERT_EQ(S_OK, part->DoAction(32, BStr(u"done").Get(), nullptr)) << Text();
  std::u16string me = Str(user_);
  for (char16_t& c : me) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  struct Case {
    std::u16string person;
    HRESULT expected;
  } cases[] = {
      {u"", S_OK},                           // nobody named: nothing to check
      {u"bob", S_OK},
      {u"ALICE", S_OK},                      // accounts are compared ignoring case
      {me, S_OK},                            // the acting user, listed since the log-on
      {u"mallory", E_INVALIDARG},            // no account of the user database
      {u"alice (Alice Archer)", E_INVALIDARG},  // alice's shown name is no account
      {u"alic", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.person));
    Store(u"_STATUS", VariantValue(LONG{32}));
    Store(u"_TODOPERSON", VariantValue(user_.Get()));
    ASSERT_EQ(S_OK, part->put_Comment(BStr(u"done").Get())) << Text();
    const std::u16string log = Read(&CKSDocumentWorkFlow::get_Log, part);
    EXPECT_EQ(c.expected, part->DoAction(64, BStr(u"check").Get(), BStr(c.person.c_str()).Get())) << Text();
    if (c.expected == S_OK) {
      EXPECT_EQ(64, Status(part));
      EXPECT_EQ(c.person, Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));
      EXPECT_TRUE(EndsWith(LastLine(part), u" Sent for Review to " + c.person + u": check"))
          << WideToUtf8(LastLine(part));
    } else {
      EXPECT_EQ(32, Status(part));
      EXPECT_EQ(Str(user_), Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));
      EXPECT_EQ(log, Read(&CKSDocumentWorkFlow::get_Log, part));
      EXPECT_EQ(u"done", Read(&CKSDocumentWorkFlow::get_Comment, part));
    }
  }
}

TEST_F(DocumentWorkFlowTest, SelfActionsAndTheirLog) {
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  ASSERT_EQ(S_OK, part->AddLogEntry(BStr(u"old entry").Get())) << Text();
  EXPECT_EQ(E_NOTIMPL, part->DoSelfAction(64, nullptr));
  ASSERT_EQ(S_OK, part->DoSelfActionUnchecked(1024, BStr(u"made").Get())) << Text();
  EXPECT_EQ(1024, Status(part));
  EXPECT_EQ(u"", Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));
  std::u16string log = Read(&CKSDocumentWorkFlow::get_Log, part);
  EXPECT_NE(std::u16string::npos, log.find(u"old entry"));
  EXPECT_TRUE(EndsWith(log, Str(user_) + u" Created: made"));
  // DoSelfAction starts the log afresh.
  ASSERT_EQ(S_OK, part->DoSelfAction(512, BStr(u"quick").Get())) << Text();
  log = Read(&CKSDocumentWorkFlow::get_Log, part);
  EXPECT_EQ(std::u16string::npos, log.find(u"\r\n"));
  EXPECT_TRUE(EndsWith(log, Str(user_) + u" Started Quick Change: quick"));
  // The raw and the stamped entry, and an empty log after clearing.
  ASSERT_EQ(S_OK, part->AppendToLog(BStr(u"raw").Get()));
  EXPECT_EQ(u"raw", LastLine(part));
  ASSERT_EQ(S_OK, part->ClearLog());
  EXPECT_EQ(u"", Read(&CKSDocumentWorkFlow::get_Log, part));
  EXPECT_EQ(E_INVALIDARG, part->AppendToLog(nullptr));
}

// A document that was never committed takes any status of the table directly, with the persons given; once
// committed it is refused and keeps its status.
TEST_F(DocumentWorkFlowTest, OnlyANewDocumentTakesAStatusDirectly) {
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  EXPECT_EQ(E_INVALIDARG, part->InitializeState(3, nullptr, nullptr));
  ASSERT_EQ(S_OK, part->InitializeState(64, BStr(u"alice").Get(), BStr(u"bob").Get())) << Text();
  EXPECT_EQ(64, Status(part));
  EXPECT_EQ(u"alice", Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));
  EXPECT_EQ(u"bob", Read(&CKSDocumentWorkFlow::get_Manager, part));
  EXPECT_EQ(u"State initialized", Read(&CKSDocumentWorkFlow::get_Comment, part));
  const GUID id = IdOfObject(object_.Get());
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  document.Reset();
  object_.Reset();
  section_.Reset();  // the work is committed when the section ends

  section_ = SectionIn(designId_, true);
  ASSERT_TRUE(section_);
  ASSERT_EQ(S_OK, section_->OpenObject(id, &object_)) << Text();
  ComPtr<WorkFlowTestDocument> stored;
  stored.Attach(new WorkFlowTestDocument());
  ASSERT_EQ(S_OK, stored->Bind(section_.Get(), object_.Get())) << Text();
  for (LONG status : {1L, 256L}) {
    EXPECT_EQ(E_ACCESSDENIED, stored->Part()->InitializeState(status, nullptr, nullptr));
  }
  EXPECT_EQ(64, Status(stored->Part()));
  EXPECT_EQ(u"alice", Read(&CKSDocumentWorkFlow::get_ToDoPerson, stored->Part()));
}

// Entries are separated by exactly CR LF, the first without a leading break; a comment goes to the log bare or
// stamped, and the stamped entry is the time stamp, one blank and the text.
TEST_F(DocumentWorkFlowTest, LogEntriesAndComments) {
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  ASSERT_EQ(S_OK, part->ClearLog()) << Text();
  ASSERT_EQ(S_OK, part->AddLogEntry(BStr(u"first").Get())) << Text();
  const std::u16string first = Read(&CKSDocumentWorkFlow::get_Log, part);
  EXPECT_EQ(std::u16string::npos, first.find(u"\r\n"));
  EXPECT_TRUE(EndsWith(first, u" first"));
  ASSERT_GT(first.size(), std::u16string(u" first").size());  // a stamp before it
  ASSERT_EQ(S_OK, part->SetComment(BStr(u"bare").Get(), VARIANT_FALSE)) << Text();
  ASSERT_EQ(S_OK, part->SetComment(BStr(u"stamped").Get(), VARIANT_TRUE)) << Text();
  const std::u16string log = Read(&CKSDocumentWorkFlow::get_Log, part);
  const std::u16string stamp = first.substr(0, first.size() - std::u16string(u"first").size());
  EXPECT_EQ(first + u"\r\nbare\r\n", log.substr(0, first.size() + 8));
  // The stamped line: a stamp of the same form (the default stamps have one width), a blank and the comment.
  EXPECT_EQ(stamp.size() + 7, LastLine(part).size());
  EXPECT_TRUE(EndsWith(log, u"\r\n" + LastLine(part)) && EndsWith(log, u" stamped"));
  EXPECT_EQ(u"stamped", Read(&CKSDocumentWorkFlow::get_Comment, part));
}

// Handing a step to another person: refused in the statuses whose next person is fixed, allowed elsewhere, and a
// refusal keeps the caller's other work in the section.
TEST_F(DocumentWorkFlowTest, ToDoPersonChangesByStatus) {
  ComPtr<WorkFlowTestDocument> document = NewWorkFlowDocument();
  CKSDocumentWorkFlow* part = document->Part();
  ASSERT_EQ(S_OK, part->DoSelfAction(16, BStr(u"draft").Get())) << Text();
  struct Case {
    LONG status;
    HRESULT expected;
  } cases[] = {
      {2, KSEDM_E_CANNOTCHANGETODOPERSON}, {4, KSEDM_E_CANNOTCHANGETODOPERSON},
      {32, KSEDM_E_CANNOTCHANGETODOPERSON}, {128, KSEDM_E_CANNOTCHANGETODOPERSON},
      {256, KSEDM_E_CANNOTCHANGETODOPERSON}, {8, S_OK}, {16, S_OK}, {64, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Store(u"_STATUS", VariantValue(c.status));
    Store(u"_TODOPERSON", VariantValue(u"carol"));
    VARIANT_BOOL can = VARIANT_TRUE;
    ASSERT_EQ(S_OK, part->get_CanChangeToDoPerson(&can));
    EXPECT_EQ(c.expected == S_OK ? VARIANT_TRUE : VARIANT_FALSE, can);
    EXPECT_EQ(c.expected, part->put_ToDoPerson(BStr(u"dave").Get()));
    EXPECT_EQ(c.expected == S_OK ? u"dave" : u"carol", Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));
    EXPECT_EQ(u"draft", Read(&CKSDocumentWorkFlow::get_Comment, part));
  }
  // A forward writes its line and the comment.
  ASSERT_EQ(S_OK, part->Forward(BStr(u"erin").Get(), BStr(u"over to you").Get())) << Text();
  EXPECT_EQ(u"erin", Read(&CKSDocumentWorkFlow::get_ToDoPerson, part));
  EXPECT_EQ(u"over to you", Read(&CKSDocumentWorkFlow::get_Comment, part));
  EXPECT_TRUE(EndsWith(LastLine(part), Str(user_) + u" Forwarded to erin: over to you"));
  // SetComment restores nothing on success and logs the bare or the stamped comment.
  ASSERT_EQ(S_OK, part->SetComment(BStr(u"bare").Get(), VARIANT_FALSE));
  EXPECT_EQ(u"bare", LastLine(part));
  ASSERT_EQ(S_OK, part->SetComment(BStr(u"stamped").Get(), VARIANT_TRUE));
  EXPECT_TRUE(EndsWith(LastLine(part), u" stamped"));
  EXPECT_NE(u"stamped", LastLine(part));
  EXPECT_EQ(E_INVALIDARG, part->SetComment(nullptr, VARIANT_TRUE));
  EXPECT_EQ(u"stamped", Read(&CKSDocumentWorkFlow::get_Comment, part));
}

// Another account: a to-do person other than the acting user blocks every step, and one without the workflow
// rights is offered nothing and refused, whatever the to-do person says.
class DocumentWorkFlowRightsTest : public EdmAccountsTest<DocumentWorkFlowTest> {
 protected:
  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    // The accounts answered as the accounts' own user database does, and listed as to-do persons.
    ASSERT_NO_FATAL_FAILURE(ReplaceUserDatabase(&LoggedOnUserDatabase::Create));
    section_.Reset();
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAllBobViews));
  }
  // A section of the account of uid in the work area "Design" (not in a user context of its own, so that the
  // accounts see each other's documents).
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
  // A document that alice made, in status with person as its to-do person and alice as manager, committed.
  GUID AliceDocument(LONG status, const char16_t* person) {
    section_ = SectionAs(kTestAlice);
    object_ = NewDocument(section_.Get());
    Store(u"_STATUS", VariantValue(status));
    Store(u"_TODOPERSON", VariantValue(person));
    Store(u"_MANAGER", VariantValue(u"alice"));
    EXPECT_EQ(S_OK, PutDescriptor(object_.Get(), kAliceAllBobViews)) << Text();
    EXPECT_EQ(S_OK, section_->Commit()) << Text();
    return IdOfObject(object_.Get());
  }
  ComPtr<WorkFlowTestDocument> OpenAs(uid_t uid, const GUID& id) {
    section_ = SectionAs(uid);
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object_)) << Text();
    ComPtr<WorkFlowTestDocument> document;
    document.Attach(new WorkFlowTestDocument());
    EXPECT_EQ(S_OK, document->Bind(section_.Get(), object_.Get())) << Text();
    return document;
  }
};

TEST_F(DocumentWorkFlowRightsTest, AnotherAccountIsRefused) {
  struct Case {
    LONG status;
    bool bobToDo;  // bob is the to-do person; else alice is
    LONG action;
    HRESULT expected;
  } cases[] = {
      {8, false, 16, KSEDM_E_STATECHANGENOTALLOWED},  // not the to-do person: nothing is offered
      {64, false, 256, KSEDM_E_STATECHANGENOTALLOWED},
      {64, true, 256, E_ACCESSDENIED},  // the to-do person, but a viewer of the document only
      {32, true, 64, E_ACCESSDENIED},
  };
  BStr bob;
  ASSERT_EQ(S_OK, SectionAs(kTestBob)->get_User(&bob));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.bobToDo ? " bob" : " alice"));
    const GUID id = AliceDocument(c.status, c.bobToDo ? bob.Get() : u"alice");
    ComPtr<WorkFlowTestDocument> bobs = OpenAs(kTestBob, id);
    LONG mask = -1;
    EXPECT_EQ(S_OK, KsTestCallAs(kTestBob, [&] { return bobs->Part()->get_AllowedActions(&mask); })) << Text();
    if (!c.bobToDo) { EXPECT_EQ(0, mask); }
    EXPECT_EQ(c.expected, KsTestCallAs(kTestBob, [&] { return bobs->Part()->DoAction(c.action, nullptr, nullptr); }));
    EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return bobs->Part()->put_Manager(bob.Get()); }));
    // Nothing of the refused steps is kept.
    ComPtr<WorkFlowTestDocument> after = OpenAs(kTestAlice, id);
    EXPECT_EQ(c.status, Status(after->Part()));
    EXPECT_EQ(u"alice", Read(&CKSDocumentWorkFlow::get_Manager, after->Part()));
    EXPECT_EQ(u"", Read(&CKSDocumentWorkFlow::get_Log, after->Part()));
  }
}

}  // namespace

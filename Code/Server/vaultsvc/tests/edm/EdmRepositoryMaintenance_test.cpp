// The repository's maintenance and access-rights entry points: the vault's named counters, its database figures,
// the security entry for other users' work lists. alice administers the vault, bob may only view and edit: what
// changes the vault for everyone is refused to bob and leaves the vault as it was.
#include "repository/CKSDocumentRepository.h"
#include "EdmAccountsTest.h"
#include "EdmModelTest.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "repository/KsCommandSetRegistry.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

namespace {

class EdmRepositoryMaintenanceTest : public EdmAccountsTest<EdmModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(SecureRoot(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
  }
  ComPtr<CKSDocumentRepository> RepositoryOf(uid_t uid, ComPtr<IKSSection>& section) {
    section = SectionOf(uid);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    if (section) { EXPECT_EQ(S_OK, repository->InitializeSection(section.Get())); }
    return repository;
  }
  // Commits the fixture's classes (durable when its section ends); then, in section, 12 documents listed by two
  // selections marked as deleted under the work area (documents 0-7 and 5-11) and by a third one still held,
  // committed. Call with ASSERT_NO_FATAL_FAILURE.
  void MakeDeletedSelections(IKSSection* section, std::array<ComPtr<IKSObject>, 3>* selections) {
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    folderClass_.Reset();
    documentClass_.Reset();
    metaStore_.Reset();
    extended_.Reset();
    section_.Reset();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
    GUID classId{};
    ASSERT_EQ(S_OK, PersistentOf(cls.Get())->GetID(&classId));
    auto made = [&] {
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &object)) << Text();
      return object;
    };
    ComPtr<IKSContext> context;
    ASSERT_EQ(S_OK, section->get_Context(&context)) << Text();
    ComPtr<IKSObject> holder = PersistentOf(context.Get());
    ASSERT_TRUE(holder);
    // Two selections listing 12 documents, 3 of them in both; a third selection still held is left alone.
    std::vector<ComPtr<IKSObject>> documents;
    for (int i = 0; i < 12; ++i) documents.push_back(made());
    ComPtr<IKSObject> first = made(), second = made(), held = made();
    *selections = {first, second, held};
    for (int i = 0; i < 12; ++i) {
      for (IKSObject* selection : {i < 8 ? first.Get() : nullptr, i >= 5 ? second.Get() : nullptr, held.Get()}) {
        if (selection) {
          ASSERT_EQ(S_OK, selection->AddRelation(nullptr, documents[i].Get(), kKsSelectionMemberLink, 0)) << Text();
        }
      }
    }
    for (IKSObject* selection : {first.Get(), second.Get()}) {
      ASSERT_EQ(S_OK, holder->AddRelation(nullptr, selection, kKsDeletedSelectionLink, 0)) << Text();
    }
    ASSERT_EQ(S_OK, holder->AddRelation(nullptr, held.Get(), kKsSelectionHolderLink, 0)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
};

TEST_F(EdmRepositoryMaintenanceTest, CountersAdvanceForEveryoneAndOnlyTheAdministratorSetsThemBack) {
  const BStr name(u"Drawing numbers");
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
    LONG value = -1;
    ASSERT_EQ(S_OK, alice->ResetSequence(name.Get(), 41)) << Text();
    ASSERT_EQ(S_OK, alice->get_SequenceNumber(name.Get(), &value)) << Text();
    EXPECT_EQ(41, value);
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  LONG value = 0;
  ASSERT_EQ(S_OK, bob->get_NextSequenceNumber(name.Get(), &value)) << Text();
  EXPECT_EQ(42, value);
  EXPECT_EQ(E_ACCESSDENIED, bob->ResetSequence(name.Get(), 1));
  LONG result = -1;
  EXPECT_EQ(E_ACCESSDENIED, bob->CompressDatabase(nullptr, &result));
  ASSERT_EQ(S_OK, bob->get_SequenceNumber(name.Get(), &value)) << Text();
  EXPECT_EQ(42, value);
}

TEST_F(EdmRepositoryMaintenanceTest, DatabaseFiguresAndContextModeComeFromTheSection) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  BStr engine, version, driver;
  ASSERT_EQ(S_OK, bob->GetDBDriverVersionInfo(&engine, &version, &driver)) << Text();
  EXPECT_NE(0u, engine.Length());
  ULONG sizes[4] = {};
  EXPECT_EQ(S_OK, bob->GetDiskSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3])) << Text();
  EXPECT_EQ(E_POINTER, bob->GetDiskSizes(&sizes[0], nullptr, &sizes[2], &sizes[3]));
  VARIANT_BOOL userMode = VARIANT_TRUE;
  ASSERT_EQ(S_OK, bob->get_IsUserMode(&userMode)) << Text();
  EXPECT_EQ(VARIANT_FALSE, userMode);
  EXPECT_EQ(E_NOTIMPL, bob->Reserved(nullptr));
}

TEST_F(EdmRepositoryMaintenanceTest, OtherWorkListRightsAreWrittenByTheAdministratorOnly) {
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
    VariantValue descriptor = KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;0x2000;;;S-1-22-1-{1})"));
    ASSERT_EQ(S_OK, alice->put_OtherWLSecurityData(descriptor.Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  LONG rights = 0;
  ASSERT_EQ(S_OK, bob->get_OtherWLAccessRights(&rights)) << Text();
  EXPECT_EQ(static_cast<LONG>(kKsRightView), rights);
  VariantValue before;
  ASSERT_EQ(S_OK, bob->get_OtherWLSecurityData(before.Ptr())) << Text();
  EXPECT_NE(VT_EMPTY, before.Get().vt);
  VariantValue everything = KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{1}G:SYD:(A;;GA;;;S-1-22-1-{1})"));
  EXPECT_EQ(E_ACCESSDENIED, bob->put_OtherWLSecurityData(everything.Get()));
  ASSERT_EQ(S_OK, bob->get_OtherWLAccessRights(&rights)) << Text();
  EXPECT_EQ(static_cast<LONG>(kKsRightView), rights);
}

TEST_F(EdmRepositoryMaintenanceTest, AClosedRepositoryRefusesEveryEntryPoint) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  LONG value = 0;
  VARIANT_BOOL flag = VARIANT_FALSE;
  VariantValue data;
  ULONG sizes[4] = {};
  BStr a, b, c;
  ComPtr<IDispatch> object;
  const BStr name(u"n");
  const struct Case {
    const char* name;
    std::function<HRESULT()> call;
  } cases[] = {
      {"SequenceNumber", [&] { return closed->get_SequenceNumber(name.Get(), &value); }},
      {"NextSequenceNumber", [&] { return closed->get_NextSequenceNumber(name.Get(), &value); }},
      {"ResetSequence", [&] { return closed->ResetSequence(name.Get(), 0); }},
      {"GetDiskSizes", [&] { return closed->GetDiskSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3]); }},
      {"GetDBDriverVersionInfo", [&] { return closed->GetDBDriverVersionInfo(&a, &b, &c); }},
      {"CompressDatabase", [&] { return closed->CompressDatabase(nullptr, &value); }},
      {"IsUserMode", [&] { return closed->get_IsUserMode(&flag); }},
      {"OtherWLAccessRights", [&] { return closed->get_OtherWLAccessRights(&value); }},
      {"OtherWLSecurityData", [&] { return closed->get_OtherWLSecurityData(data.Ptr()); }},
      {"put_OtherWLSecurityData", [&] { return closed->put_OtherWLSecurityData(data.Get()); }},
      {"RemoveStreamByID", [&] { return closed->RemoveStreamByID(name.Get()); }},
      {"DestroyTestStream", [&] { return closed->DestroyTestStream(); }},
      {"CountDocumentsToCleanup", [&] { return closed->CountDocumentsToCleanup(&value); }},
      {"CleanupDocuments", [&] { return closed->CleanupDocuments(0, &value); }},
      {"UseKSFS", [&] { return closed->get_UseKSFS(&flag); }},
      {"put_UseKSFS", [&] { return closed->put_UseKSFS(VARIANT_FALSE); }},
      {"IgnoreDocumentLockID", [&] { return closed->get_IgnoreDocumentLockID(&a); }},
      {"put_IgnoreDocumentLockID", [&] { return closed->put_IgnoreDocumentLockID(name.Get()); }},
      {"GetBFAInfo", [&] { return closed->GetBFAInfo(3, &value, &a, &b); }},
      {"CreateCommandSet", [&] {
         ComPtr<IUnknown> made;
         return closed->CreateCommandSet(IID_IUnknown, IID_IUnknown, &made);
       }},
      {"Refresh", [&] { return closed->Refresh(); }},
      {"IsWorkIsolationMode", [&] { return closed->get_IsWorkIsolationMode(&flag); }},
      {"SharedFolderSupportAllowed", [&] { return closed->get_SharedFolderSupportAllowed(&flag); }},
      {"Baselines", [&] { return closed->get_Baselines(&object); }},
      {"NewBaseline", [&] { return closed->NewBaseline(&object); }},
      {"GetBaseline", [&] { return closed->GetBaseline(name.Get(), &object); }},
      {"GetBaselineByMoment", [&] { return closed->GetBaselineByMoment(0, &object); }},
      {"AuditTrail", [&] { return closed->get_AuditTrail(&object); }},
      {"NotificationsManager", [&] { return closed->get_NotificationsManager(&object); }},
      {"SubscriptionsManager", [&] { return closed->get_SubscriptionsManager(&object); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, c.call());
  }
}

TEST_F(EdmRepositoryMaintenanceTest, DiagnosticBlocksAreZeroedAndBounded) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  ComPtr<IKSEDMServerDiagnostics> diagnostics;
  ASSERT_EQ(S_OK, closed->QueryInterface(IID_IKSEDMServerDiagnostics, reinterpret_cast<void**>(&diagnostics)));
  EXPECT_EQ(S_OK, diagnostics->Ping());
  const struct Case {
    LONG size;
    HRESULT hr;
  } cases[] = {{0, S_OK}, {5, S_OK}, {16 * 1024 * 1024, S_OK}, {-1, E_INVALIDARG}, {16 * 1024 * 1024 + 1, E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    VariantValue block;
    ASSERT_EQ(c.hr, diagnostics->DataBlock(c.size, block.Ptr()));
    if (FAILED(c.hr)) {
      EXPECT_EQ(VT_EMPTY, block.Type());
      continue;
    }
    ASSERT_EQ(VT_ARRAY | VT_UI1, block.Type());
    LONG lower = -1, upper = -2;
    SafeArrayGetLBound(block.Get().parray, 1, &lower);
    SafeArrayGetUBound(block.Get().parray, 1, &upper);
    EXPECT_EQ(0, lower);
    EXPECT_EQ(c.size - 1, upper);
    const auto* bytes = static_cast<const unsigned char*>(block.Get().parray->pvData);
    for (LONG i = 0; i < std::min<LONG>(c.size, 64); ++i) EXPECT_EQ(0, bytes[i]);
  }
  EXPECT_EQ(E_POINTER, diagnostics->DataBlock(1, nullptr));
  // Without the vault the stream and database calls have nothing to work on.
  ComPtr<IUnknown> stream;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, diagnostics->GetTestStream(10, &stream));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, diagnostics->DestroyTestStream());
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, diagnostics->DBNOP());

  ComPtr<IKSServerDebug> debug;
  ASSERT_EQ(S_OK, closed->QueryInterface(IID_IKSServerDebug, reinterpret_cast<void**>(&debug)));
  LONG result = -1;
  EXPECT_EQ(E_NOTIMPL, debug->MemSetCheckpoint(0, &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(E_POINTER, debug->MemSetCheckpoint(0, nullptr));
}

TEST_F(EdmRepositoryMaintenanceTest, TheTestStreamIsBoundedAndItsRemovalTakesNothingElse) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  ComPtr<IUnknown> stream;
  EXPECT_EQ(E_INVALIDARG, bob->GetTestStream(16 * 1024 * 1024 + 1, &stream));
  EXPECT_EQ(E_INVALIDARG, bob->GetTestStream(-1, &stream));
  ASSERT_EQ(S_OK, bob->GetTestStream(1000, &stream)) << Text();
  ComPtr<IStream> bytes;
  ASSERT_EQ(S_OK, stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&bytes)));
  STATSTG stat{};
  ASSERT_EQ(S_OK, bytes->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(1000u, stat.cbSize.QuadPart);
  bytes.Reset();
  stream.Reset();
  // Another stream of the root object stays when the test stream goes.
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
  ComPtr<IKSStreamService> streams;
  ASSERT_EQ(S_OK, extended->get_StreamService(&streams)) << Text();
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section->get_RootObject(&root));
  GUID rootId{};
  ASSERT_EQ(S_OK, root->GetID(&rootId));
  ComPtr<IStream> other;
  ASSERT_EQ(S_OK, streams->Open(rootId, u"Other", 2, IID_IStream, reinterpret_cast<void**>(&other))) << Text();
  other.Reset();
  ASSERT_EQ(S_OK, bob->DestroyTestStream()) << Text();
  EXPECT_EQ(STG_E_PATHNOTFOUND, bob->DestroyTestStream());
  ASSERT_EQ(S_OK, streams->Open(rootId, u"Other", 1, IID_IStream, reinterpret_cast<void**>(&other))) << Text();
  other.Reset();
  EXPECT_EQ(E_POINTER, bob->GetTestStream(0, nullptr));
  // The database round trip reaches the vault's store.
  EXPECT_EQ(S_OK, bob->DBNOP()) << Text();
}

TEST_F(EdmRepositoryMaintenanceTest, OnlyTheAdministratorRemovesAnObjectsStreams) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section->get_RootObject(&root));
  BStr rootId;
  ASSERT_EQ(S_OK, root->GetIDText(&rootId));
  {
    ComPtr<IKSSection> bobs;
    ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, bobs);
    EXPECT_EQ(E_ACCESSDENIED, bob->RemoveStreamByID(rootId.Get()));
  }
  // The root object has no stored stream.
  EXPECT_EQ(STG_E_PATHNOTFOUND, alice->RemoveStreamByID(rootId.Get()));
  EXPECT_EQ(E_INVALIDARG, alice->RemoveStreamByID(nullptr));
}

// A large selection removed from the work area stays marked under it with its members: its documents are counted
// and taken out of it in batches, each document once however many such selections list it. Only the vault's
// administrator cleans up; a removal that fails leaves every selection as it was.
TEST_F(EdmRepositoryMaintenanceTest, DocumentsOfDeletedLargeSelectionsAreTakenOutInBatches) {
  // The fixture's classes become durable with its section.
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  std::array<ComPtr<IKSObject>, 3> selections;
  ASSERT_NO_FATAL_FAILURE(MakeDeletedSelections(section.Get(), &selections));
  IKSObject* first = selections[0].Get();
  IKSObject* second = selections[1].Get();
  IKSObject* held = selections[2].Get();
  auto members = [](IKSObject* selection) {
    LONG count = -1;
    EXPECT_EQ(S_OK, selection->GetChildCount(kKsSelectionMemberLink, &count)) << Text();
    return count;
  };
  {
    ComPtr<IKSSection> bobs;
    ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, bobs);
    LONG count = -1;
    EXPECT_EQ(E_ACCESSDENIED, bob->CountDocumentsToCleanup(&count));
    EXPECT_EQ(E_ACCESSDENIED, bob->CleanupDocuments(0, &count));
    EXPECT_EQ(0, count);
  }
  const struct {
    LONG maximum;
    LONG cleaned;
    LONG left;
  } batches[] = {{5, 5, 7}, {0, 7, 0}, {-1, 0, 0}};
  ComPtr<ICleanupDeletedStaticCollections> cleanup;
  ASSERT_EQ(S_OK, alice->QueryInterface(IID_ICleanupDeletedStaticCollections, reinterpret_cast<void**>(&cleanup)));
  for (const auto& b : batches) {
    SCOPED_TRACE(b.maximum);
    LONG count = -1;
    ASSERT_EQ(S_OK, cleanup->CleanupDocuments(b.maximum, &count)) << Text();
    EXPECT_EQ(b.cleaned, count);
    ASSERT_EQ(S_OK, cleanup->CountDocumentsToCleanup(&count)) << Text();
    EXPECT_EQ(b.left, count);
  }
  EXPECT_EQ(0, members(first));
  EXPECT_EQ(0, members(second));
  EXPECT_EQ(12, members(held));
  EXPECT_EQ(E_POINTER, alice->CleanupDocuments(0, nullptr));
  EXPECT_EQ(E_POINTER, alice->CountDocumentsToCleanup(nullptr));
}

// A command set for the tests: answers the command-set face when told to, and counts its initialisations.
class TestCommandSet : public IKSCommandSet {
 public:
  static inline int made = 0;
  static inline int initialized = 0;
  static inline bool answersCommandSet = true;
  static inline HRESULT initialization = S_OK;
  static HRESULT Create(IUnknown* outer, REFIID iid, void** out) {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new TestCommandSet();
    ++made;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || (iid == IID_IKSCommandSet && answersCommandSet)) {
      *out = static_cast<IKSCommandSet*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (!left) delete this;
    return left;
  }
  HRESULT Initialize(IDispatch* repository) override {
    if (!repository) return E_INVALIDARG;
    ++initialized;
    return initialization;
  }

 private:
  virtual ~TestCommandSet() = default;
  ULONG references_ = 1;
};

// Only a class listed as this server's command set is made inside the server, only for the vault's administrator,
// and initialised with the repository when it is a command set.
TEST_F(EdmRepositoryMaintenanceTest, OnlyListedCommandSetsAreMadeAndOnlyForTheAdministrator) {
  const GUID listed = {0x5E1F0A01, 0x7C2D, 0x4B8E, {0x9A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};
  const GUID unlisted = {0x5E1F0A02, 0x7C2D, 0x4B8E, {0x9A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};
  std::vector<DWORD> cookies;
  for (const GUID* cls : {&listed, &unlisted}) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&TestCommandSet::Create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(*cls, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    cookies.push_back(cookie);
  }
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsCreateProductKey((std::u16string(kKsCommandSetsKey) + u"\\" + CvGuidToString(listed)).c_str(),
                                     KEY_ALL_ACCESS, &key));
  RegCloseKey(key);
  ComPtr<IKSSection> section, bobs;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, bobs);
  const struct {
    const char* what;
    CKSDocumentRepository* caller;
    const GUID* cls;
    bool answersCommandSet;
    HRESULT initialization;
    HRESULT hr;
    int made;
    int initialized;
  } cases[] = {
      {"listed command set", alice.Get(), &listed, true, S_OK, S_OK, 1, 1},
      {"listed object that is no command set", alice.Get(), &listed, false, S_OK, S_OK, 1, 0},
      {"initialisation refused", alice.Get(), &listed, true, E_FAIL, KSEDM_E_CANNOTCREATEKSCOMMANDSET, 1, 1},
      {"class not listed", alice.Get(), &unlisted, true, S_OK, KSEDM_E_CANNOTCREATEKSCOMMANDSET, 0, 0},
      {"caller who does not administer the vault", bob.Get(), &listed, true, S_OK, E_ACCESSDENIED, 0, 0},
      {"no class", alice.Get(), &GUID_NULL, true, S_OK, E_INVALIDARG, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestCommandSet::made = TestCommandSet::initialized = 0;
    TestCommandSet::answersCommandSet = c.answersCommandSet;
    TestCommandSet::initialization = c.initialization;
    ComPtr<IKSCommandSetCreator> creator;
    ASSERT_EQ(S_OK, c.caller->QueryInterface(IID_IKSCommandSetCreator, reinterpret_cast<void**>(&creator)));
    ComPtr<IUnknown> object;
    EXPECT_EQ(c.hr, creator->CreateCommandSet(*c.cls, IID_IUnknown, &object)) << Text();
    EXPECT_EQ(SUCCEEDED(c.hr), object != nullptr);
    EXPECT_EQ(c.made, TestCommandSet::made);
    EXPECT_EQ(c.initialized, TestCommandSet::initialized);
  }
  EXPECT_EQ(E_POINTER, alice->CreateCommandSet(listed, IID_IUnknown, nullptr));
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
}

// The rule for imported documents follows the vault's own work isolation switch: as it is switched on and off
// through the repository, the rules of the other mode are refused and those of the new one taken.
TEST_F(EdmRepositoryMaintenanceTest, TheRuleForImportedDocumentsFollowsTheVaultsIsolationSwitch) {
  // The switch is the vault's configuration, which a new vault keeps to its administrators: they give it to alice.
  ASSERT_NO_FATAL_FAILURE(SecureConfiguration(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;WD)"));
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  const struct {
    VARIANT_BOOL isolated;
    LONG value;
    HRESULT expected;
  } cases[] = {
      {VARIANT_TRUE, 1, S_OK},        {VARIANT_TRUE, 2, E_INVALIDARG}, {VARIANT_TRUE, 3, E_INVALIDARG},
      {VARIANT_TRUE, 0, S_OK},        {VARIANT_TRUE, 4, E_INVALIDARG}, {VARIANT_FALSE, 2, S_OK},
      {VARIANT_FALSE, 1, E_INVALIDARG}, {VARIANT_FALSE, 3, S_OK},      {VARIANT_FALSE, 0, S_OK},
      {VARIANT_FALSE, 4, E_INVALIDARG},
  };
  LONG kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "isolated " << c.isolated << ", rule " << c.value);
    ASSERT_EQ(S_OK, alice->put_WorkIsolationMode(c.isolated)) << Text();
    EXPECT_EQ(c.expected, alice->put_OnImportDocument(c.value)) << Text();
    if (c.expected == S_OK) kept = c.value;
    LONG rule = -1;
    ASSERT_EQ(S_OK, alice->get_OnImportDocument(&rule)) << Text();
    EXPECT_EQ(kept, rule);
  }
}

// The file-system face: the working mode asked for, the repository path and the vault's address, read by any
// account that opened the vault.
TEST_F(EdmRepositoryMaintenanceTest, TheFileSystemFaceAnswersModePathAndAddress) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  BStr store, vault;
  ComPtr<IKSExtendedDataStore2> dataStore;
  ASSERT_EQ(S_OK, section->get_DataStore(&dataStore)) << Text();
  ASSERT_EQ(S_OK, dataStore->get_Address(&store)) << Text();
  ASSERT_EQ(S_OK, section->get_Name(&vault)) << Text();
  const std::u16string address = std::u16string(store.View()) + u"\\" + std::u16string(vault.View());
  BStr storeName;
  ASSERT_EQ(S_OK, dataStore->get_Name(&storeName)) << Text();
  const std::u16string storeKey = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\" +
                                  std::u16string(storeName.View());
  ComPtr<IKSBFAManagement> face;
  ASSERT_EQ(S_OK, bob->QueryInterface(IID_IKSBFAManagement, reinterpret_cast<void**>(&face)));
  // A new vault's main area works in isolation.
  VARIANT_BOOL isolated = VARIANT_FALSE;
  ASSERT_EQ(S_OK, bob->get_WorkIsolationMode(&isolated)) << Text();
  ASSERT_EQ(VARIANT_TRUE, isolated);
  const struct {
    const char* what;
    LONG flags;
    DWORD useService;  // the data store's switch
    LONG mode;
  } cases[] = {
      {"nothing asked", 0, 1, 0},
      {"service in use", 2, 1, 2},
      {"service switched off for the data store", 2, 0, 0},
      {"isolation asked", 1, 1, 1},
      {"both asked", 3, 1, 3},
      {"both asked, service switched off", 3, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KsTestWriteDword(HKEY_LOCAL_MACHINE, storeKey, u"UseKSFS", c.useService);
    LONG mode = -1;
    BStr path, where;
    ASSERT_EQ(S_OK, face->GetBFAInfo(c.flags, &mode, &path, &where)) << Text();
    EXPECT_EQ(c.mode, mode);
    EXPECT_EQ(address, std::u16string(where.View()));
    BStr expected;
    ASSERT_EQ(S_OK, section->get_Path(-1, &expected)) << Text();
    EXPECT_EQ(std::u16string(expected.View()), std::u16string(path.View()));
    VARIANT_BOOL uses = VARIANT_FALSE;
    ASSERT_EQ(S_OK, bob->get_UseKSFS(&uses)) << Text();
    EXPECT_EQ(c.useService ? VARIANT_TRUE : VARIANT_FALSE, uses);
  }
  LONG mode = 0;
  BStr path;
  EXPECT_EQ(E_POINTER, bob->GetBFAInfo(3, &mode, &path, nullptr));
  EXPECT_EQ(E_ACCESSDENIED, bob->put_UseKSFS(VARIANT_FALSE));
}

// The administrator switches the file-system service for the data store, on only while the server has it on;
// bob is refused and the switch stays.
TEST_F(EdmRepositoryMaintenanceTest, OnlyTheAdministratorSwitchesTheFileSystemServiceAndOnlyWhereTheServerAllows) {
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  ComPtr<IKSExtendedDataStore2> dataStore;
  ASSERT_EQ(S_OK, section->get_DataStore(&dataStore)) << Text();
  BStr storeName;
  ASSERT_EQ(S_OK, dataStore->get_Name(&storeName)) << Text();
  const std::u16string product(KsGetProductRoot());
  KsTestWriteDword(HKEY_LOCAL_MACHINE, product + u"\\Installed DataStores\\" + std::u16string(storeName.View()),
                   u"UseKSFS", 1);
  const struct {
    const char* what;
    DWORD server;  // the server-wide switch
    VARIANT_BOOL use;
    HRESULT hr;
    VARIANT_BOOL after;
  } cases[] = {
      {"off where the server has it on", 1, VARIANT_FALSE, S_OK, VARIANT_FALSE},
      {"on where the server has it on", 1, VARIANT_TRUE, S_OK, VARIANT_TRUE},
      {"off where the server has it off", 0, VARIANT_FALSE, S_OK, VARIANT_FALSE},
      {"on where the server has it off", 0, VARIANT_TRUE, KSEDM_E_KSFS_SERVICE_DISABLED, VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KsTestWriteDword(HKEY_LOCAL_MACHINE, product + u"\\Server", u"UseKSFS", c.server);
    EXPECT_EQ(c.hr, alice->put_UseKSFS(c.use)) << Text();
    KsTestWriteDword(HKEY_LOCAL_MACHINE, product + u"\\Server", u"UseKSFS", 1);
    VARIANT_BOOL uses = VARIANT_TRUE;
    ASSERT_EQ(S_OK, alice->get_UseKSFS(&uses)) << Text();
    EXPECT_EQ(c.after, uses);
  }
  ComPtr<IKSSection> bobs;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, bobs);
  EXPECT_EQ(E_ACCESSDENIED, bob->put_UseKSFS(VARIANT_TRUE));
  VARIANT_BOOL uses = VARIANT_TRUE;
  ASSERT_EQ(S_OK, bob->get_UseKSFS(&uses)) << Text();
  EXPECT_EQ(VARIANT_FALSE, uses);
}

// The section's document-lock ID decides whose locked documents it may change: only the administrator sets it.
TEST_F(EdmRepositoryMaintenanceTest, OnlyTheAdministratorSetsTheDocumentLockId) {
  ComPtr<IKSSection> alices, bobs;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, alices);
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, bobs);
  BStr before;
  ASSERT_EQ(S_OK, bob->get_IgnoreDocumentLockID(&before)) << Text();
  const BStr taken(u"{5D7E0A6C-2B11-4C3E-9E0A-0D6A1B2C3D4E}");
  EXPECT_EQ(E_ACCESSDENIED, bob->put_IgnoreDocumentLockID(taken.Get()));
  BStr after;
  ASSERT_EQ(S_OK, bob->get_IgnoreDocumentLockID(&after)) << Text();
  EXPECT_EQ(std::u16string(before.View()), std::u16string(after.View()));
  ASSERT_EQ(S_OK, alice->put_IgnoreDocumentLockID(taken.Get())) << Text();
  BStr set;
  ASSERT_EQ(S_OK, alice->get_IgnoreDocumentLockID(&set)) << Text();
  EXPECT_EQ(std::u16string(taken.View()), std::u16string(set.View()));
  EXPECT_EQ(E_POINTER, alice->get_IgnoreDocumentLockID(nullptr));
}

// A session's identification is the lock ID of the documents it locks, by default its account's name: another
// account's name would pass that account's locks, so only the administrator may take one.
TEST_F(EdmRepositoryMaintenanceTest, ASessionTakesAnotherAccountsNameOnlyFromTheAdministrator) {
  ComPtr<IKSSection> alices, bobs;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, alices);
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, bobs);
  const struct {
    const char16_t* text;
    HRESULT hr;
  } cases[] = {{u"alice", E_ACCESSDENIED}, {u"ALICE", E_ACCESSDENIED}, {u"HOST\\Alice", E_ACCESSDENIED},
               {u"bob", S_OK},           {u"BOB", S_OK},            {u"workstation-7", S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    BStr before;
    ASSERT_EQ(S_OK, bob->get_SessionIdentification(&before)) << Text();
    EXPECT_EQ(c.hr, bob->put_SessionIdentification(BStr(c.text).Get()));
    BStr after;
    ASSERT_EQ(S_OK, bob->get_SessionIdentification(&after)) << Text();
    EXPECT_EQ(std::u16string(SUCCEEDED(c.hr) ? std::u16string_view(c.text) : before.View()),
              std::u16string(after.View()));
  }
  EXPECT_EQ(S_OK, alice->put_SessionIdentification(BStr(u"bob").Get())) << Text();
}

// The import filter list as the registry holds it, with one zero character more; any other form is no list.
TEST_F(EdmRepositoryMaintenanceTest, TheImportFilterIsTheStoredListOfAClosedRepositoryToo) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  const std::u16string key = std::u16string(KsGetProductRoot()) + u"\\File System\\Parameters";
  const auto write = [&](DWORD type, const std::u16string& data, DWORD bytes) {
    HKEY opened = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &opened, nullptr));
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(opened, u"NoImportFilters", 0, type, reinterpret_cast<const BYTE*>(data.data()), bytes));
    RegCloseKey(opened);
  };
  BStr filter;
  EXPECT_EQ(S_FALSE, closed->get_ImportFilter(&filter));  // no key yet
  EXPECT_EQ(nullptr, filter.Get());
  const std::u16string list(u"a\0b\0\0", 5);
  const struct {
    const char* what;
    DWORD type;
    DWORD bytes;
    HRESULT hr;
    std::u16string expected;
  } cases[] = {
      {"a list of texts", REG_MULTI_SZ, 10, S_OK, std::u16string(u"a\0b\0\0\0", 6)},
      {"the same bytes as binary", REG_BINARY, 10, S_OK, std::u16string(u"a\0b\0\0\0", 6)},
      {"binary of half a character", REG_BINARY, 3, S_FALSE, u""},
      {"a plain text", REG_SZ, 4, S_FALSE, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(write(c.type, list, c.bytes));
    BStr read;
    EXPECT_EQ(c.hr, closed->get_ImportFilter(&read)) << Text();
    EXPECT_EQ(c.expected, read.Get() ? std::u16string(read.Get(), SysStringLen(read.Get())) : u"");
  }
  EXPECT_EQ(E_POINTER, closed->get_ImportFilter(nullptr));
}

TEST_F(EdmRepositoryMaintenanceTest, ACleanupThatFailsPartwayLeavesEverySelectionAsItWas) {
  std::array<GUID, 3> ids{};
  {
    ComPtr<IKSSection> setUp = SectionOf(kTestAlice);
    std::array<ComPtr<IKSObject>, 3> selections;
    ASSERT_NO_FATAL_FAILURE(MakeDeletedSelections(setUp.Get(), &selections));
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(S_OK, selections[i]->GetID(&ids[i]));
  }  // durable as the section ends
  // The second marked selection is locked in another of alice's sections: its links cannot be taken out, and what
  // was taken out of the first goes back with the revoked transaction.
  {
    ComPtr<IKSSection> other = SectionOf(kTestAlice);
    ComPtr<IKSObject> locked;
    ASSERT_EQ(S_OK, other->OpenObject(ids[1], &locked)) << Text();
    ASSERT_EQ(S_OK, As<IKSExtendedObject>(locked.Get(), IID_IKSExtendedObject)->Lock(0, 0, 0)) << Text();
    ASSERT_EQ(S_OK, other->Commit()) << Text();
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  LONG count = -1;
  EXPECT_TRUE(FAILED(alice->CleanupDocuments(0, &count)));
  EXPECT_EQ(0, count);
  // Even a caller that commits what it did keeps nothing of the failed cleanup.
  EXPECT_EQ(KSOM_E_REVOKED, section->Commit());
  alice.Reset();
  section.Reset();
  ComPtr<IKSSection> after = SectionOf(kTestAlice);
  for (const auto& [id, listed] : {std::pair{ids[0], 8}, std::pair{ids[1], 7}}) {
    ComPtr<IKSObject> selection;
    ASSERT_EQ(S_OK, after->OpenObject(id, &selection)) << Text();
    LONG members = -1;
    ASSERT_EQ(S_OK, selection->GetChildCount(kKsSelectionMemberLink, &members)) << Text();
    EXPECT_EQ(listed, members);
  }
}

}  // namespace

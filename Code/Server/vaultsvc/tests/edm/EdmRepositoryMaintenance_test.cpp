// The repository's maintenance and access-rights entry points: the vault's named counters, its database figures,
// the security entry for other users' work lists. alice administers the vault, bob may only view and edit: what
// changes the vault for everyone is refused to bob and leaves the vault as it was.
#include "CKSDocumentRepository.h"
#include "EdmAccountsTest.h"
#include "EdmModelTest.h"
#include "KsEdmCodes.h"

#include <objsrv/KsomObjectFaces.h>

#include <gtest/gtest.h>

#include <algorithm>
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
    if (section) EXPECT_EQ(S_OK, repository->InitializeSection(section.Get()));
    return repository;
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

}  // namespace

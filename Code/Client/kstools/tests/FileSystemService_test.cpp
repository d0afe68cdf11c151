// The vault file-system service's settings through the tools: vault drives of this computer, the vault remembered
// per drive, the binary share records, the share path and the import filters. Each test on its own state root.
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsUtilities.h>

#include "VaultComputers.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Rpc/Rpc.h>
#include <Directory/Drives.h>
#include <Security/SecurityDescriptor.h>
#include <TestSupport/TestComputer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string Take(BSTR text) {
  std::u16string copy = text ? std::u16string(text, SysStringLen(text)) : u"(null)";
  SysFreeString(text);
  return copy;
}

std::vector<std::u16string> Targets(const char16_t* drive) {
  char16_t buffer[1024];
  const DWORD count = QueryDosDeviceW(drive, buffer, 1024);
  std::vector<std::u16string> targets;
  for (DWORD at = 0; at < count && buffer[at]; at += static_cast<DWORD>(targets.back().size()) + 1) {
    targets.emplace_back(buffer + at);
  }
  return targets;
}

class FileSystemServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvSetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                   u"ComputerName", "SRV1"));
  }
  // The raw bytes of a value of the shares key.
  std::vector<BYTE> Bytes(HKEY key, const char16_t* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    std::vector<BYTE> bytes(size);
    RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size);
    return bytes;
  }
  static std::vector<BYTE> Record(std::u16string_view texts, std::vector<BYTE> tail = {}) {
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(texts.data()),
                            reinterpret_cast<const BYTE*>(texts.data() + texts.size()));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  }

  CvTempStateRoot root_;
};

TEST_F(FileSystemServiceTest, VaultDrivesAreMappedOnlyHereAndOnlyOverTheirOwnOrAFreeLetter) {
  BSTR device = KsMakeVaultDevicePath(u"d-Projects,m-SRV1");
  EXPECT_EQ(u"\\Device\\Ksfs\\Vault\\M-SRV1,D-Projects", Take(device));
  EXPECT_EQ(u"not a location", Take(KsNormalizeVaultLocation(u"not a location")));

  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"N:", u"\\Device\\LanmanRedirector\\;N:\\SRV2\\docs"));
  ASSERT_TRUE(DefineDosDeviceW(0, u"E:", Utf8ToWide(root_.path()).c_str()));
  const char16_t* projects = u"d-Projects,m-SRV1";
  const struct Step {
    const char* what;
    enum { kConnect, kDisconnect } op;
    const char16_t* computer;
    WCHAR letter;
    const char16_t* location;
    BOOL force;
    HRESULT expected;
    const char16_t* drive;
    std::vector<std::u16string> targets;
  } steps[] = {
      {"no location", Step::kConnect, nullptr, u'v', nullptr, FALSE, E_INVALIDARG, u"V:", {}},
      {"another computer", Step::kConnect, u"SRV2", u'v', projects, FALSE, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
       u"V:", {}},
      {"a free letter in lower case", Step::kConnect, u"srv1", u'v', projects, FALSE, S_OK, u"V:",
       {u"\\Device\\Ksfs\\Vault\\M-SRV1,D-Projects"}},
      {"the same vault again", Step::kConnect, nullptr, u'V', u"M-SRV1,D-Projects", FALSE, S_OK, u"V:",
       {u"\\Device\\Ksfs\\Vault\\M-SRV1,D-Projects"}},
      {"a letter in use", Step::kConnect, nullptr, u'E', projects, FALSE, E_ACCESSDENIED, u"E:",
       {Utf8ToWide(root_.path())}},
      {"another vault's drive", Step::kDisconnect, nullptr, u'v', u"D-Other", FALSE, E_ACCESSDENIED, u"V:",
       {u"\\Device\\Ksfs\\Vault\\M-SRV1,D-Projects"}},
      {"disconnect elsewhere", Step::kDisconnect, u"\\\\SRV2", u'v', projects, FALSE,
       HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), u"V:", {u"\\Device\\Ksfs\\Vault\\M-SRV1,D-Projects"}},
      {"its own vault", Step::kDisconnect, nullptr, u'v', projects, FALSE, S_OK, u"V:", {}},
      {"a letter without device", Step::kDisconnect, nullptr, u'v', projects, FALSE,
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"V:", {}},
      {"a network drive unforced", Step::kDisconnect, nullptr, u'N', nullptr, FALSE, E_INVALIDARG, u"N:",
       {u"\\Device\\LanmanRedirector\\;N:\\SRV2\\docs"}},
      {"a network drive forced", Step::kDisconnect, nullptr, u'N', nullptr, TRUE, S_OK, u"N:", {}},
      {"a letter in use forced", Step::kConnect, nullptr, u'e', projects, TRUE, S_OK, u"E:",
       {u"\\Device\\Ksfs\\Vault\\M-SRV1,D-Projects", Utf8ToWide(root_.path())}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const HRESULT hr = s.op == Step::kConnect ? KsConnectVaultDrive(s.computer, s.letter, s.location, s.force)
                                              : KsDisconnectVaultDrive(s.computer, s.letter, s.location, s.force);
    EXPECT_EQ(s.expected, hr);
    EXPECT_EQ(s.targets, Targets(s.drive));
  }
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"N:", u"\\Device\\LanmanRedirector\\;N:\\SRV2\\docs"));
  const struct Kind {
    const char16_t* computer;
    WCHAR letter;
    const char16_t* location;
    int kind;
  } kinds[] = {
      {nullptr, u'e', u"M-SRV1,D-Projects", KS_DRIVE_THIS_VAULT}, {nullptr, u'E', u"m=srv1,d=projects", KS_DRIVE_THIS_VAULT},
      {nullptr, u'E', u"D-Other", KS_DRIVE_OTHER_VAULT},          {nullptr, u'E', nullptr, KS_DRIVE_OTHER_VAULT},
      {u"SRV2", u'E', u"M-SRV1,D-Projects", KS_DRIVE_NONE},       {nullptr, u'Q', nullptr, KS_DRIVE_NONE},
      {nullptr, u'n', nullptr, KS_DRIVE_REMOTE},                  {nullptr, u'C', nullptr, KS_DRIVE_OTHER},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::string(1, static_cast<char>(k.letter)) + (k.location ? WideToUtf8(k.location) : ""));
    EXPECT_EQ(k.kind, KsGetDriveKind(k.computer, k.letter, k.location));
  }
}

TEST_F(FileSystemServiceTest, DriveConnectionsAreOneTextPerUpperCaseDriveName) {
  HKEY key = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsOpenDriveConnectionsKey(nullptr, TRUE, &key));
  ASSERT_EQ(S_OK, KsOpenDriveConnectionsKey(nullptr, FALSE, &key));
  ASSERT_EQ(S_OK, KsWriteDriveConnection(key, u'v', u"M-SRV1,D-Projects"));
  BSTR location = nullptr;
  ASSERT_EQ(S_OK, KsReadDriveConnection(key, u'V', &location));
  EXPECT_EQ(u"M-SRV1,D-Projects", Take(location));
  const DWORD number = 1;
  const struct Case {
    const char* what;
    DWORD type;
    const void* data;
    DWORD size;
  } damaged[] = {
      {"another type", REG_DWORD, &number, 4},
      {"an odd size", REG_SZ, u"ab", 3},
      {"no character", REG_SZ, u"", 0},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"W:", 0, c.type, static_cast<const BYTE*>(c.data), c.size));
    EXPECT_EQ(E_UNEXPECTED, KsReadDriveConnection(key, u'w', &location));
    EXPECT_EQ(nullptr, location);
  }
  ASSERT_EQ(S_OK, KsDeleteDriveConnection(key, u'v'));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsReadDriveConnection(key, u'V', &location));
  RegCloseKey(key);
}

TEST_F(FileSystemServiceTest, ShareRecordsStoreOnlyWhatFollowsAndReadBack) {
  PSECURITY_DESCRIPTOR made = nullptr;
  ULONG madeSize = 0;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;0x1200A9;;;WD)", SDDL_REVISION_1, &made,
                                                                   &madeSize));
  const std::vector<BYTE> sd(static_cast<BYTE*>(made), static_cast<BYTE*>(made) + madeSize);
  LocalFree(made);
  std::vector<BYTE> limit5 = {5, 0, 0, 0};
  std::vector<BYTE> noLimit = {0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<BYTE> noLimitAndSd = noLimit;
  noLimitAndSd.insert(noLimitAndSd.end(), sd.begin(), sd.end());
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsOpenSharesKey(nullptr, FALSE, &key));
  const struct Case {
    const char* what;
    const char16_t* remark;
    LONG limit;
    bool withSd;
    std::vector<BYTE> stored;
  } cases[] = {
      {"only a path", nullptr, -1, false, Record(std::u16string_view(u"V:\\A\0", 5))},
      {"a remark", u"notes", -1, false, Record(std::u16string_view(u"V:\\A\0notes\0", 11))},
      {"no remark, limit 5", nullptr, 5, false, Record(std::u16string_view(u"V:\\A\0\0", 6), limit5)},
      {"a descriptor", nullptr, -1, true, Record(std::u16string_view(u"V:\\A\0\0", 6), noLimitAndSd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KS_SHARE_INFO record{};
    ASSERT_EQ(S_OK, KsCopyShareInfo(&record, u"Docs", 0, c.remark, 0, c.limit, u"V:\\A", nullptr,
                                    c.withSd ? const_cast<BYTE*>(sd.data()) : nullptr));
    ASSERT_EQ(S_OK, KsWriteShareRecord(key, nullptr, &record));
    EXPECT_EQ(c.stored, Bytes(key, u"Docs"));
    KS_SHARE_INFO read{};
    ASSERT_EQ(S_OK, KsReadShareRecord(key, u"Docs", &read));
    EXPECT_EQ(u"Docs", std::u16string(read.netname));
    EXPECT_EQ(u"V:\\A", std::u16string(read.path));
    EXPECT_EQ(c.remark ? std::u16string(c.remark) : u"(null)", read.remark ? std::u16string(read.remark) : u"(null)");
    EXPECT_EQ(c.limit, read.maxUses);
    EXPECT_EQ(c.withSd, read.securityDescriptor != nullptr);
    if (read.securityDescriptor) {
      EXPECT_EQ(0, std::memcmp(sd.data(), read.securityDescriptor, sd.size()));
    }
    KsClearShareInfo(&read);
    KsClearShareInfo(&record);
  }

  std::vector<BYTE> damagedSd = noLimitAndSd;
  damagedSd[4] = 9;  // revision of the descriptor
  const struct Bad {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
    HRESULT expected;
    bool withSd;
  } bad[] = {
      {"no terminator", REG_BINARY, Record(std::u16string_view(u"V:\\Abc", 6)), E_UNEXPECTED, false},
      {"too short", REG_BINARY, Record(std::u16string_view(u"V:\0", 3)), E_UNEXPECTED, false},
      {"a text", REG_SZ, Record(std::u16string_view(u"V:\\A\0", 5)), E_UNEXPECTED, false},
      {"a remark cut short", REG_BINARY, Record(std::u16string_view(u"V:\\A\0rem", 8)), S_OK, false},
      {"a damaged descriptor", REG_BINARY, Record(std::u16string_view(u"V:\\A\0\0", 6), damagedSd), S_OK, false},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"Bad", 0, b.type, b.bytes.data(), static_cast<DWORD>(b.bytes.size())));
    KS_SHARE_INFO read{};
    EXPECT_EQ(b.expected, KsReadShareRecord(key, u"Bad", &read));
    if (b.expected == S_OK) {
      EXPECT_EQ(nullptr, read.remark);
      EXPECT_EQ(nullptr, read.securityDescriptor);
    }
    KsClearShareInfo(&read);
  }
  RegCloseKey(key);
}

TEST_F(FileSystemServiceTest, ARenamedShareLosesItsOldNameOnlyOnceStoredUnderTheNewOne) {
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsOpenSharesKey(nullptr, FALSE, &key));
  KS_SHARE_INFO record{};
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record, u"Old", 0, nullptr, 0, -1, u"V:\\A", nullptr, nullptr));
  ASSERT_EQ(S_OK, KsWriteShareRecord(key, nullptr, &record));
  // Refused rename: the share keeps its old record.
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record, u"New", 0, nullptr, 0, -1, u"", nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, KsWriteShareRecord(key, u"Old", &record));
  EXPECT_FALSE(Bytes(key, u"Old").empty());
  // Case only: the same value, no deletion.
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record, u"OLD", 0, u"r", 0, -1, u"V:\\A", nullptr, nullptr));
  ASSERT_EQ(S_OK, KsWriteShareRecord(key, u"Old", &record));
  EXPECT_FALSE(Bytes(key, u"Old").empty());
  // A record without name keeps the previous one.
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record, nullptr, 0, nullptr, 0, 3, u"V:\\B", nullptr, nullptr));
  ASSERT_EQ(S_OK, KsWriteShareRecord(key, u"Old", &record));
  // A true rename.
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record, u"New", 0, nullptr, 0, -1, u"V:\\C", nullptr, nullptr));
  ASSERT_EQ(S_OK, KsWriteShareRecord(key, u"Old", &record));
  KsClearShareInfo(&record);
  EXPECT_TRUE(Bytes(key, u"Old").empty());
  std::vector<std::u16string> names;
  BSTR name = nullptr;
  for (DWORD i = 0; KsEnumRegistryValueName(key, i, &name) == S_OK; ++i) names.push_back(Take(name));
  EXPECT_EQ(std::vector<std::u16string>{u"New"}, names);
  EXPECT_EQ(S_FALSE, KsEnumRegistryValueName(key, 1, &name));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(S_OK, KsDeleteRegistryValue(key, u"New"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsDeleteRegistryValue(key, u"New"));
  RegCloseKey(key);
}

TEST_F(FileSystemServiceTest, TheSharePathIsTheDefaultTextOfItsKey) {
  BSTR path = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsGetKsfsSharePath(nullptr, &path));
  ASSERT_EQ(S_OK, KsSetKsfsSharePath(nullptr, nullptr));
  ASSERT_EQ(S_OK, KsGetKsfsSharePath(u"", &path));
  EXPECT_EQ(u"", Take(path));
  ASSERT_EQ(S_OK, KsSetKsfsSharePath(u"SRV1", u"V:\\Shares"));
  ASSERT_EQ(S_OK, KsGetKsfsSharePath(nullptr, &path));
  EXPECT_EQ(u"V:\\Shares", Take(path));
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, FALSE, u"OML\\KSFSSharePath", &key));
  const DWORD number = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
  EXPECT_EQ(E_UNEXPECTED, KsGetKsfsSharePath(nullptr, &path));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, nullptr));
  EXPECT_EQ(E_UNEXPECTED, KsGetKsfsSharePath(nullptr, &path));
  RegCloseKey(key);
}

TEST_F(FileSystemServiceTest, ImportFiltersKeepOnePairPerMask) {
  BSTR list = nullptr;
  EXPECT_EQ(S_FALSE, KsReadImportFilters(nullptr, &list));
  EXPECT_EQ(S_FALSE, KsRemoveImportFilter(nullptr, u"*.dwg"));
  EXPECT_EQ(E_INVALIDARG, KsAddImportFilter(nullptr, u"", u"x"));
  EXPECT_EQ(S_FALSE, KsReadImportFilters(nullptr, &list));  // nothing was written
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.dwg", u"Drawings"));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.tmp", u""));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.dwg", u"Plans"));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.DWG", u"Upper"));
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, TRUE, u"File System\\Parameters", &key));
  DWORD type = 0, size = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"NoImportFilters", nullptr, &type, nullptr, &size));
  RegCloseKey(key);
  const std::u16string stored(u"*.tmp\0 \0*.dwg\0Plans\0*.DWG\0Upper\0\0", 33);
  EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
  EXPECT_EQ(stored.size() * 2, size);
  ASSERT_EQ(S_OK, KsReadImportFilters(nullptr, &list));
  EXPECT_EQ(stored + std::u16string(2, u'\0'), Take(list));
  ASSERT_EQ(S_OK, KsRemoveImportFilter(nullptr, u"*.dwg"));
  ASSERT_EQ(S_OK, KsRemoveImportFilter(nullptr, u"*.tmp"));
  ASSERT_EQ(S_OK, KsReadImportFilters(nullptr, &list));
  EXPECT_EQ(std::u16string(u"*.DWG\0Upper\0\0\0\0", 15), Take(list));

  const struct Match {
    const char16_t* mask;
    const char16_t* name;
    bool matches;
  } matches[] = {
      {u"*.DWG", u"plan.dwg", true},   {u"!(*.dwg)", u"plan.dwg", false}, {u"!(*.dwg)", u"plan.pdf", true},
      {u"@(a|b).txt", u"B.TXT", true}, {u"*.dwg", u"plan.dwg.bak", false}, {nullptr, u"plan.dwg", false},
      {u"*", nullptr, false},
  };
  for (const Match& m : matches) {
    SCOPED_TRACE(WideToUtf8(m.mask ? m.mask : u"null") + " " + WideToUtf8(m.name ? m.name : u"null"));
    EXPECT_EQ(m.matches, KsMatchFilterMask(m.mask, m.name) == 0);
  }
}

// The settings of another computer are read and written there through its remote registry; its drives are its
// own business.
TEST(FileSystemServiceRemoteTest, AnotherComputersSettingsAreKeptThere) {
  ASSERT_TRUE(CvRpcLoaded());
  CvTempStateRoot root;
  kstools_test::OtherComputer other(root.path(), "wonder land");
  ASSERT_TRUE(other.ok()) << other.Log();
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"dave", u"wonder land"));
  ASSERT_EQ(S_OK, KsSetKsfsSharePath(u"VaultB", u"V:\\Shares"));
  ASSERT_EQ(S_OK, KsAddImportFilter(u"VaultB", u"*.bak", u"Backups"));
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsOpenSharesKey(u"VaultB", FALSE, &key));
  KS_SHARE_INFO record{};
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record, u"Docs", 0, u"r", 0, 2, u"V:\\Docs", nullptr, nullptr));
  ASSERT_EQ(S_OK, KsWriteShareRecord(key, nullptr, &record));
  KsClearShareInfo(&record);
  ASSERT_EQ(S_OK, KsReadShareRecord(key, u"Docs", &record));
  EXPECT_EQ(2, record.maxUses);
  KsClearShareInfo(&record);
  RegCloseKey(key);

  BSTR text = nullptr;
  ASSERT_EQ(S_OK, KsGetKsfsSharePath(u"VaultB", &text));
  EXPECT_EQ(u"V:\\Shares", Take(text));
  ASSERT_EQ(S_OK, KsReadImportFilters(u"VaultB", &text));
  EXPECT_EQ(std::u16string(u"*.bak\0Backups\0\0\0\0", 17), Take(text));
  EXPECT_EQ(S_FALSE, KsReadImportFilters(nullptr, &text));  // not here
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsOpenSharesKey(nullptr, TRUE, &key));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), KsConnectVaultDrive(u"VaultB", u'V', u"D-Main", TRUE));
}

}  // namespace

// Network shares through the tools: owned share records, adding, reading and deleting shares on this computer under
// any spelling of its name, the refusals (duplicate, missing share, a path outside a local fixed drive, a bad name,
// another computer, a stopped server), the rights of a new share and the share page's rules. Each test on its own
// state root.
#include <KsTools/KsToolsShares.h>

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Directory/Drives.h>
#include <Security/SecurityDescriptor.h>
#include <TestSupport/TestComputer.h>

#include "ServerService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::u16string Text(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

// The descriptor's string form; "(none)" for none.
std::u16string Sddl(void* sd) {
  if (!sd) return u"(none)";
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                            nullptr)) {
    return u"(invalid)";
  }
  std::u16string copy(text);
  LocalFree(text);
  return copy;
}

// This computer is SRV1; its drive D: is a folder of the state root holding "data".
class NetworkSharesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvSetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                   u"ComputerName", "SRV1"));
    std::filesystem::create_directories(root_.path() + "/d/data");
    ASSERT_TRUE(DefineDosDeviceW(0, u"D:", Utf8ToWide(root_.path() + "/d").c_str()));
    ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"V:", u"\\Device\\Ksfs\\Vault\\D-Main"));
  }
  void TearDown() override { KsClearShareInfo(&record_); }

  CvTempStateRoot root_;
  KS_SHARE_INFO record_{nullptr, 0, nullptr, 0, -1, 0, nullptr, nullptr, 0, nullptr};
};

TEST_F(NetworkSharesTest, RecordsOwnTheirCopiesAndAreClearedBeforeNewValues) {
  std::u16string name = u"Docs";
  void* rights = KsCreateDefaultShareSecurity();
  ASSERT_NE(nullptr, rights);
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record_, name.c_str(), 0, u"plans", 0, 5, u"D:\\data", nullptr, rights));
  name[0] = u'X';
  std::free(rights);
  EXPECT_EQ(u"Docs", Text(record_.netname));
  EXPECT_EQ(u"(null)", Text(record_.password));
  EXPECT_EQ(u"D:(A;;0xa0000000;;;WD)(A;;GA;;;BA)", Sddl(record_.securityDescriptor));
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record_, u"Other", 0, nullptr, 0, -1, u"D:\\data", nullptr, nullptr));
  EXPECT_EQ(u"(null)", Text(record_.remark));
  EXPECT_EQ(nullptr, record_.securityDescriptor);
  KsClearShareInfo(&record_);
  EXPECT_EQ(nullptr, record_.netname);
  EXPECT_EQ(-1, record_.maxUses);
}

TEST_F(NetworkSharesTest, SharesAreAddedReadAndDeletedUnderAnySpellingOfThisComputer) {
  void* rights = KsCreateDefaultShareSecurity();
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record_, u"Docs", 0, u"plans", 0, 7, u"D:\\data", nullptr, rights));
  std::free(rights);
  const struct Case {
    const char16_t* server;
  } cases[] = {{nullptr}, {u""}, {u"SRV1"}, {u"\\\\srv1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(Text(c.server)));
    ASSERT_EQ(S_OK, KsNetShareAdd(c.server, &record_));
    EXPECT_EQ(HRESULT_FROM_WIN32(NERR_DuplicateShare), KsNetShareAdd(u"srv1", &record_));
    KS_SHARE_INFO read{};
    ASSERT_EQ(S_OK, KsNetShareGetInfo(c.server, u"DOCS", &read));
    EXPECT_EQ(u"Docs", Text(read.netname));
    EXPECT_EQ(u"plans", Text(read.remark));
    EXPECT_EQ(u"D:\\data", Text(read.path));
    EXPECT_EQ(7, read.maxUses);
    EXPECT_EQ(Sddl(record_.securityDescriptor), Sddl(read.securityDescriptor));
    KsClearShareInfo(&read);
    ASSERT_EQ(S_OK, KsNetShareDel(c.server, &record_));
    EXPECT_EQ(HRESULT_FROM_WIN32(NERR_NetNameNotFound), KsNetShareDel(c.server, &record_));
  }
}

TEST_F(NetworkSharesTest, RefusedSharesAreNotMadeAndAFailedReadLeavesAClearedRecord) {
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record_, u"Taken", 0, nullptr, 0, -1, u"D:\\data", nullptr, nullptr));
  ASSERT_EQ(S_OK, KsNetShareAdd(nullptr, &record_));
  const struct Case {
    const char* what;
    const char16_t* server;
    const char16_t* name;
    std::u16string path;
    HRESULT expected;
  } cases[] = {
      {"a drive without backslash", nullptr, u"A", u"D:data", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
      {"a path of the host", nullptr, u"B", Utf8ToWide(root_.path() + "/d/data"), HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
      {"another computer's folder", nullptr, u"C", u"\\\\SRV2\\c$\\x", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
      {"a vault drive", nullptr, u"D", u"V:\\", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
      {"an undefined drive", nullptr, u"E", u"Q:\\data", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
      {"a missing folder", nullptr, u"F", u"D:\\missing", HRESULT_FROM_WIN32(2116)},  // NERR_UnknownDevDir,
      {"a bad name", nullptr, u"a;b", u"D:\\data", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
      {"a duplicate", nullptr, u"taken", u"D:\\data", HRESULT_FROM_WIN32(NERR_DuplicateShare)},
      {"another computer", u"SRV2", u"G", u"D:\\data", HRESULT_FROM_WIN32(ERROR_BAD_NETPATH)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KS_SHARE_INFO share{};
    ASSERT_EQ(S_OK, KsCopyShareInfo(&share, c.name, 0, nullptr, 0, -1, c.path.c_str(), nullptr, nullptr));
    EXPECT_EQ(c.expected, KsNetShareAdd(c.server, &share));
    KsClearShareInfo(&share);
  }
  KS_SHARE_INFO read{};
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F", u"G"}) {
    SCOPED_TRACE(WideToUtf8(name));
    ASSERT_EQ(S_OK, KsCopyShareInfo(&read, u"stale", 0, u"stale", 0, 3, u"D:\\", nullptr, nullptr));
    EXPECT_EQ(HRESULT_FROM_WIN32(NERR_NetNameNotFound), KsNetShareGetInfo(nullptr, name, &read));
    EXPECT_EQ(nullptr, read.netname);
    EXPECT_EQ(nullptr, read.path);
    EXPECT_EQ(-1, read.maxUses);
  }
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_NETPATH), KsNetShareGetInfo(u"\\\\SRV2", u"Taken", &read));
}

// While the server is stopped every share operation fails with its code as an HRESULT, a read leaves a cleared
// record, and nothing is added or removed.
TEST_F(NetworkSharesTest, AStoppedServerFailsEveryOperationAndChangesNothing) {
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record_, u"Docs", 0, u"plans", 0, 7, u"D:\\data", nullptr, nullptr));
  ASSERT_EQ(S_OK, KsNetShareAdd(nullptr, &record_));
  ASSERT_TRUE(SetServer(false));
  constexpr HRESULT kNotStarted = static_cast<HRESULT>(0x80070842);
  KS_SHARE_INFO added{};
  ASSERT_EQ(S_OK, KsCopyShareInfo(&added, u"New", 0, nullptr, 0, -1, u"D:\\data", nullptr, nullptr));
  KS_SHARE_INFO read{};
  for (const char16_t* server : {static_cast<const char16_t*>(nullptr), u"\\\\SRV1"}) {
    SCOPED_TRACE(WideToUtf8(Text(server)));
    EXPECT_EQ(kNotStarted, KsNetShareAdd(server, &added));
    EXPECT_EQ(kNotStarted, KsNetShareDel(server, &record_));
    ASSERT_EQ(S_OK, KsCopyShareInfo(&read, u"stale", 0, u"stale", 0, 3, u"D:\\", nullptr, nullptr));
    EXPECT_EQ(kNotStarted, KsNetShareGetInfo(server, u"Docs", &read));
    EXPECT_EQ(nullptr, read.netname);
    EXPECT_EQ(nullptr, read.path);
    EXPECT_EQ(-1, read.maxUses);
  }
  ASSERT_TRUE(SetServer(true));
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_NetNameNotFound), KsNetShareGetInfo(nullptr, u"New", &read));
  ASSERT_EQ(S_OK, KsNetShareGetInfo(nullptr, u"Docs", &read));
  EXPECT_EQ(u"plans", Text(read.remark));
  KsClearShareInfo(&read);
  KsClearShareInfo(&added);
}

// A new share may be read by everyone but changed only by administrators.
TEST_F(NetworkSharesTest, NewSharesLetEveryoneReadAndAdministratorsControl) {
  void* rights = KsCreateDefaultShareSecurity();
  ASSERT_NE(nullptr, rights);
  EXPECT_EQ(u"D:(A;;0xa0000000;;;WD)(A;;GA;;;BA)", Sddl(rights));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(rights, &control, &revision));
  EXPECT_TRUE(control & SE_SELF_RELATIVE);

  // An absolute descriptor is copied self-relative; a damaged one is not copied.
  SECURITY_DESCRIPTOR absolute{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(rights, &present, &dacl, &defaulted));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, dacl, FALSE));
  void* copy = KsCopySecurityDescriptor(&absolute);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(Sddl(rights), Sddl(copy));
  ASSERT_TRUE(GetSecurityDescriptorControl(copy, &control, &revision));
  EXPECT_TRUE(control & SE_SELF_RELATIVE);
  std::vector<BYTE> damaged(static_cast<BYTE*>(copy), static_cast<BYTE*>(copy) + GetSecurityDescriptorLength(copy));
  damaged[0] = 9;
  EXPECT_EQ(nullptr, KsCopySecurityDescriptor(damaged.data()));
  KS_SHARE_INFO record{};
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_SECURITY_DESCR),
            KsCopyShareInfo(&record, u"Docs", 0, nullptr, 0, 1, u"D:\\data", nullptr, damaged.data()));
  EXPECT_EQ(nullptr, record.netname);
  EXPECT_EQ(-1, record.maxUses);
  std::free(copy);

  // Without a permission editor the rights stay as they were.
  void* edited = rights;
  EXPECT_FALSE(KsEditShareSecurity(nullptr, nullptr, u"Docs", &edited));
  EXPECT_EQ(rights, edited);
  std::free(rights);
}

struct CallbackLog {
  int calls = 0;
  std::u16string seenName;
  BOOL answer = TRUE;
};

BOOL Validate(HWND, UINT code, WPARAM, LPCWSTR shareName, KS_SHARE_INFO* record, void* userData) {
  auto* log = static_cast<CallbackLog*>(userData);
  ++log->calls;
  log->seenName = code == 0 && record && record->netname ? record->netname : u"?";
  EXPECT_EQ(std::u16string(shareName), log->seenName);
  return log->answer;
}

TEST_F(NetworkSharesTest, ThePageAcceptsADrivePathAndANameItsOwnerAgreesTo) {
  ASSERT_EQ(S_OK, KsCopyShareInfo(&record_, u"Old", 0, u"r", 0, -1, u"D:\\data", nullptr, nullptr));
  const struct Case {
    const char* what;
    const char16_t* path;
    const char16_t* name;
    BOOL ownerAgrees;
    int invalid;
    int calls;
  } cases[] = {
      {"valid", u"d:\\data", u"New", TRUE, 0, 1},
      {"drive without backslash", u"C:", u"New", TRUE, KS_SHARE_PAGE_PATH, 0},
      {"no drive letter", u"1:\\data", u"New", TRUE, KS_SHARE_PAGE_PATH, 0},
      {"a host path", u"/srv/data", u"New", TRUE, KS_SHARE_PAGE_PATH, 0},
      {"no path", nullptr, u"New", TRUE, KS_SHARE_PAGE_PATH, 0},
      {"empty name", u"D:\\data", u"", TRUE, KS_SHARE_PAGE_NAME, 0},
      {"leading blank", u"D:\\data", u" New", TRUE, KS_SHARE_PAGE_NAME, 0},
      {"owner refuses", u"D:\\data", u"New", FALSE, KS_SHARE_PAGE_NAME, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackLog log;
    log.answer = c.ownerAgrees;
    EXPECT_EQ(c.invalid, KsValidateSharePage(c.path, c.name, &record_, &Validate, &log));
    EXPECT_EQ(c.calls, log.calls);
    if (c.calls) {
      EXPECT_EQ(u"New", log.seenName);
    }
  }
  EXPECT_EQ(u"Old", Text(record_.netname));  // the owner saw a copy
}

}  // namespace

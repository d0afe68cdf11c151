// Token handles duplicated into another process (OpenProcess with PROCESS_DUP_HANDLE, then DuplicateHandle): the
// helper process queries and closes them as its own.
#include "SecurityCalls.h"
#include "SecurityTestRoot.h"
#include "TokenRecord.h"

#include <Security/Security.h>
#include <Sync/Sync.h>
#include <TestSupport/HelperProcess.h>

#include <string>
#include <sys/stat.h>

namespace {

class TokenTransferTest : public sectest::SecurityRoot {
 protected:
  void SetUp() override {
    SecurityRoot::SetUp();
    ASSERT_TRUE(helper_.Started());
    ASSERT_EQ(helper_.ReadLine(), "ready");
    process_ = OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(helper_.Pid()));
    ASSERT_NE(process_, nullptr) << GetLastError();
  }
  void TearDown() override {
    CloseHandle(process_);
    CloseHandle(token_);
  }

  // bob's token duplicated into the helper; its value there.
  uintptr_t SendBobsToken() {
    EXPECT_TRUE(CvCreateTokenForUid(sectest::Bob(), LOGON32_LOGON_NETWORK, &token_)) << GetLastError();
    HANDLE remote = nullptr;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), token_, process_, &remote, 0, FALSE, DUPLICATE_SAME_ACCESS))
        << GetLastError();
    return reinterpret_cast<uintptr_t>(remote);
  }
  std::string Ask(const std::string& command, uintptr_t value) {
    helper_.WriteLine(command + " " + std::to_string(value));
    return helper_.ReadLine();
  }
  std::string RecordPath(uintptr_t value) const {
    return root_.path() + "/run/handles/" + std::to_string(helper_.Pid()) + "/" + std::to_string(value);
  }

  CvHelperProcess helper_{CV_SECURITY_TEST_HELPER, {"serve"}};
  HANDLE process_ = nullptr;
  HANDLE token_ = nullptr;
};

TEST_F(TokenTransferTest, TheTargetUsesTheTokenAsItsOwnUntilItClosesIt) {
  const uintptr_t value = SendBobsToken();
  ASSERT_NE(value, 0u);
  struct stat info {};
  ASSERT_EQ(stat(RecordPath(value).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_uid, geteuid());

  EXPECT_EQ(Ask("user", value), sectest::Ids("S-1-22-1-{1}"));
  EXPECT_EQ(Ask("user", value | 1), sectest::Ids("S-1-22-1-{1}")) << "tag bits name the same handle";
  EXPECT_EQ(Ask("close", value), "ok");
  EXPECT_NE(stat(RecordPath(value).c_str(), &info), 0) << "the record goes with the handle";
  EXPECT_EQ(Ask("user", value), "error 6");
  // The value is the helper's: here it names nothing.
  HANDLE here = reinterpret_cast<HANDLE>(value);
  DWORD size = 0;
  EXPECT_FALSE(GetTokenInformation(here, TokenType, nullptr, 0, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(TokenTransferTest, ARecordOthersCouldHaveWrittenIsNotTakenOver) {
  const uintptr_t value = SendBobsToken();
  ASSERT_EQ(chmod(RecordPath(value).c_str(), 0644), 0);
  EXPECT_EQ(Ask("user", value), "error 6");
  EXPECT_EQ(Ask("user", value + 4), "error 6") << "a value never sent";
}

TEST_F(TokenTransferTest, WhatCannotBeDuplicatedIntoAnotherProcess) {
  ASSERT_TRUE(CvCreateTokenForUid(sectest::Bob(), LOGON32_LOGON_NETWORK, &token_));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE queryOnly = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(helper_.Pid()));
  ASSERT_NE(queryOnly, nullptr);
  struct Case {
    const char* what;
    HANDLE source;
    HANDLE target;
    DWORD error;
  } cases[] = {
      {"an event", event, process_, ERROR_NOT_SUPPORTED},
      {"a closed handle", reinterpret_cast<HANDLE>(0x7FC), process_, ERROR_INVALID_HANDLE},
      {"no PROCESS_DUP_HANDLE on the target", token_, queryOnly, ERROR_ACCESS_DENIED},
      {"a target that is no process handle", token_, event, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE remote = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), c.source, c.target, &remote, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(remote, nullptr);
  }
  CloseHandle(queryOnly);
  CloseHandle(event);
}

TEST_F(TokenTransferTest, AProcessThatIsGoneCannotBeOpened) {
  const DWORD pid = static_cast<DWORD>(helper_.Pid());
  helper_.Kill();
  helper_.Wait();
  EXPECT_EQ(OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

namespace {

// The record the target reads back: every cut or damaged length gives no token, never a read past the bytes.
TEST_F(TokenTransferTest, ATruncatedOrStretchedRecordGivesNoToken) {
  ASSERT_TRUE(CvCreateTokenForUid(sectest::Alice(), LOGON32_LOGON_BATCH, &token_));
  auto token = cvsec::ReferenceToken(token_, TOKEN_QUERY);
  ASSERT_NE(token, nullptr);
  const std::string record = cvsec::EncodeToken(*token);
  const auto decoded = cvsec::DecodeToken(record);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(cvsec::EncodeToken(*decoded), record);
  for (size_t cut = 0; cut < record.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(cvsec::DecodeToken(record.substr(0, cut)), nullptr);
  }
  EXPECT_EQ(cvsec::DecodeToken(record + '\0'), nullptr);
  std::string stretched = record;
  stretched[8] = '\x7F';  // the user SID's length
  EXPECT_EQ(cvsec::DecodeToken(stretched), nullptr);
}

}  // namespace

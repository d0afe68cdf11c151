// Which key files data protection trusts, who may make them, and that a key once issued is never made again.
#include "ProtectionKey.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Security/DataProtection.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;

class KeyFilesTest : public ::testing::Test {
 protected:
  // The blob, or empty with *error set.
  std::vector<BYTE> Protect(DWORD flags, DWORD* error = nullptr) {
    std::string clear = "secret";
    DATA_BLOB in{static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(clear.data())}, out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, flags, &out)) {
      if (error) *error = GetLastError();
      return {};
    }
    std::vector<BYTE> blob(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return blob;
  }

  // ERROR_SUCCESS when the blob opens to "secret", else the last error.
  DWORD Unprotect(std::vector<BYTE> blob) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()}, out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return GetLastError();
    const std::string clear(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return clear == "secret" ? ERROR_SUCCESS : ERROR_INVALID_DATA;
  }

  std::string KeyPath(bool machine) {
    std::string path;
    EXPECT_EQ(ERROR_SUCCESS, cvsec::ProtectionKey::PathFor(machine, &path));
    return path;
  }

  CvTempStateRoot root_;
};

}  // namespace

TEST_F(KeyFilesTest, KeysOfTheWrongOwnerOrOpenToOthersAreRefused) {
  struct Case {
    const char* name;
    DWORD flags;
    bool nobodyOwns;
    mode_t mode;
    DWORD expected;
  } cases[] = {
      {"machine key as made", CRYPTPROTECT_LOCAL_MACHINE, false, 0600, ERROR_SUCCESS},
      {"machine key read-only", CRYPTPROTECT_LOCAL_MACHINE, false, 0400, ERROR_SUCCESS},
      {"machine key others read", CRYPTPROTECT_LOCAL_MACHINE, false, 0604, ERROR_ACCESS_DENIED},
      {"machine key group reads", CRYPTPROTECT_LOCAL_MACHINE, false, 0640, ERROR_ACCESS_DENIED},
      {"machine key others write", CRYPTPROTECT_LOCAL_MACHINE, false, 0602, ERROR_ACCESS_DENIED},
      {"machine key group writes", CRYPTPROTECT_LOCAL_MACHINE, false, 0620, ERROR_ACCESS_DENIED},
      {"machine key of a user", CRYPTPROTECT_LOCAL_MACHINE, true, 0600, ERROR_ACCESS_DENIED},
      {"user key others read", 0, false, 0644, ERROR_ACCESS_DENIED},
      {"user key of another user", 0, true, 0600, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.nobodyOwns && geteuid() != 0) continue;  // only root can give a file away
    CvTempStateRoot root;
    const std::vector<BYTE> blob = Protect(c.flags);
    ASSERT_FALSE(blob.empty());
    const std::string path = KeyPath(c.flags == CRYPTPROTECT_LOCAL_MACHINE);
    ASSERT_EQ(0, chmod(path.c_str(), c.mode));
    if (c.nobodyOwns) {
      ASSERT_EQ(0, chown(path.c_str(), kNobody, kNobody));
    }
    EXPECT_EQ(c.expected, Unprotect(blob));
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(c.expected == ERROR_SUCCESS, !Protect(c.flags, &error).empty());
    EXPECT_EQ(c.expected, error);
  }
}

TEST_F(KeyFilesTest, ALinkInTheKeysPlaceIsRefused) {
  const std::vector<BYTE> blob = Protect(CRYPTPROTECT_LOCAL_MACHINE);
  const std::string path = KeyPath(true);
  std::filesystem::rename(path, path + ".real");
  std::filesystem::create_symlink(path + ".real", path);
  EXPECT_EQ(ERROR_ACCESS_DENIED, Unprotect(blob));
}

TEST_F(KeyFilesTest, OnlyRootMakesTheMachineKey) {
  if (geteuid() == 0) {
    // Another user, in a root every user may write.
    for (const char* folder : {"", "/keys", "/keys/users"}) {
      std::filesystem::create_directories(root_.path() + folder);
      ASSERT_EQ(0, chmod((root_.path() + folder).c_str(), 01777));
    }
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
      DWORD error = ERROR_SUCCESS;
      const bool made = !Protect(CRYPTPROTECT_LOCAL_MACHINE, &error).empty();
      const bool userKeyMade = !Protect(0).empty();  // the user's own key is still theirs to make
      _exit(made ? 124 : !userKeyMade ? 123 : static_cast<int>(error));
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ERROR_ACCESS_DENIED, static_cast<DWORD>(WEXITSTATUS(status)));
  } else {
    DWORD error = ERROR_SUCCESS;
    EXPECT_TRUE(Protect(CRYPTPROTECT_LOCAL_MACHINE, &error).empty());
    EXPECT_EQ(ERROR_ACCESS_DENIED, error);
  }
  EXPECT_FALSE(std::filesystem::exists(KeyPath(true)));
}

TEST_F(KeyFilesTest, AKeyThatExistedIsNeverMadeAgain) {
  for (DWORD flags : {DWORD{CRYPTPROTECT_LOCAL_MACHINE}, DWORD{0}}) {
    SCOPED_TRACE(flags);
    const std::vector<BYTE> blob = Protect(flags);
    ASSERT_FALSE(blob.empty());
    const std::string path = KeyPath(flags == CRYPTPROTECT_LOCAL_MACHINE);
    ASSERT_TRUE(std::filesystem::remove(path));

    testing::internal::CaptureStderr();
    DWORD error = ERROR_SUCCESS;
    EXPECT_TRUE(Protect(flags, &error).empty());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Unprotect(blob));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find(path)) << said;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

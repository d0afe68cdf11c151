// The hive files themselves: who may read them, and what an emptied file means.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string UserSid() { return geteuid() == 0 ? "S-1-5-18" : "S-1-22-1-" + std::to_string(geteuid()); }

}  // namespace

// A user's hive and its side files are that user's alone; the machine hive is readable by everyone.
TEST(HiveFiles, ModesOfNewHives) {
  CvTempStateRoot root;
  for (HKEY predefined : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(predefined, u"Software\\ModeCheck", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegCloseKey(key);
  }
  struct Case {
    std::string file;
    mode_t mode;
  } cases[] = {
      {"users/" + UserSid() + ".db", 0600},
      {"users/" + UserSid() + ".db-wal", 0600},
      {"users/" + UserSid() + ".db-shm", 0600},
      {"machine.db", 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    struct stat st {};
    ASSERT_EQ(0, stat((root.path() + "/registry/" + c.file).c_str(), &st));
    EXPECT_EQ(c.mode, st.st_mode & 0777);
  }
}

// An emptied hive file is refused (never silently replaced by a new empty hive) and left as it is.
TEST(HiveFiles, ZeroByteHiveIsRefused) {
  struct Case {
    HKEY predefined;
    std::string file;
  } cases[] = {
      {HKEY_LOCAL_MACHINE, "machine.db"},
      {HKEY_CURRENT_USER, "users/" + UserSid() + ".db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CvTempStateRoot root;
    std::string path = root.path() + "/registry/" + c.file;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path).close();
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegCreateKeyExW(c.predefined, u"Software\\x", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                      nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegOpenKeyExW(c.predefined, u"Software", 0, KEY_READ, &key));
    EXPECT_EQ(0u, std::filesystem::file_size(path));
  }
}

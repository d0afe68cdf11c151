// The numbered names of the incremental recovery logs: where the number goes, which number comes next (never one
// whose log is still there), and which old logs are deleted.
#include <ConsoleTools/RecoveryLogNames.h>

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class RecoveryLogNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("recovery-names-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  void Make(const std::string& name, int daysOld = 0) {
    std::ofstream(folder_ / name) << name;
    fs::last_write_time(folder_ / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * daysOld));
  }
  std::u16string Log(const std::string& name) const { return Utf8ToWide((folder_ / name).string()); }
  int Next(const std::string& name) const {
    int number = -1;
    EXPECT_EQ(S_OK, RecoveryLogNames(Log(name)).NextNumber(&number));
    return number;
  }
  fs::path folder_;
};

TEST_F(RecoveryLogNamesTest, TheNumberGoesBetweenBaseAndExtension) {
  const struct {
    const char16_t* log;
    int number;
    const char16_t* numbered;
  } cases[] = {
      {u"D:\\Logs\\vault.bat", 0, u"D:\\Logs\\vault0000.bat"}, {u"D:\\Logs\\vault.bat", 1, u"D:\\Logs\\vault0001.bat"},
      {u"/srv/logs/vault", 12, u"/srv/logs/vault0012"},        {u"/srv/logs.d/vault", 7, u"/srv/logs.d/vault0007"},
      {u"C:vault.log.bat", 10000, u"C:vault.log0000.bat"},     {u"vault.bat", 9999, u"vault9999.bat"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(c.numbered), RecoveryLogNames(c.log).Numbered(c.number)) << WideToUtf8(c.log);
  }
}

TEST_F(RecoveryLogNamesTest, TheNextNumberFollowsTheHighestAndNeverOverwritesALog) {
  EXPECT_EQ(0, Next("vault.bat"));
  Make("vault0000.bat");
  EXPECT_EQ(1, Next("vault.bat"));
  Make("vault0007.bat");
  Make("vault0012.bat");
  Make("vault12.bat");                              // another length: not a numbered log
  Make("vault00x9.bat");                            // not four digits
  Make("other0100.bat");                            // another base
  fs::create_directory(folder_ / "vault0500.bat");  // a folder
  EXPECT_EQ(13, Next("vault.bat"));
  // After 9999 the smallest number whose log is gone; none free: no name at all.
  fs::remove(folder_ / "vault0500.bat");
  Make("vault9999.bat");
  EXPECT_EQ(1, Next("vault.bat"));
  for (int n = 0; n < RecoveryLogNames::kNumbers; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "vault%04d.bat", n);
    if (!fs::exists(folder_ / name)) std::ofstream(folder_ / name) << "x";
  }
  int number = -1;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), RecoveryLogNames(Log("vault.bat")).NextNumber(&number));
}

TEST_F(RecoveryLogNamesTest, OnlyNumberedLogsOlderThanTheDaysAreDeleted) {
  Make("vault0001.bat", 8);
  Make("vault0002.bat", 6);
  Make("vault01.bat", 30);
  Make("vaultabcd.bat", 30);
  Make("vault.bat", 30);
  const RecoveryLogNames names(Log("vault.bat"));
  EXPECT_EQ(0, names.DeleteOlderThan(0, std::time(nullptr)));
  EXPECT_EQ(1, names.DeleteOlderThan(7, std::time(nullptr)));
  EXPECT_FALSE(fs::exists(folder_ / "vault0001.bat"));
  for (const char* kept : {"vault0002.bat", "vault01.bat", "vaultabcd.bat", "vault.bat"}) {
    EXPECT_TRUE(fs::exists(folder_ / kept)) << kept;
  }
}

}  // namespace

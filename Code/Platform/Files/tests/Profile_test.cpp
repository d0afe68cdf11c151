// INI profile calls: reading rules, edits that keep other lines, encodings, lists and their cuts, two writers.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Files/Profile.h>
#include <TestSupport/TestAccountIds.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::u16string W(const std::string& text) { return Utf8ToWide(text); }

// A zero-separated list as one string with "|" between items.
std::string ListText(const char16_t* buffer, DWORD length) {
  std::string text;
  for (DWORD i = 0; i < length; ++i) text += buffer[i] ? static_cast<char>(buffer[i]) : '|';
  return text;
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = root_.path() + "/test.ini";
    file_ = W(path_);
  }
  void Store(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Stored() {
    std::stringstream text;
    text << std::ifstream(path_, std::ios::binary).rdbuf();
    return text.str();
  }
  std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* fallback = u"none") {
    char16_t buffer[256];
    DWORD length = GetPrivateProfileStringW(section, key, fallback, buffer, 256, file_.c_str());
    return std::u16string(buffer, length);
  }

  CvTempStateRoot root_;
  std::string path_;
  std::u16string file_;
};

TEST_F(ProfileTest, ReadingRules) {
  Store("; leading comment\r\n"
        "[Paths]\r\n"
        "  Data = /srv/data  \r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "data=second\r\n"
        "; Data=commented\r\n"
        "/srv/import\r\n"
        "Empty=\r\n"
        "[paths]\r\n"
        "Late=ignored\r\n"
        "[ Other ]\r\n"
        "k=v\r\n");
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* fallback;
    std::u16string expected;
  } cases[] = {
      {u"Paths", u"Data", u"", u"/srv/data"},          // blanks around keys and values go
      {u"PATHS", u"DATA", u"", u"/srv/data"},          // names ignore case, the first occurrence counts
      {u"Paths", u"Quoted", u"", u"  spaced  "},       // one pair of quotes goes, what is inside stays
      {u"Paths", u"Single", u"", u"x"},
      {u"Paths", u"Half", u"", u"\"open"},
      {u"Paths", u"/srv/import", u"d", u""},           // a line without "=" is a key with an empty value
      {u"Paths", u"Empty", u"d", u""},
      {u"Paths", u"Late", u"d", u"d"},                 // only the first section of a name is read
      {u"Other", u"k", u"", u"v"},
      {u"Paths", u"Missing", u"fallback  ", u"fallback"},  // the default loses trailing blanks
      {u"Nowhere", u"k", nullptr, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.key));
    EXPECT_EQ(Get(c.section, c.key, c.fallback), c.expected);
  }
  char16_t buffer[64];
  DWORD length = GetPrivateProfileStringW(u"Paths", nullptr, u"", buffer, 64, file_.c_str());
  EXPECT_EQ(ListText(buffer, length + 1), "Data|Quoted|Single|Half|/srv/import|Empty||");
  length = GetPrivateProfileSectionNamesW(buffer, 64, file_.c_str());
  EXPECT_EQ(ListText(buffer, length + 1), "Paths|Other||");
  length = GetPrivateProfileSectionW(u"other", buffer, 64, file_.c_str());
  EXPECT_EQ(ListText(buffer, length + 1), "k=v||");
  EXPECT_EQ(GetPrivateProfileStringW(u"X", u"y", u"z", buffer, 64, u"/no/such/file.ini"), 1u);
}

TEST_F(ProfileTest, BuffersTooSmallAreCut) {
  Store("[Alpha]\nkey=abcdef\n[Beta]\n");
  char16_t buffer[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"Alpha", u"key", u"", buffer, 4, file_.c_str()), 3u);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 5, file_.c_str()), 3u);
  EXPECT_EQ(ListText(buffer, 5), "Alp||");
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 12, file_.c_str()), 11u);
  EXPECT_EQ(ListText(buffer, 12), "Alpha|Beta||");
}

TEST_F(ProfileTest, NumbersAndDefaults) {
  Store("[N]\na=42\nb=0x1F\nc=-3\nd=abc\ne=7 apples\n");
  struct Case {
    const char16_t* key;
    UINT expected;
  } cases[] = {{u"a", 42}, {u"b", 31}, {u"c", static_cast<UINT>(-3)}, {u"d", 0}, {u"e", 7}, {u"missing", 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.key));
    EXPECT_EQ(GetPrivateProfileIntW(u"N", c.key, 99, file_.c_str()), c.expected);
  }
}

TEST_F(ProfileTest, WritesKeepOtherLinesAsTheyWere) {
  Store("; settings\r\n[Main]\r\n  Keep = 1 ; not a comment\r\nOld=x\r\n\r\n[Gone]\r\nz=1\r\n\r\n[Last]\r\ny=2\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"main", u"New", u"\"quoted\"", file_.c_str()));  // after Old
  ASSERT_TRUE(WritePrivateProfileStringW(u"Main", u"old", u"changed", file_.c_str()));      // in place
  ASSERT_TRUE(WritePrivateProfileStringW(u"Gone", nullptr, nullptr, file_.c_str()));        // the section
  ASSERT_TRUE(WritePrivateProfileStringW(u"Last", u"y", nullptr, file_.c_str()));           // one key
  ASSERT_TRUE(WritePrivateProfileStringW(u"Added", u"k", u"v", file_.c_str()));             // at the end
  ASSERT_TRUE(WritePrivateProfileStringW(u"Main", u"missing", nullptr, file_.c_str()));     // nothing to do
  EXPECT_EQ(Stored(),
            "; settings\r\n[Main]\r\n  Keep = 1 ; not a comment\r\nold=changed\r\nNew=\"quoted\"\r\n\r\n"
            "[Last]\r\n[Added]\r\nk=v\r\n");
  EXPECT_EQ(Get(u"Main", u"New"), u"quoted");
  EXPECT_EQ(Get(u"Main", u"Keep"), u"1 ; not a comment");
  EXPECT_EQ(Get(u"Gone", u"z"), u"none");
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", file_.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProfileTest, NewFilesAreUtf8WithCrLf) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"name", u"Jörg", file_.c_str()));
  EXPECT_EQ(Stored(), "[S]\r\nname=J\xC3\xB6rg\r\n");
  // A bare name lies in the system folder of the state root.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"Bare.ini"));
  struct stat st{};
  EXPECT_EQ(stat((root_.path() + "/windows/Bare.ini").c_str(), &st), 0);
  EXPECT_EQ(Get(u"S", u"k"), u"none");  // path_ is another file
  char16_t buffer[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buffer, 8, u"Bare.ini"), 1u);
}

// A new file gets what the umask leaves of 0666 (a template written by a root process is not open to every
// account), a file that exists keeps its permissions, and no lock file is left beside either.
TEST_F(ProfileTest, NewFilesHonourTheUmaskAndNoLockFileStays) {
  const mode_t saved = umask(077);
  const BOOL written = WritePrivateProfileStringW(u"S", u"k", u"v", file_.c_str());
  umask(saved);
  ASSERT_TRUE(written);
  struct stat st{};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"w", file_.c_str()));
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_NE(stat((path_ + ".lock").c_str(), &st), 0);
}

// A write keeps the file's owner, group and permissions, whoever writes it: a user's 0600 file written by root stays
// the user's to read, and an account that may write another's file but not its folder still writes it (in place).
TEST_F(ProfileTest, AWriteKeepsTheFilesOwnerAndAWritableFileInAClosedFolderIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "files of two accounts need root";
  const uid_t user = CvTestAccountId(0);
  const std::string folder = root_.path() + "/shared";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  ASSERT_EQ(0, chmod(root_.path().c_str(), 0755));
  const std::string path = folder + "/team.ini";
  const std::u16string file = W(path);
  // Runs write as root (as_user false) or as the user; whether it succeeded.
  const auto written = [&](bool as_user, const char16_t* value) {
    if (!as_user) return WritePrivateProfileStringW(u"S", u"k", value, file.c_str()) != FALSE;
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(3);
      _exit(WritePrivateProfileStringW(u"S", u"k", value, file.c_str()) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  const auto read = [&](const char16_t* key) {
    char16_t buffer[16];
    return std::u16string(buffer, GetPrivateProfileStringW(u"S", key, u"", buffer, 16, file.c_str()));
  };
  const struct {
    const char* what;
    uid_t owner;
    mode_t mode;
    bool as_user;
  } cases[] = {
      {"root writes the user's private file", user, 0600, false},
      {"the user writes root's file it may write, in a folder it may not", 0, 0646, true},
      {"the user writes its own file in a folder it may not", user, 0640, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << "[S]\nk=old\nother=kept\n";
    ASSERT_EQ(0, chown(path.c_str(), c.owner, c.owner));
    ASSERT_EQ(0, chmod(path.c_str(), c.mode));
    EXPECT_TRUE(written(c.as_user, u"new"));
    struct stat st{};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(c.owner, st.st_uid);
    EXPECT_EQ(c.owner, st.st_gid);
    EXPECT_EQ(c.mode, st.st_mode & 07777);
    EXPECT_EQ(u"new", read(u"k"));
    EXPECT_EQ(u"kept", read(u"other"));
    ASSERT_EQ(0, unlink(path.c_str()));
  }
  // Where the user may not write the file either, nothing changes.
  std::ofstream(path) << "[S]\nk=old\n";
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  EXPECT_FALSE(written(true, u"new"));
  EXPECT_EQ(u"old", read(u"k"));
}

TEST_F(ProfileTest, Utf16FilesAreReadAndStayUtf16) {
  std::u16string text = u"[S]\r\nname=Jörg\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  Store(bytes);
  EXPECT_EQ(Get(u"s", u"NAME"), u"Jörg");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"more", u"1", file_.c_str()));
  std::string stored = Stored();
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Get(u"S", u"more"), u"1");
  EXPECT_EQ(Get(u"S", u"name"), u"Jörg");
  Store("\xEF\xBB\xBF[S]\nk=v\n");  // UTF-8 with a mark
  EXPECT_EQ(Get(u"S", u"k"), u"v");
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  constexpr int kKeys = 40;
  auto writer = [this](char16_t prefix) {
    for (int i = 0; i < kKeys; ++i) {
      std::u16string key = prefix + W(std::to_string(i));
      EXPECT_TRUE(WritePrivateProfileStringW(u"S", key.c_str(), u"v", file_.c_str()));
    }
  };
  std::thread a(writer, u'a');
  std::thread b(writer, u'b');
  a.join();
  b.join();
  char16_t buffer[4096];
  DWORD length = GetPrivateProfileStringW(u"S", nullptr, u"", buffer, 4096, file_.c_str());
  int keys = 0;
  for (DWORD i = 0; i < length; ++i) keys += buffer[i] == 0;
  EXPECT_EQ(keys, 2 * kKeys);
}

}  // namespace

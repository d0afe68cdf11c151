#include "RegistryFixture.h"

#include <Base/Utf.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include <unistd.h>

TEST_F(RegistryTest, CreateReportsDispositionAndMakesIntermediateKeys) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key_, u"a\\b\\c", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key_, u"A\\B\\C\\", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\TEST\\a\\B", 0, KEY_READ, &key));
  EXPECT_EQ(std::vector<std::u16string>{u"c"}, SubKeys(key));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
}

TEST_F(RegistryTest, OpenErrors) {
  HKEY key = reinterpret_cast<HKEY>(0x1);
  std::u16string longest(255, u'k'), tooLong(256, u'k');
  struct Case {
    const char* what;
    HKEY parent;
    std::u16string sub;
    LONG open, create;
  } cases[] = {
      {"missing key", key_, u"nope\\deeper", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
      {"255-character component", key_, longest, ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
      {"256-character component", key_, tooLong, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {"leading backslash: ignored when opening", key_, u"\\x", ERROR_FILE_NOT_FOUND, ERROR_BAD_PATHNAME},
      {"unknown handle", reinterpret_cast<HKEY>(0x12345), u"x", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    key = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(c.open, RegOpenKeyExW(c.parent, c.sub.c_str(), 0, KEY_READ, &key));
    if (c.open != ERROR_SUCCESS) {
      EXPECT_EQ(nullptr, key);
    }
    key = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(c.create, RegCreateKeyExW(c.parent, c.sub.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr));
    if (c.create == ERROR_SUCCESS) RegCloseKey(key);
    else EXPECT_EQ(nullptr, key);
  }
  key = reinterpret_cast<HKEY>(0x1);
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(key_, nullptr, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr));
  EXPECT_EQ(nullptr, key) << "a failed create leaves a null handle";
}

// A leading backslash is skipped when opening, below HKEY_CLASSES_ROOT as anywhere.
TEST_F(RegistryTest, OpenIgnoresALeadingBackslash) {
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"CLSID"));
  RegCloseKey(Create(key_, u"sub"));
  struct Case {
    HKEY parent;
    const char16_t* sub;
  } cases[] = {{HKEY_CLASSES_ROOT, u"\\clsid"}, {key_, u"\\sub"}, {HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\Test\\sub"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(c.parent, c.sub, 0, KEY_READ, &key));
    RegCloseKey(key);
  }
}

// A null or empty subkey opens a new handle to the same key: it sees what the first handle writes and outlives
// it.
TEST_F(RegistryTest, NullOrEmptySubkeyGivesANewHandle) {
  struct Case {
    const char* what;
    HKEY parent;
    const char16_t* sub;
    bool create;
  } cases[] = {
      {"open, null", key_, nullptr, false},   {"open, empty", key_, u"", false},
      {"create, empty", key_, u"", true},     {"open HKLM, null", HKEY_LOCAL_MACHINE, nullptr, false},
      {"open HKCR, empty", HKEY_CLASSES_ROOT, u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY again = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, c.create ? RegCreateKeyExW(c.parent, c.sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                        &again, nullptr)
                                      : RegOpenKeyExW(c.parent, c.sub, 0, KEY_ALL_ACCESS, &again));
    EXPECT_NE(nullptr, again);
    EXPECT_NE(c.parent, again);
    ASSERT_EQ(ERROR_SUCCESS, SetDword(c.parent, u"marker", 5));
    DWORD v = 0, cb = sizeof v;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(again, u"marker", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
    EXPECT_EQ(5u, v);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(again));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(c.parent, u"marker")) << "the first handle still works";
  }
}

// Creating a subkey asks nothing of the parent handle's rights (only the hive must be writable).
TEST_F(RegistryTest, CreateUnderAParentOpenedWithoutCreateRights) {
  for (REGSAM sam : {KEY_READ, KEY_NOTIFY, KEY_QUERY_VALUE}) {
    SCOPED_TRACE(testing::Message() << std::hex << sam);
    HKEY parent = nullptr, child = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, nullptr, 0, sam, &parent));
    DWORD disposition = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(parent, u"child\\grandchild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &child, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    EXPECT_EQ(ERROR_SUCCESS, SetDword(child, u"v", 1)) << "the new handle has the rights asked for";
    RegCloseKey(child);
    RegCloseKey(parent);
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key_, u"child"));
  }
}

// Through HKEY_CLASSES_ROOT, a class that exists under the user's classes is changed there, values, subkeys and
// deletion alike; one only in the machine's classes, or a new one, is changed in the machine's.
TEST_F(RegistryTest, ClassesRootWritesGoWhereTheClassIs) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Classes\\User.Only"));
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Machine.Only"));
  HKEY cls = Create(HKEY_CLASSES_ROOT, u"User.Only");
  ASSERT_EQ(ERROR_SUCCESS, SetString(cls, nullptr, u"per user"));
  RegCloseKey(Create(cls, u"CLSID"));
  RegCloseKey(cls);
  cls = Create(HKEY_CLASSES_ROOT, u"Machine.Only");
  ASSERT_EQ(ERROR_SUCCESS, SetString(cls, nullptr, u"machine"));
  RegCloseKey(cls);
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"Brand.New"));
  struct Case {
    HKEY root;
    const char16_t* path;
    bool exists;
  } cases[] = {
      {HKEY_CURRENT_USER, u"Software\\Classes\\User.Only\\CLSID", true},
      {HKEY_LOCAL_MACHINE, u"Software\\Classes\\User.Only", false},
      {HKEY_LOCAL_MACHINE, u"Software\\Classes\\Machine.Only", true},
      {HKEY_CURRENT_USER, u"Software\\Classes\\Machine.Only", false},
      {HKEY_LOCAL_MACHINE, u"Software\\Classes\\Brand.New", true},
      {HKEY_CURRENT_USER, u"Software\\Classes\\Brand.New", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    HKEY key = nullptr;
    EXPECT_EQ(c.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND, RegOpenKeyExW(c.root, c.path, 0, KEY_READ, &key));
    RegCloseKey(key);
  }
  char16_t text[16] = {};
  DWORD cb = sizeof text;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, u"Software\\Classes\\User.Only", nullptr, RRF_RT_REG_SZ,
                                        nullptr, text, &cb));
  EXPECT_EQ(std::u16string(u"per user"), text);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"User.Only\\CLSID"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, u"User.Only"));
  HKEY gone = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\User.Only", 0, KEY_READ, &gone));
}

// New subkeys made through a handle below HKEY_CLASSES_ROOT of a machine class go to the machine's classes, even
// when a per-user copy of the class appears after the handle was made (opened or created); values written through
// it still follow the live rule and go to the per-user copy.
TEST_F(RegistryTest, ClassesRootSubkeysGoWhereTheHandlesKeyWasFound) {
  struct Case {
    const char* what;
    bool create;
  } cases[] = {{"opened", false}, {"created", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = std::u16string(u"Found.") + (c.create ? u"Created" : u"Opened");
    HKEY cls = nullptr;
    if (c.create) {
      cls = Create(HKEY_CLASSES_ROOT, name.c_str());
    } else {
      RegCloseKey(Create(HKEY_LOCAL_MACHINE, (u"Software\\Classes\\" + name).c_str()));
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_ALL_ACCESS, &cls));
    }
    RegCloseKey(Create(HKEY_CURRENT_USER, (u"Software\\Classes\\" + name).c_str()));
    RegCloseKey(Create(cls, u"Sub"));
    ASSERT_EQ(ERROR_SUCCESS, SetString(cls, u"v", u"value"));
    struct Where {
      HKEY root;
      const char16_t* below;
      bool exists;
    } where[] = {
        {HKEY_LOCAL_MACHINE, u"\\Sub", true},
        {HKEY_CURRENT_USER, u"\\Sub", false},
    };
    for (const auto& w : where) {
      HKEY key = nullptr;
      EXPECT_EQ(w.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND,
                RegOpenKeyExW(w.root, (u"Software\\Classes\\" + name + w.below).c_str(), 0, KEY_READ, &key))
          << (w.root == HKEY_CURRENT_USER ? "per user" : "machine");
      RegCloseKey(key);
    }
    DWORD cb = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, (u"Software\\Classes\\" + name).c_str(), u"v",
                                          RRF_RT_REG_SZ, nullptr, nullptr, &cb))
        << "the value goes to the per-user copy";
    RegCloseKey(cls);
  }
}

// A class present in both hives gets its new subkeys in the machine's classes, through a handle opened after both
// existed and by a path through HKEY_CLASSES_ROOT alike: a machine registration made after a per-user one is still
// every account's. Below a key the user's classes alone have, new subkeys stay per user.
TEST_F(RegistryTest, ClassesRootSubkeysGoToTheMachineWhereverTheParentIsThere) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Both.Class"));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Classes\\Both.Class"));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Classes\\Both.Class\\UserPart"));
  HKEY cls = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Both.Class", 0, KEY_ALL_ACCESS, &cls));
  RegCloseKey(Create(cls, u"ByHandle"));
  RegCloseKey(cls);
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"Both.Class\\ByPath\\Deeper"));
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"Both.Class\\UserPart\\Below"));
  const struct {
    const char16_t* below;
    bool machine;
  } cases[] = {{u"ByHandle", true}, {u"ByPath\\Deeper", true}, {u"UserPart\\Below", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.below));
    const std::u16string path = std::u16string(u"Software\\Classes\\Both.Class\\") + c.below;
    HKEY key = nullptr;
    EXPECT_EQ(c.machine ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key));
    RegCloseKey(key);
    key = nullptr;
    EXPECT_EQ(c.machine ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key));
    RegCloseKey(key);
  }
}

// A handle below HKEY_CLASSES_ROOT is a live view: at each call the user's class is read first, then the
// machine's, whichever exists then; writes go to the user's class when it exists, else to the machine's, and fail
// with ERROR_KEY_DELETED when neither does.
TEST_F(RegistryTest, ClassesRootHandleIsALiveView) {
  HKEY user = Create(HKEY_CURRENT_USER, u"Software\\Classes\\Live.Class");
  RegCloseKey(Create(user, u"userSub"));
  RegCloseKey(user);
  HKEY cls = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Live.Class", 0, KEY_ALL_ACCESS, &cls));
  EXPECT_EQ((std::vector<std::u16string>{u"userSub"}), SubKeys(cls));

  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Classes\\Live.Class"));
  EXPECT_EQ(ERROR_KEY_DELETED, SetString(cls, u"v", u"lost"));
  HKEY machine = Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Live.Class");
  RegCloseKey(Create(machine, u"machineSub"));
  ASSERT_EQ(ERROR_SUCCESS, SetString(cls, u"v", u"machine"));
  auto read = [](HKEY key, const char16_t* sub) {
    char16_t text[16] = {};
    DWORD cb = sizeof text;
    LONG status = RegGetValueW(key, sub, u"v", RRF_RT_REG_SZ, nullptr, text, &cb);
    return status == ERROR_SUCCESS ? std::u16string(text) : u"error " + std::u16string(1, char16_t(u'0' + status));
  };
  EXPECT_EQ(u"machine", read(cls, nullptr));
  EXPECT_EQ(u"machine", read(machine, nullptr));
  HKEY none = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\Live.Class", 0, KEY_READ, &none));
  EXPECT_EQ((std::vector<std::u16string>{u"machineSub"}), SubKeys(cls));

  user = Create(HKEY_CURRENT_USER, u"Software\\Classes\\Live.Class");
  ASSERT_EQ(ERROR_SUCCESS, SetString(user, u"v", u"user"));
  EXPECT_EQ(u"user", read(cls, nullptr)) << "the user's class is read first again";
  ASSERT_EQ(ERROR_SUCCESS, SetString(cls, u"w", u"to user"));
  DWORD cb = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(user, nullptr, u"w", RRF_RT_REG_SZ, nullptr, nullptr, &cb));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegGetValueW(machine, nullptr, u"w", RRF_RT_REG_SZ, nullptr, nullptr, &cb));
  RegCloseKey(user);
  RegCloseKey(machine);
  RegCloseKey(cls);
}

// Key classes are kept from creation (an existing key keeps its own) and reported with the buffer rules.
TEST_F(RegistryTest, KeyClasses) {
  char16_t cls[] = u"ClassName";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key_, u"classy", 0, cls, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  char16_t other[] = u"Other";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key_, u"classy", 0, other, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(Create(key_, u"plain"));
  struct Case {
    const char* what;
    DWORD cch;
    LONG status;
    DWORD cchAfter;
  } cases[] = {
      {"fits", 32, ERROR_SUCCESS, 9},
      {"no room for the terminator", 9, ERROR_MORE_DATA, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char16_t buffer[32] = {};
    DWORD cch = c.cch;
    EXPECT_EQ(c.status, RegQueryInfoKeyW(key, buffer, &cch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr));
    EXPECT_EQ(c.cchAfter, cch);
    if (c.status == ERROR_SUCCESS) {
      EXPECT_EQ(std::u16string(u"ClassName"), buffer);
    }
  }
  RegCloseKey(key);
  DWORD maxClass = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, &maxClass, nullptr,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(9u, maxClass);
  char16_t name[16], buffer[16];
  DWORD cchName = 16, cchClass = 16;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(key_, 0, name, &cchName, nullptr, buffer, &cchClass, nullptr));
  EXPECT_EQ(std::u16string(u"classy"), name);
  EXPECT_EQ(std::u16string(u"ClassName"), buffer);
  EXPECT_EQ(9u, cchClass);
}

// A key deleted by someone else between its creation and the handle being made still gives a handle (to a key
// that is gone), never ERROR_FILE_NOT_FOUND.
TEST_F(RegistryTest, CreateRacingADelete) {
  constexpr int kRounds = 1500;
  std::atomic<bool> done{false};
  std::thread deleter([&] {
    while (!done) RegDeleteTreeW(key_, u"racy");
  });
  int notFound = 0;
  for (int i = 0; i < kRounds; ++i) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(key_, u"racy\\leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status == ERROR_FILE_NOT_FOUND) ++notFound;
    else EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_KEY_DELETED) << status;
    if (key) RegCloseKey(key);
  }
  done = true;
  deleter.join();
  EXPECT_EQ(0, notFound);
}

// Subkeys enumerate by upper-cased name in ordinal order, so "_x" (0x5F) follows "C" though it precedes "c".
TEST_F(RegistryTest, SubkeyOrderAndCase) {
  for (auto name : {u"b", u"_x", u"Ca", u"A", u"cB"}) RegCloseKey(Create(key_, name));
  RegCloseKey(Create(key_, u"CA"));  // same key, first spelling kept
  EXPECT_EQ((std::vector<std::u16string>{u"A", u"b", u"Ca", u"cB", u"_x"}), SubKeys(key_));
  char16_t name[2];
  DWORD cch = 2;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(key_, 2, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(2u, cch) << "the count is not raised to the needed size";
}

// On success the name count becomes the length written, without the terminator, whatever buffer size came in.
TEST_F(RegistryTest, EnumSetsTheNameLength) {
  const std::u16string names[] = {u"a", u"bcdef", std::u16string(255, u'z')};
  for (const auto& n : names) {
    RegCloseKey(Create(key_, n.c_str()));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, n.c_str(), 1));
  }
  for (DWORD i = 0; i < std::size(names); ++i) {
    const std::u16string& n = names[i];
    for (DWORD given : {static_cast<DWORD>(n.size() + 1), DWORD{300}}) {
      SCOPED_TRACE(testing::Message() << "name of " << n.size() << ", buffer of " << given);
      std::u16string buffer(300, u'#');
      DWORD cch = given;
      ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(key_, i, buffer.data(), &cch, nullptr, nullptr, nullptr, nullptr));
      EXPECT_EQ(n.size(), cch);
      EXPECT_EQ(n + u'\0', buffer.substr(0, n.size() + 1));
      buffer.assign(300, u'#');
      cch = given;
      ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(key_, i, buffer.data(), &cch, nullptr, nullptr, nullptr, nullptr));
      EXPECT_EQ(n.size(), cch);
      EXPECT_EQ(n + u'\0', buffer.substr(0, n.size() + 1));
    }
  }
}

TEST_F(RegistryTest, ReadHandleCannotWrite) {
  RegCloseKey(Create(key_, u"existing"));
  HKEY read = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, nullptr, 0, KEY_READ, &read));
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetDword(read, u"v", 1));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(read, u"v"));
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(read, u"existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
  RegCloseKey(sub);
  EXPECT_EQ(std::vector<std::u16string>{u"existing"}, SubKeys(read));
  HKEY setOnly = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &setOnly));
  EXPECT_EQ(ERROR_SUCCESS, SetDword(setOnly, u"v", 1));
  DWORD cb = 0;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExW(setOnly, u"v", nullptr, nullptr, nullptr, &cb));
  RegCloseKey(setOnly);
  RegCloseKey(read);
}

TEST_F(RegistryTest, DeletedKeyHandle) {
  HKEY doomed = Create(key_, u"doomed");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(doomed, u"v", 1));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key_, u"DOOMED"));
  DWORD cb = 0, cch = 8;
  char16_t name[8];
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(doomed, u"v", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(ERROR_KEY_DELETED, SetDword(doomed, u"v", 2));
  EXPECT_EQ(ERROR_KEY_DELETED, RegEnumValueW(doomed, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExW(doomed, u"x", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryInfoKeyW(doomed, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr));
  // A new key of the same name is a different key: the old handle stays dead.
  RegCloseKey(Create(key_, u"doomed"));
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(doomed, u"v", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(doomed));
}

TEST_F(RegistryTest, DeleteKeyKeepsKeysWithSubkeys) {
  RegCloseKey(Create(key_, u"parent\\child\\grandchild"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(key_, u"parent"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(key_, u"absent"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key_, u"parent\\child\\grandchild"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyExW(key_, u"parent\\child", KEY_WOW64_64KEY, 0));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key_, u"parent"));
  EXPECT_TRUE(SubKeys(key_).empty());
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""));
}

TEST_F(RegistryTest, DeleteTree) {
  HKEY tree = Create(key_, u"tree");
  RegCloseKey(Create(tree, u"a\\b"));
  RegCloseKey(Create(tree, u"c"));
  for (const char16_t* self : {static_cast<const char16_t*>(nullptr), u""}) {
    SCOPED_TRACE(self ? "empty subkey" : "null subkey");
    RegCloseKey(Create(tree, u"a\\b"));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(tree, u"v", 1));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(tree, self));
    EXPECT_TRUE(SubKeys(tree).empty());
    EXPECT_TRUE(ValueNames(tree).empty()) << "the key is emptied and kept";
    EXPECT_EQ(ERROR_SUCCESS, SetDword(tree, u"still", 1));
  }
  RegCloseKey(Create(tree, u"x\\y"));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key_, u"tree"));
  EXPECT_TRUE(SubKeys(key_).empty());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeW(key_, u"tree"));
  RegCloseKey(tree);
}

TEST_F(RegistryTest, QueryInfo) {
  RegCloseKey(Create(key_, u"short"));
  RegCloseKey(Create(key_, u"longer-name"));
  ASSERT_EQ(ERROR_SUCCESS, SetString(key_, u"value-name", u"0123456789"));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"v", 1));
  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  FILETIME before{}, after{};
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                                            &maxName, &maxData, nullptr, &before));
  EXPECT_EQ(2u, subKeys);
  EXPECT_EQ(11u, maxSub);
  EXPECT_EQ(2u, values);
  EXPECT_EQ(10u, maxName);
  EXPECT_EQ(22u, maxData);
  // The time is FILETIME (100 ns since 1601): somewhere after 2020.
  EXPECT_GT(before.dwHighDateTime, 0x01D5BF00u);
  usleep(2000);
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"v", 2));
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, &after));
  uint64_t t0 = (uint64_t{before.dwHighDateTime} << 32) | before.dwLowDateTime;
  uint64_t t1 = (uint64_t{after.dwHighDateTime} << 32) | after.dwLowDateTime;
  EXPECT_GT(t1, t0) << "a write moves the last write time";
}

// HKCR reads the user's classes first, then the machine's; writes go to the machine's unless overridden.
TEST_F(RegistryTest, ClassesRootView) {
  HKEY cls = Create(HKEY_CLASSES_ROOT, u"CLSID\\{1}");
  ASSERT_EQ(ERROR_SUCCESS, SetString(cls, u"", u"machine"));
  RegCloseKey(cls);
  DWORD cb = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{1}", u"", RRF_RT_REG_SZ,
                                        nullptr, nullptr, &cb));
  HKEY user = Create(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{1}");
  ASSERT_EQ(ERROR_SUCCESS, SetString(user, u"", u"user"));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{0}"));
  char16_t text[16];
  cb = sizeof text;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, u"clsid\\{1}", nullptr, RRF_RT_REG_SZ, nullptr, text, &cb));
  EXPECT_EQ(std::u16string(u"user"), text);
  HKEY clsid = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &clsid));
  EXPECT_EQ((std::vector<std::u16string>{u"{0}", u"{1}"}), SubKeys(clsid));
  RegCloseKey(clsid);

  HKEY userClasses = Create(HKEY_CURRENT_USER, u"Software\\Classes");
  ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, userClasses));
  RegCloseKey(userClasses);
  HKEY perUser = Create(HKEY_CLASSES_ROOT, u"PerUser.Thing");
  RegCloseKey(perUser);
  HKEY check = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\PerUser.Thing", 0, KEY_READ, &check));
  RegCloseKey(check);
  ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\PerUser.Thing", 0, KEY_READ, &check));
  RegCloseKey(user);
}

// A new root has what a fresh machine of the platform has: the classes' CLSID key, seen through HKCR and HKLM,
// and the default user's hive under HKU, whose name compares without case like any key's.
TEST_F(RegistryTest, FreshRootHasClsidAndDefaultUser) {
  struct Case {
    HKEY root;
    const char16_t* path;
  } cases[] = {
      {HKEY_CLASSES_ROOT, u"CLSID"},
      {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID"},
      {HKEY_USERS, u".DEFAULT"},
      {HKEY_USERS, u".default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(c.root, c.path, 0, KEY_READ, &key));
    RegCloseKey(key);
  }
  std::vector<std::u16string> users = SubKeys(HKEY_USERS);
  EXPECT_NE(users.end(), std::find(users.begin(), users.end(), u".DEFAULT"));
}

TEST_F(RegistryTest, SeededMachineNames) {
  char16_t name[64];
  DWORD cb = sizeof name;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE,
                                        u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                        u"ComputerName", RRF_RT_REG_SZ, nullptr, name, &cb));
  std::u16string netbios = name;
  EXPECT_FALSE(netbios.empty());
  EXPECT_LE(netbios.size(), 15u);
  for (char16_t c : netbios) EXPECT_FALSE(c >= u'a' && c <= u'z');
  cb = sizeof name;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters",
                                        u"Domain", RRF_RT_REG_SZ, nullptr, name, &cb));
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                         u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application", 0, KEY_READ,
                                         &key));
  RegCloseKey(key);

  struct Case {
    std::u16string machine;
    HKEY root;
    LONG status;
  } cases[] = {
      {u"", HKEY_LOCAL_MACHINE, ERROR_SUCCESS},
      {netbios, HKEY_LOCAL_MACHINE, ERROR_SUCCESS},
      {u"\\\\" + netbios, HKEY_USERS, ERROR_SUCCESS},
      {u"", HKEY_CURRENT_USER, ERROR_INVALID_HANDLE},
      {u"", HKEY_CLASSES_ROOT, ERROR_INVALID_HANDLE},
      // Another computer: this program does not link the remote layer, so the call loads it; with no login
      // stored for that computer it is refused before anything is sent.
      {u"\\\\some-other-host-x", HKEY_LOCAL_MACHINE, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    key = nullptr;
    EXPECT_EQ(c.status, RegConnectRegistryW(c.machine.empty() ? nullptr : c.machine.c_str(), c.root, &key));
    if (c.status == ERROR_SUCCESS) {
      EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    }
  }
}

// Predefined keys follow the state root of the moment; an open handle stays with its own hive.
TEST_F(RegistryTest, StateRootIsReadPerCall) {
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"where", 1));
  {
    CvTempStateRoot other;
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, KEY_READ, &key));
    DWORD cb = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"where", nullptr, nullptr, nullptr, &cb));
  }
  DWORD cb = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"where", RRF_RT_ANY, nullptr,
                                        nullptr, &cb));
}

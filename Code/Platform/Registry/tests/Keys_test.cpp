#include "RegistryFixture.h"

#include <iterator>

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
      {"leading backslash", key_, u"\\x", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
      {"unknown handle", reinterpret_cast<HKEY>(0x12345), u"x", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    key = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(c.open, RegOpenKeyExW(c.parent, c.sub.c_str(), 0, KEY_READ, &key));
    if (c.open != ERROR_SUCCESS) {
      EXPECT_EQ(nullptr, key);
    }
    EXPECT_EQ(c.create, RegCreateKeyExW(c.parent, c.sub.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr));
    if (c.create == ERROR_SUCCESS) RegCloseKey(key);
  }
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
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(read, u"new", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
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
  ASSERT_EQ(ERROR_SUCCESS, SetDword(tree, u"v", 1));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(tree, nullptr));
  EXPECT_TRUE(SubKeys(tree).empty());
  EXPECT_TRUE(ValueNames(tree).empty()) << "a null subkey empties the key and keeps it";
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
      {u"\\\\some-other-host-x", HKEY_LOCAL_MACHINE, ERROR_BAD_NETPATH},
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

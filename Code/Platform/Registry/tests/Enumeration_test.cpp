// Enumeration by index: each step continues from the previous one, so the answers must stay those of the key as
// it is now, whatever changed between steps (through the same handle, another handle or another process).
#include "RegistryFixture.h"

#include <cstdlib>
#include <string>

namespace {

std::u16string Name(const char* prefix, int i) {
  std::u16string name;
  for (char c : prefix + std::to_string(i)) name += static_cast<char16_t>(c);
  return name;
}

std::u16string ValueAt(HKEY key, DWORD index, LONG* status) {
  char16_t name[64];
  DWORD cch = 64;
  *status = RegEnumValueW(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
  return *status == ERROR_SUCCESS ? std::u16string(name, cch) : std::u16string();
}

std::u16string KeyAt(HKEY key, DWORD index, LONG* status) {
  char16_t name[64];
  DWORD cch = 64;
  *status = RegEnumKeyExW(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
  return *status == ERROR_SUCCESS ? std::u16string(name, cch) : std::u16string();
}

}  // namespace

// Each step is checked against the key's current contents after a change made midway.
TEST_F(RegistryTest, EnumerationFollowsChangesBetweenSteps) {
  struct Case {
    const char* what;
    void (*change)(HKEY key);
    std::vector<std::u16string> values;  // the values from index 3 on after the change
    std::vector<std::u16string> keys;    // the subkeys from index 3 on after the change
  } cases[] = {
      {"nothing changed", [](HKEY) {}, {u"v3", u"v4", u"v5"}, {u"k3", u"k4", u"k5"}},
      {"an earlier entry deleted through the same handle",
       [](HKEY key) {
         RegDeleteValueW(key, u"v1");
         RegDeleteKeyW(key, u"k1");
       },
       {u"v4", u"v5"}, {u"k4", u"k5"}},
      {"an entry added before the position",
       [](HKEY key) {
         HKEY added = nullptr;
         RegCreateKeyExW(key, u"k0a", 0, nullptr, 0, KEY_READ, nullptr, &added, nullptr);
         RegCloseKey(added);
         DWORD v = 1;
         RegDeleteValueW(key, u"v0");
         RegSetValueExW(key, u"v0", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);  // moves to the end
       },
       {u"v4", u"v5", u"v0"}, {u"k2", u"k3", u"k4", u"k5"}},
      {"an earlier entry deleted through another handle",
       [](HKEY key) {
         HKEY other = nullptr;
         RegOpenKeyExW(key, nullptr, 0, KEY_ALL_ACCESS, &other);
         RegDeleteValueW(other, u"v2");
         RegDeleteKeyW(other, u"k2");
         RegCloseKey(other);
       },
       {u"v4", u"v5"}, {u"k4", u"k5"}},
      {"an earlier entry deleted by another process",
       [](HKEY) {
         std::string reg = CV_REG_TOOL;
         ASSERT_EQ(0, std::system((reg + " delete 'HKLM\\SOFTWARE\\Test\\Enum' /v v0 /f >/dev/null").c_str()));
         ASSERT_EQ(0, std::system((reg + " delete 'HKLM\\SOFTWARE\\Test\\Enum\\k0' /f >/dev/null").c_str()));
       },
       {u"v4", u"v5"}, {u"k4", u"k5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = Create(key_, u"Enum");
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(ERROR_SUCCESS, SetDword(key, Name("v", i).c_str(), i));
      RegCloseKey(Create(key, Name("k", i).c_str()));
    }
    LONG status = 0;
    for (DWORD i = 0; i < 3; ++i) {
      EXPECT_EQ(Name("v", i), ValueAt(key, i, &status));
      EXPECT_EQ(Name("k", i), KeyAt(key, i, &status));
    }
    c.change(key);
    std::vector<std::u16string> values, keys;
    for (DWORD i = 3; !ValueAt(key, i, &status).empty(); ++i) values.push_back(ValueAt(key, i, &status));
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, status);
    for (DWORD i = 3; !KeyAt(key, i, &status).empty(); ++i) keys.push_back(KeyAt(key, i, &status));
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, status);
    EXPECT_EQ(c.values, values);
    EXPECT_EQ(c.keys, keys);
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key_, u"Enum"));
  }
}

// Two handles enumerating the same key in turn, one ahead of the other, and a step asked for again (as a caller
// does after ERROR_MORE_DATA), each get the entry at their own index.
TEST_F(RegistryTest, InterleavedEnumerations) {
  constexpr int kCount = 50;
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, Name("v", i).c_str(), i));
  HKEY other = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, nullptr, 0, KEY_READ, &other));
  LONG status = 0;
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(Name("v", i), ValueAt(key_, i, &status));
    EXPECT_EQ(Name("v", i), ValueAt(key_, i, &status)) << "asked again";
    if (i % 2 == 0) {
      EXPECT_EQ(Name("v", i / 2), ValueAt(other, i / 2, &status));
    }
    EXPECT_EQ(Name("v", kCount - 1 - i), ValueAt(other, kCount - 1 - i, &status)) << "backwards";
  }
  EXPECT_EQ(u"", ValueAt(key_, kCount, &status));
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, status);
  RegCloseKey(other);
}

// Below HKEY_CLASSES_ROOT the user's and the machine's entries merge: subkeys once each in name order, values of
// the user's key first, then the machine's that the user's key does not have.
TEST_F(RegistryTest, ClassesRootMergedEnumeration) {
  HKEY user = Create(HKEY_CURRENT_USER, u"Software\\Classes\\Merged");
  HKEY machine = Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Merged");
  for (auto name : {u"b", u"D", u"f"}) RegCloseKey(Create(user, name));
  for (auto name : {u"a", u"B", u"c", u"e", u"g"}) RegCloseKey(Create(machine, name));
  for (auto name : {u"u1", u"shared", u"u2"}) ASSERT_EQ(ERROR_SUCCESS, SetDword(user, name, 1));
  for (auto name : {u"m1", u"SHARED", u"m2"}) ASSERT_EQ(ERROR_SUCCESS, SetDword(machine, name, 2));
  HKEY merged = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Merged", 0, KEY_READ, &merged));
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c", u"D", u"e", u"f", u"g"}), SubKeys(merged));
  EXPECT_EQ((std::vector<std::u16string>{u"u1", u"shared", u"u2", u"m1", u"m2"}), ValueNames(merged));
  LONG status = 0;
  EXPECT_EQ(u"c", KeyAt(merged, 2, &status));
  EXPECT_EQ(u"m1", ValueAt(merged, 3, &status));
  RegCloseKey(Create(machine, u"cc"));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(user, u"u2"));
  EXPECT_EQ(u"cc", KeyAt(merged, 3, &status)) << "a change between steps is seen";
  EXPECT_EQ(u"m2", ValueAt(merged, 3, &status)) << "index 3 asked again after u2 went";
  RegCloseKey(merged);
  RegCloseKey(user);
  RegCloseKey(machine);
}

// Value names up to 16,383 characters are kept; a longer one is refused and leaves nothing behind.
TEST_F(RegistryTest, ValueNameLengthLimit) {
  std::u16string longest(16383, u'n'), tooLong(16384, u'n');
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, longest.c_str(), 1));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, SetDword(key_, tooLong.c_str(), 2));
  DWORD cb = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, tooLong.c_str(), nullptr, nullptr, nullptr, &cb));
  DWORD values = 0, maxName = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                            &maxName, nullptr, nullptr, nullptr));
  EXPECT_EQ(1u, values);
  EXPECT_EQ(16383u, maxName);
  std::u16string buffer(16384, u'\0');
  DWORD cch = 16384;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(key_, 0, buffer.data(), &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(16383u, cch);
}

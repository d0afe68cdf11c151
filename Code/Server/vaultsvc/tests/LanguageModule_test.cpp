// The vault server's language module: which "Language" and "LangResPath" values under the product root load the
// test's language library (TSTKSEDM.so beside the program, whose string 1 is "Test-Tresorserver"), from the given
// folder or by the module search order, and which values count as none.
#include "KsLanguageModule.h"
#include "KsProductRoot.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <Resources/Resources.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A registry value as bytes, so that odd sizes can be written too.
struct Value {
  DWORD type = REG_SZ;
  std::vector<BYTE> bytes;
};

Value Text(const std::u16string& text, DWORD type = REG_SZ) {
  const BYTE* data = reinterpret_cast<const BYTE*>(text.c_str());
  return {type, std::vector<BYTE>(data, data + (text.size() + 1) * sizeof(char16_t))};
}

Value Dword(DWORD number) {
  const BYTE* data = reinterpret_cast<const BYTE*>(&number);
  return {REG_DWORD, std::vector<BYTE>(data, data + sizeof number)};
}

// The folder of the running program, where the build puts the test's language library.
std::u16string ProgramFolder() {
  WCHAR path[4096] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  std::u16string text(path, length);
  return text.substr(0, text.rfind(u'/'));
}

class LanguageModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsReadProductRoot();
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsGetProductRoot(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key_, nullptr));
  }
  void TearDown() override { RegCloseKey(key_); }
  void Set(const char16_t* name, const std::optional<Value>& value) {
    RegDeleteValueW(key_, name);
    if (value) {
      ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, name, 0, value->type, value->bytes.data(),
                                              static_cast<DWORD>(value->bytes.size())));
    }
  }

  CvTempStateRoot root_;
  HKEY key_ = nullptr;
};

TEST(LanguageModuleName, OnlyPlainLanguageTagsNameALibrary) {
  const struct Case {
    std::u16string language;
    std::u16string expected;
  } cases[] = {
      {u"ENU", u"ENUKSEDM.DLL"},
      {u"de-DE", u"de-DEKSEDM.DLL"},
      {u"", u"KSEDM.DLL"},
      {u"..\\lang\\DEU", u""},
      {u"/tmp/x", u""},
      {u"ABCDEFGHIJKLMNOPQ", u""},  // longer than any language tag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.language));
    EXPECT_EQ(c.expected, KsLanguageModuleName(c.language));
  }
}

TEST_F(LanguageModuleTest, TheLanguageValueNamesTheLibraryFoundInLangResPathOrBySearch) {
  Value odd = Text(u"TST");
  odd.bytes.pop_back();
  const struct Case {
    const char* what;
    std::optional<Value> language;
    std::optional<Value> path;
    bool loaded;
  } cases[] = {
      {"from LangResPath", Text(u"TST"), Text(ProgramFolder()), true},
      {"by the search order", Text(u"TST"), std::nullopt, true},
      {"expandable text", Text(u"TST", REG_EXPAND_SZ), Text(ProgramFolder(), REG_EXPAND_SZ), true},
      {"empty LangResPath: by search", Text(u"TST"), Text(u""), true},
      {"LangResPath of another type: by search", Text(u"TST"), Dword(1), true},
      {"LangResPath without the library", Text(u"TST"), Text(u"/nonexistent"), false},
      {"no Language value", std::nullopt, Text(ProgramFolder()), false},
      {"Language of another type", Dword(1), Text(ProgramFolder()), false},
      {"Language of an odd byte count", odd, Text(ProgramFolder()), false},
      {"no library of that language", Text(u"XYZ"), Text(ProgramFolder()), false},
      {"a path in the Language value", Text(u"../bin/TST"), std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Set(u"Language", c.language));
    ASSERT_NO_FATAL_FAILURE(Set(u"LangResPath", c.path));
    HMODULE module = KsLoadLanguageModule();
    EXPECT_EQ(c.loaded, module != nullptr);
    if (module) {
      WCHAR text[64] = {};
      EXPECT_GT(LoadStringW(module, 1, text, 64), 0);
      EXPECT_EQ(u"Test-Tresorserver", std::u16string(text));
      EXPECT_EQ(nullptr, GetProcAddress(module, "DllMain"));  // loaded as resources: none of its code runs
    }
    KsFreeLanguageModule(module);
  }
}

}  // namespace

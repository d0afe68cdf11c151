#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Modules/Modules.h>
#include <Resources/Resources.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/TestIds.h"

namespace {


// Restores the thread's UI language after a test changed it.
class ResourcesTest : public ::testing::Test {
 protected:
  void TearDown() override { SetThreadUILanguage(0); }
  CvTempStateRoot root_;
};

TEST_F(ResourcesTest, LoadStringCopiesTruncatesAndTerminates) {
  struct Case {
    UINT id;
    int count;
    const char16_t* text;
    int result;
  } cases[] = {
      {1, 64, u"Hello, world", 12}, {1, 13, u"Hello, world", 12}, {1, 5, u"Hell", 4},
      {1, 1, u"", 0},               {16, 64, u"Sixteen", 7},      {4000, 64, u"Far away", 8},
      {2, 64, u"", 0},              {3, 64, u"", 0},              {5000, 64, u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " count " << c.count);
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(LoadStringW(nullptr, c.id, buffer, c.count), c.result);
    EXPECT_EQ(std::u16string(buffer), c.text);
  }
}

TEST_F(ResourcesTest, LoadStringWithCountZeroGivesReadOnlyPointer) {
  const WCHAR* text = nullptr;
  int length = LoadStringW(nullptr, 16, reinterpret_cast<LPWSTR>(&text), 0);
  ASSERT_EQ(length, 7);
  EXPECT_EQ(std::u16string(text, length), u"Sixteen");
  EXPECT_EQ(LoadStringW(nullptr, 5000, reinterpret_cast<LPWSTR>(&text), 0), 0);
}

TEST_F(ResourcesTest, ThreadLanguageChoosesAmongTheModulesStrings) {
  HMODULE module = LoadLibraryW(u"CvResTest.dll");
  ASSERT_NE(module, nullptr);
  struct Case {
    LANGID language;
    UINT id;
    const char16_t* text;
  } cases[] = {
      {0x409, IDS_HELLO, u"Hello from the module"},
      {0x407, IDS_HELLO, u"Hallo vom Modul"},
      {0x807, IDS_HELLO, u"Hello from the module"},  // no Swiss German, no neutral German: English (US)
      {0x40C, IDS_HELLO, u"Hello from the module"},
      {0x409, IDS_GERMAN_ONLY, u"Nur deutsch"},      // only one language: any
      {0x409, IDS_SOURCE, u"Test \"Object\" Manager\tv1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << std::hex << c.language << " id " << c.id);
    SetThreadUILanguage(c.language);
    WCHAR buffer[64];
    LoadStringW(module, c.id, buffer, 64);
    EXPECT_EQ(std::u16string(buffer), c.text);
  }
  EXPECT_TRUE(FreeLibrary(module));
}

// A module's texts come from its language library when that has them (loaded as data, as the language
// library is), else from the module itself.
TEST_F(ResourcesTest, LanguageLibraryTextWinsOverTheModules) {
  HMODULE module = LoadLibraryW(u"CvResTest.dll");
  HMODULE language = LoadLibraryExW(u"DEUCVRT.DLL", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr);
  ASSERT_NE(language, nullptr);
  auto text = [&](UINT id) {
    WCHAR buffer[512];
    if (LoadStringW(language, id, buffer, 512) == 0) LoadStringW(module, id, buffer, 512);
    return std::u16string(buffer);
  };
  EXPECT_EQ(text(IDS_HELLO), u"Hallo aus der Sprachbibliothek");
  EXPECT_EQ(text(IDS_SOURCE), u"Test-Objektverwaltung");
  EXPECT_EQ(text(IDS_ONLY_MODULE), u"Only in the module");
  EXPECT_TRUE(FreeLibrary(language));

  HMODULE loaded = LoadLibraryW(u"deucvrt.dll");  // a resource-only object also loads normally
  ASSERT_NE(loaded, nullptr);
  WCHAR buffer[64];
  EXPECT_EQ(LoadStringW(loaded, IDS_HELLO, buffer, 64), 30);
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ResourcesTest, FindResourceByTypeNameAndLanguage) {
  HMODULE module = LoadLibraryExW(u"CvResTest.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC blob = FindResourceW(module, MAKEINTRESOURCEW(IDR_BLOB), RT_RCDATA);
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(SizeofResource(module, blob), 12u);
  EXPECT_EQ(memcmp(LockResource(LoadResource(module, blob)), "blob\0bytes\1\2", 12), 0);
  EXPECT_NE(FindResourceW(module, u"#101", u"registry"), nullptr);
  EXPECT_NE(FindResourceExW(module, RT_MESSAGETABLE, MAKEINTRESOURCEW(1), 0x407), nullptr);

  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    WORD language;
    DWORD error;
  } cases[] = {
      {u"NOSUCHTYPE", MAKEINTRESOURCEW(1), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {RT_RCDATA, MAKEINTRESOURCEW(99), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {RT_MESSAGETABLE, MAKEINTRESOURCEW(1), 0x40C, ERROR_RESOURCE_LANG_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    SetLastError(0);
    EXPECT_EQ(FindResourceExW(module, c.type, c.name, c.language), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(SizeofResource(GetModuleHandleW(nullptr), blob), 0u);  // not the program's resource
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace

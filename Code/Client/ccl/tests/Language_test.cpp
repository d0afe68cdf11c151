// The user-interface language: the code tables, the records of a locale with their fonts, the settings read from
// a registry key, and the path of a language library.
#include <Ccl/CcReg.h>
#include <Ccl/Language.h>

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const CString& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
  return out;
}

// Each test starts and ends without a current language, so none sees another's choice.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { CcResetCurrentLanguage(); }
  void TearDown() override { CcResetCurrentLanguage(); }

  // A key of the test's own with the given values.
  static HKEY Key(const char16_t* name) {
    static int serial = 0;
    path_ = std::u16string(u"Software\\LanguageTest\\") + name + std::u16string(1, static_cast<char16_t>(u'a' + serial++ % 26));
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  static void Set(HKEY key, const char16_t* name, const char16_t* value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * 2));
  }
  static void Set(HKEY key, const char16_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  static inline std::u16string path_;
};

TEST_F(LanguageTest, CodesAndIdsBothWays) {
  struct Case {
    const char16_t* code;
    LANGID id;
  } toId[] = {{u"eng", 0x0409}, {u"GER", 0x0407}, {u"bra", 0x0416}, {u"por", 0x0416}, {u"chs", 0x0804},
              {u"cht", 0x0404}, {u"vie", 0x042A}, {u"neu", 0x0400}};
  for (const Case& c : toId) EXPECT_EQ(CcLanguageCodeToLangId(c.code), c.id) << Narrow(CString(c.code));
  EXPECT_EQ(CcLanguageCodeToLangId(u"xyz"), GetUserDefaultLangID());
  EXPECT_EQ(CcLanguageCodeToLangId(nullptr), LANGIDFROMLCID(GetUserDefaultLCID()));
  struct Back {
    LCID id;
    const char* code;
  } toCode[] = {{0x0409, "eng"}, {0x0809, "eng"}, {0x0416, "bra"}, {0x0816, "por"}, {0x0404, "cht"},
                {0x0804, "chs"}, {0x0411, "jap"}, {0x041D, "sve"}};
  for (const Back& c : toCode) EXPECT_EQ(Narrow(CcLangIdToLanguageCode(c.id)), c.code) << std::hex << c.id;
}

TEST_F(LanguageTest, FontsFollowTheLanguage) {
  struct Case {
    LCID id;
    UINT charset;
    const char* face;
    int size;
  } cases[] = {
      {0x0407, 1, "Tahoma", 8},        {0x0411, 128, "MS UI Gothic", 9}, {0x0412, 129, "Gulim", 9},
      {0x0419, 204, "Tahoma", 8},      {0x0415, 238, "Tahoma", 8},
      // Traditional Chinese in Big5 with its own font, simplified in GB2312 with its own.
      {0x0404, 136, "PMingLiU", 9},    {0x0804, 134, "Simsun", 9},
  };
  for (const Case& c : cases) {
    CcLanguageInfo record;
    ASSERT_TRUE(CcLanguageInfoFromLcid(c.id, &record));
    EXPECT_EQ(record.lcid, c.id);
    EXPECT_EQ(record.charset, c.charset) << std::hex << c.id;
    EXPECT_EQ(Narrow(record.fontFace), c.face) << std::hex << c.id;
    EXPECT_EQ(record.fontSize, c.size) << std::hex << c.id;
  }
  CcLanguageInfo german;
  CcLanguageInfoFromLcid(0x0407, &german);
  EXPECT_EQ(german.codePage, 1252u);
  EXPECT_EQ(Narrow(german.localeName), "de_DE.UTF-8");
  EXPECT_EQ(Narrow(german.name), "de-DE");
  EXPECT_FALSE(CcLanguageInfoFromLcid(0x0407, nullptr));
}

TEST_F(LanguageTest, SettingsOfTheKey) {
  struct Case {
    const char16_t* language;  // null: absent
    DWORD lcid;                // 0: absent
    LCID expectLcid;
    const char* expectCode;
    UINT expectCharset;
    bool usable;
  } cases[] = {
      {u"  GER ", 0, 0x0407, "ger", 1, true},
      {u"de", 0, 0, "", 1, false},  // not three letters: the user default stays
      {u"ger", 0x0411, 0x0411, "ger", 128, true},  // the LCID's fonts, the code of "Language"
  };
  for (const Case& c : cases) {
    CcResetCurrentLanguage();
    HKEY key = Key(u"case");
    if (c.language) Set(key, u"Language", c.language);
    if (c.lcid) Set(key, u"LCID", c.lcid);
    CcLanguageInfo record;
    EXPECT_EQ(CcReadLanguageSettings(key, &record, 0), c.usable);
    EXPECT_EQ(record.lcid, c.expectLcid ? c.expectLcid : GetUserDefaultLCID());
    if (c.usable) EXPECT_EQ(Narrow(record.languageCode), c.expectCode);
    EXPECT_EQ(record.charset, c.expectCharset);
    EXPECT_EQ(CcGetCurrentLcid(), record.lcid);
    RegCloseKey(key);
  }
  // "xyz": the user default language, with the code as given.
  CcResetCurrentLanguage();
  HKEY key = Key(u"xyz");
  Set(key, u"Language", u"xyz");
  Set(key, u"LangResPath", u"/opt/lang");
  Set(key, u"KeepLocaleNumeric", 1);
  CcLanguageInfo record;
  EXPECT_TRUE(CcReadLanguageSettings(key, &record, 0));
  EXPECT_EQ(Narrow(record.languageCode), "xyz");
  EXPECT_EQ(Narrow(record.libraryFolder), "/opt/lang");
  EXPECT_TRUE(record.flags & CcLanguageInfo::kKeepNumericC);
  // A second reader gets the first one's language without reading its key.
  HKEY other = Key(u"other");
  Set(other, u"Language", u"fre");
  CcLanguageInfo second;
  EXPECT_TRUE(CcReadLanguageSettings(other, &second, 0));
  EXPECT_EQ(Narrow(second.languageCode), "xyz");
  EXPECT_EQ(Narrow(CcGetLanguageCode()), "xyz");
  CcReadLanguageSettings(other, &second, kCcReadLanguageAgain);
  EXPECT_EQ(Narrow(second.languageCode), "fre");
  RegCloseKey(key);
  RegCloseKey(other);
}

TEST_F(LanguageTest, LanguageLibraryPath) {
  CcLanguageInfo record;
  record.languageCode = u"eng";
  record.libraryFolder = u"C:\\Lang";
  EXPECT_EQ(Narrow(CcLanguageDllPath(u"A", nullptr, &record)), "C:\\Lang\\engA.dll");
  record.libraryFolder = u"/opt/lang";
  EXPECT_EQ(Narrow(CcLanguageDllPath(u"KSLRes.res", nullptr, &record)), "/opt/lang/engKSLRes.res");
  record.libraryFolder = u"";
  const std::string beside = Narrow(CcLanguageDllPath(u"B", nullptr, &record));
  EXPECT_EQ(beside.substr(beside.size() - 9), "/engB.dll");  // the program's folder
  record.languageCode = u"";
  EXPECT_TRUE(CcLanguageDllPath(u"A", nullptr, &record).IsEmpty());
  EXPECT_EQ(CcLoadLanguageDll(u"A", nullptr, &record), nullptr);
}

}  // namespace

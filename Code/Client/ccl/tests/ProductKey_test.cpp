#include <Ccl/CcReg.h>
#include <Ccl/ProductKey.h>

#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class ProductKeyTest : public ::testing::Test {
 protected:
  // Writes a value through a writing CcReg (which creates the key).
  static void WriteString(HKEY root, const char16_t* key, const char16_t* name, const char16_t* value) {
    CcReg reg(true);
    ASSERT_TRUE(reg.Open(root, key));
    ASSERT_TRUE(reg.WriteString(name, value));
  }
  static void WriteDword(HKEY root, const char16_t* key, const char16_t* name, DWORD value) {
    CcReg reg(true);
    ASSERT_TRUE(reg.Open(root, key));
    ASSERT_TRUE(reg.WriteDword(name, value));
  }

  CvTempStateRoot root_;
};

TEST_F(ProductKeyTest, ProductNameFromActiveProduct) {
  EXPECT_EQ(CcGetProductName().str(), u"Kestrane Corvana");
  EXPECT_EQ(CcGetProductName(true).str(), u"Halvex Corvana Enterprise");
  struct Case {
    const char16_t* active;
    const char16_t* name;
  } cases[] = {
      {u"Corvana", u"Kestrane Corvana"}, {u"Kestrane Other", u"Kestrane Other"}, {u"", u"Kestrane Corvana"},
      {u"KestraneX", u"KestraneX"},
  };
  for (const Case& c : cases) {
    WriteString(HKEY_LOCAL_MACHINE, u"Software\\Pellam", u"Active Product", c.active);
    EXPECT_EQ(CcGetProductName().str(), c.name);
  }
}

TEST_F(ProductKeyTest, KeyPaths) {
  struct Case {
    const char16_t* productKey;
    const char16_t* section;
    const char16_t* subKey;
    const char16_t* path;
  } cases[] = {
      {nullptr, u"CCL", u"Settings", u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\CCL\\Settings"},
      {nullptr, nullptr, nullptr, u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\"},
      {u"", u"Section", nullptr, u"Software\\Section\\"},
      {u"Vendor\\P", nullptr, u"Sub", u"Software\\Vendor\\P\\Sub"},
  };
  for (const Case& c : cases) EXPECT_EQ(CcRegKeyPath(c.productKey, c.section, c.subKey).str(), c.path);
  EXPECT_EQ(CcRegProductKeyPath(true).str(), u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion");
  EXPECT_EQ(CcRegProductKeyPath(false, u"X").str(), u"Pellam\\Kestrane Corvana\\CurrentVersion\\X");
}

TEST_F(ProductKeyTest, ReadsKeepDefaultsAndReportChanges) {
  DWORD value = 5;
  EXPECT_FALSE(CcReadUserSetting(u"CCL", u"Flags", &value));
  EXPECT_EQ(value, 5u);
  WriteDword(HKEY_CURRENT_USER, u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\CCL\\Settings", u"Flags", 5);
  EXPECT_FALSE(CcReadUserSetting(u"CCL", u"Flags", &value));
  WriteDword(HKEY_CURRENT_USER, u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\CCL\\Settings", u"Flags", 9);
  EXPECT_TRUE(CcReadUserSetting(u"CCL", u"Flags", &value));
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(CcGetDebugMode(), 0u);
  WriteDword(HKEY_CURRENT_USER, u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\Client\\Settings",
             u"DebugMode", 3);
  EXPECT_EQ(CcGetDebugMode(), 3u);

  DWORD machine = 1;
  EXPECT_FALSE(CcRegReadDword(nullptr, u"Sec", nullptr, u"N", &machine));
  WriteDword(HKEY_LOCAL_MACHINE, u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\Sec\\", u"N", 2);
  EXPECT_TRUE(CcRegReadDword(nullptr, u"Sec", nullptr, u"N", &machine));
  EXPECT_EQ(machine, 2u);

  CString text(u"default");
  EXPECT_FALSE(CcReadMachineString(u"Sec", u"Missing", &text));
  EXPECT_EQ(text.str(), u"default");
  std::u16string longText(300, u'x');
  WriteString(HKEY_LOCAL_MACHINE, u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion", u"Text", longText.c_str());
  WriteString(HKEY_LOCAL_MACHINE, u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion", u"Short", u"abc");
  EXPECT_TRUE(CcReadMachineString(nullptr, u"Short", &text));
  EXPECT_EQ(text.str(), u"abc");
  EXPECT_FALSE(CcReadMachineString(nullptr, u"Short", &text));
  EXPECT_FALSE(CcReadMachineString(nullptr, u"Text", &text));  // too long for the 256 characters read

  CString language;
  WriteString(HKEY_CURRENT_USER, u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion", u"Language", u"DEU");
  EXPECT_TRUE(CcReadUserLanguage(&language));
  EXPECT_EQ(language.str(), u"DEU");
  EXPECT_FALSE(CcReadUserLanguage(&language));
}

TEST_F(ProductKeyTest, ReadingObjectsNeverCreateKeys) {
  CcReg reader;
  EXPECT_FALSE(reader.OpenUserSettings(u"Nowhere"));
  DWORD value = 4;
  EXPECT_FALSE(reader.ReadDword(u"x", &value));
  EXPECT_EQ(value, 4u);
  CcReg writer(true);
  EXPECT_TRUE(writer.OpenUserSettings(u"Somewhere"));
  EXPECT_TRUE(writer.WriteString(u"s", nullptr));
  EXPECT_EQ(writer.GetType(), static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(writer.GetSize(), 2u);
  CcReg again;
  EXPECT_TRUE(again.OpenUserSettings(u"Somewhere"));
  CString empty(u"x");
  EXPECT_TRUE(again.ReadString(u"s", &empty));
  EXPECT_EQ(empty.str(), u"");
}

TEST_F(ProductKeyTest, ValueTypesPlayNoPart) {
  const char16_t* key = u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\App\\Settings";
  WriteString(HKEY_CURRENT_USER, key, u"Text", u"ABCD");
  WriteDword(HKEY_CURRENT_USER, key, u"Number", 0x00420041);
  std::u16string longText(600, u'y');
  WriteString(HKEY_CURRENT_USER, key, u"Long", longText.c_str());
  setenv("CCL_REG_TEST", "expanded", 1);
  WriteString(HKEY_CURRENT_USER, key, u"Env", u"%CCL_REG_TEST%\\x");
  CcReg reg;
  ASSERT_TRUE(reg.OpenUserSettings(u"App"));
  DWORD first = 0;
  EXPECT_TRUE(reg.ReadDword(u"Text", &first));
  EXPECT_EQ(first, 0x00420041u);  // "AB" as bytes
  CString text;
  EXPECT_TRUE(reg.ReadString(u"Number", &text));
  EXPECT_EQ(text.str(), u"AB");
  EXPECT_TRUE(reg.ReadString(u"Long", &text));
  EXPECT_EQ(text.str(), longText);
  EXPECT_TRUE(reg.ReadString(u"Env", &text, true));
  EXPECT_EQ(text.str(), u"expanded\\x");
  EXPECT_TRUE(reg.ReadString(u"Env", &text, false));
  EXPECT_EQ(text.str(), u"%CCL_REG_TEST%\\x");
  bool flag = false;
  EXPECT_TRUE(reg.ReadBool(u"Number", &flag));
  EXPECT_TRUE(flag);
}

TEST_F(ProductKeyTest, InstallFolder) {
  EXPECT_EQ(CcGetInstallFolder().str(), u"");
  const char16_t* key = u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion";
  struct Case {
    const char16_t* path;
    const char16_t* folder;
  } cases[] = {
      {u"C:\\Program\\app.exe", u"C:\\Program\\"}, {u"/opt/corvana/bin/console", u"/opt/corvana/bin/"},
      {u"app", u"app\\"},
  };
  for (const Case& c : cases) {
    WriteString(HKEY_LOCAL_MACHINE, key, u"PathName", c.path);
    CString full;
    EXPECT_EQ(CcGetInstallFolder(&full).str(), c.folder);
    EXPECT_EQ(full.str(), c.path);
  }
}

TEST_F(ProductKeyTest, OpenWithCommand) {
  CString command;
  std::vector<std::u16string> argv;
  EXPECT_FALSE(CcGetOpenWithCommand(u"/tmp/a b.txt", &command));
  EXPECT_EQ(command.str(), u"/tmp/a b.txt");
  EXPECT_FALSE(CcGetOpenWithArgv(u"/tmp/a b.txt", &argv));
  const char16_t* key = u"Software\\Classes\\Unknown\\shell\\openas\\command";
  WriteString(HKEY_LOCAL_MACHINE, key, nullptr, u"chooser --open");
  EXPECT_TRUE(CcGetOpenWithCommand(u"/tmp/a b.txt", &command));
  EXPECT_EQ(command.str(), u"chooser --open\"/tmp/a b.txt\"");
  EXPECT_TRUE(CcGetOpenWithArgv(u"/tmp/a b.txt", &argv));
  EXPECT_EQ(argv, (std::vector<std::u16string>{u"chooser", u"--open", u"/tmp/a b.txt"}));
  WriteString(HKEY_LOCAL_MACHINE, key, nullptr, u"\"/usr/bin/open with\" --file=%1 %1");
  EXPECT_TRUE(CcGetOpenWithCommand(u"/tmp/x;$(y)", &command));
  EXPECT_EQ(command.str(), u"\"/usr/bin/open with\" --file=/tmp/x;$(y) %1");
  EXPECT_TRUE(CcGetOpenWithArgv(u"/tmp/x;$(y)", &argv));
  EXPECT_EQ(argv, (std::vector<std::u16string>{u"/usr/bin/open with", u"--file=/tmp/x;$(y)", u"%1"}));
}

}  // namespace

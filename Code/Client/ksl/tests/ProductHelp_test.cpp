// Product texts, client kinds and program paths, and the help references of topics.
#include <Ksl/ClientKind.h>
#include <Ksl/Help.h>
#include <Ksl/ProductText.h>

#include <Ccl/CcReg.h>
#include <Ccl/CcWinApp.h>
#include <Ccl/Language.h>

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()).toStdString(); }

constexpr const char16_t* kProductKey = u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion";

void SetMachine(const char16_t* name, const char16_t* value) {
  CcReg reg(true);
  ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kProductKey));
  ASSERT_TRUE(reg.WriteString(name, value));
}

void RemoveMachine(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
}

void SetUseWebHelp(DWORD on) {
  CcReg reg(true);
  ASSERT_TRUE(reg.OpenUserSettings(u"Client"));
  ASSERT_TRUE(reg.WriteDword(u"UseWebHelp", on));
}

TEST(ProductText, NameAndItsExpansion) {
  RemoveMachine(u"ProductName");
  EXPECT_EQ(Narrow(KSL::GetProductName()), "Halvex Corvana Enterprise");
  EXPECT_EQ(Narrow(KSL::GetProductName(KSL::KS_NAME_NO_MAKER | KSL::KS_NAME_NO_EDITION, u"Administrator")),
            "Corvana Administrator");
  EXPECT_EQ(Narrow(KSL::ExpandProductName(u"$PRODUCTNAME and $PRODUCTNAME", KSL::KS_NAME_NO_MAKER)),
            "Corvana Enterprise and Corvana Enterprise");
  SetMachine(u"ProductName", u"Vault Suite");
  EXPECT_EQ(Narrow(KSL::GetProductName(KSL::KS_NAME_NO_MAKER, u"Console")), "Vault Suite Console");
  RemoveMachine(u"ProductName");
}

TEST(ProductText, ProfileNameOfTheApplicationObject) {
  EXPECT_TRUE(KSL::GetAppProfileName().IsEmpty());
  {
    CcWinApp app;
    app.InitCcl(u"VaultAdmin", nullptr, 0, CcWinApp::kKeepLocale);
    EXPECT_EQ(Narrow(KSL::GetAppProfileName()), "VaultAdmin");
    app.ExitInstance();
  }
  EXPECT_TRUE(KSL::GetAppProfileName().IsEmpty());
  CcResetCurrentLanguage();
}

TEST(ClientKind, KindsOfProgramsAndTheirPaths) {
  struct Title {
    const char16_t* title;
    DWORD kind;
  } titles[] = {{u"OfficeClient2", 0x4000}, {u"offlineclient", 0x20004000}, {u"BENCHMATEU", 0x10},
                {u"zuduverovo", 0x10},      {u"mmc", 0x80},                {u"ksvltcons", 0x80},
                {u"Configurator", 0x20},    {u"notepad", 0},               {u"", 0}};
  for (const Title& t : titles) EXPECT_EQ(KSL::ClientKindOfTitle(t.title), t.kind) << Narrow(CString(t.title));
  struct Path {
    const char16_t* install;
    DWORD kind;
    const char* expected;
  } paths[] = {
      {u"C:\\Apps\\BenchmateU.exe", 0x20, "C:\\Apps\\ConfiguratorU.exe"},
      {u"C:\\Apps\\BenchmateU.exe", 0, "C:\\Apps\\BenchmateU.exe"},
      {u"C:\\Apps\\BenchmateU.exe", 1, "C:\\Apps\\"},
      {u"C:\\Apps\\Benchmate.exe", 0x4000, "C:\\Apps\\OfficeClient.exe"},
      {u"/opt/corvana/bin/Benchmate", 0x20004000, "/opt/corvana/bin/OfflineClient"},
      {u"C:\\Apps\\U.exe", 0x10, "C:\\Apps\\Benchmate.exe"},  // a title of one letter is no "U" program
  };
  for (const Path& p : paths)
    EXPECT_EQ(Narrow(KSL::ClientExePathOf(CString(p.install), p.kind)), p.expected) << Narrow(CString(p.install));
  EXPECT_TRUE(KSL::ClientExePathOf(CString(u"/nonexistent/Benchmate"), 0x20, true).IsEmpty());
}

// The help files live in an installation folder of the test's own.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    const QString install = folder_.filePath(QStringLiteral("ksvltcons"));
    QFile(install).open(QIODevice::WriteOnly);
    QFile(folder_.filePath(QStringLiteral("Corvana_AG.chm"))).open(QIODevice::WriteOnly);
    SetMachine(u"PathName", reinterpret_cast<const char16_t*>(install.utf16()));
    folderText_ = (folder_.path() + u'/').toStdString();
  }
  void TearDown() override {
    RemoveMachine(u"PathName");
    RemoveMachine(u"WebHelpBaseURL");
    RemoveMachine(u"WebHelpVersion");
    SetUseWebHelp(1);
  }
  QTemporaryDir folder_;
  std::string folderText_;
};

TEST_F(HelpTest, TopicsAndRanges) {
  ASSERT_NE(KSL::FindHelpTopic(-1), nullptr);
  EXPECT_EQ(KSL::FindHelpTopic(-1)->id, 256);
  EXPECT_EQ(KSL::FindHelpTopic(0), nullptr);
  EXPECT_EQ(KSL::FindHelpTopic(1035), nullptr);
  ASSERT_NE(KSL::FindHelpTopic(1025), nullptr);
  EXPECT_EQ(KSL::FindHelpTopic(1025)->target, 506u);
  EXPECT_EQ(Narrow(KSL::GetTopicChmName(0x1FF)), "Corvana_UG");
  EXPECT_EQ(Narrow(KSL::GetTopicChmName(0x905)), "CorvanaFDAModule_CG");
  EXPECT_TRUE(KSL::GetTopicChmName(0x300).IsEmpty());
  EXPECT_EQ(KSL::GetTopicClientKind(0x700), 0x20000u);
  EXPECT_EQ(KSL::GetTopicClientKind(0x500), 0u);
  EXPECT_EQ(Narrow(KSL::GetHelpFileName(0x40)), "Corvana_AG.chm");
  EXPECT_EQ(Narrow(KSL::GetHelpFileName(0x800000)), "View_UG.chm");
  EXPECT_EQ(Narrow(KSL::GetHelpFileName(0x4000)), "Corvana_UG.chm");
  EXPECT_EQ(Narrow(KSL::GetHelpFilePath(0x80)), folderText_ + "Corvana_AG.chm");
  EXPECT_TRUE(KSL::GetHelpFilePath(0x20).IsEmpty());  // no configurator guide anywhere
  EXPECT_TRUE(KSL::SetAppHelpFile(0x20).IsEmpty());
  EXPECT_TRUE(KSL::GetAppHelpFile().IsEmpty());
}

TEST_F(HelpTest, ReferencesWithWebHelpOff) {
  SetUseWebHelp(0);
  struct Case {
    LONG topic;
    const char* tail;
  } cases[] = {
      {1033, ";#551"},                  // the kind's own help file: no file name inserted
      {256, ";Corvana_UG.chm::#1"},     // a desktop client's topic
      {4000, ";"},                      // no such topic: the file alone
  };
  for (const Case& c : cases) {
    const KSL::HelpReference reference = KSL::GetHelpTopicRef(c.topic, 0x80);
    EXPECT_FALSE(reference.web);
    EXPECT_EQ(Narrow(reference.text), folderText_ + "Corvana_AG.chm" + c.tail) << c.topic;
  }
}

TEST_F(HelpTest, WebAddresses) {
  SetMachine(u"WebHelpVersion", u"R7");
  SetMachine(u"WebHelpBaseURL", u"https://docs.example.org/help");
  KSL::HelpReference reference = KSL::GetHelpTopicRef(1024, 0x80);
  EXPECT_TRUE(reference.web);
  EXPECT_EQ(Narrow(reference.text), "https://docs.example.org/help/en/corvana/R7/ag/corvana_ag.htm#CSHID=576&Corvana WebHelp");
  EXPECT_EQ(Narrow(KSL::GetHelpTopicRef(1280, 0x80).text),
            "https://docs.example.org/help/en/apw/R7/ag/apw_ag.htm#CSHID=119&Corvana WebHelp");
  reference = KSL::GetHelpTopicRef(4000, 0x80);  // not in the table: an empty web reference
  EXPECT_TRUE(reference.web);
  EXPECT_TRUE(reference.text.IsEmpty());
  RemoveMachine(u"WebHelpBaseURL");
  const std::string site = Narrow(CString(KSL::kOnlineHelpSite)) + "R7/Content/Online_Help/";
  EXPECT_EQ(Narrow(KSL::GetWebHelpUrlFor(1040, 633, 0x80)),
            site + "AdminGuide/Vaults/WebvaneLocation/CreateWebvaneLocation.htm");
  EXPECT_EQ(Narrow(KSL::GetWebHelpUrlFor(261, 6, 0x80)), site + "UserGuide/Benchmate/Benchmate.htm");
  RemoveMachine(u"WebHelpVersion");
  EXPECT_EQ(Narrow(KSL::GetWebHelpUrlFor(1792, 107, 0x80)),
            Narrow(CString(KSL::kOnlineHelpSite)) + "2026/Content/Online_Help/VBScript_API/CorvanaEnterprise_ScriptEditor.htm");  // a script topic
}

}  // namespace

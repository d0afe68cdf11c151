// The application object: what InitCcl switches on for the flags it is given, the per-user options it reads,
// the window profile it keeps, and what ExitInstance writes and closes.
#include <Ccl/CcInterCommWnd.h>
#include <Ccl/CcReg.h>
#include <Ccl/CcWinApp.h>
#include <Ccl/Language.h>
#include <Ccl/ProductKey.h>
#include <Ccl/Text.h>

#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString Q(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }

void SetUserSetting(const char16_t* component, const char16_t* name, DWORD value) {
  CcReg reg(true);
  ASSERT_TRUE(reg.OpenUserSettings(component));
  ASSERT_TRUE(reg.WriteDword(name, value));
}

// Each test has a state root of its own: the settings one writes are not another's.
class CcWinAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<CvTempStateRoot>();
    CcResetCurrentLanguage();
  }
  void TearDown() override {
    CcResetCurrentLanguage();
    root_.reset();
  }

 private:
  std::unique_ptr<CvTempStateRoot> root_;
};

// The application's language library names the texts of text-or-id ids while the application lives; the control
// library's own resource library never does.
TEST_F(CcWinAppTest, TheLanguageLibraryHoldsTheApplicationsTexts) {
  {
    CcReg user(true);
    ASSERT_TRUE(user.OpenUserKey());
    ASSERT_TRUE(user.WriteString(u"Language", u"eng"));
  }
  const QString own = QStringLiteral("Loaded %d of %s");
  EXPECT_EQ(Q(CcLoadString(CcTextId(101))), own);
  {
    CcWinApp app;
    ASSERT_TRUE(app.InitCcl(u"CclLangTest", nullptr, 0, 0));
    ASSERT_NE(app.LanguageLibrary(), nullptr);
    EXPECT_EQ(Q(CcLoadString(CcTextId(101))), QStringLiteral("%d of %s loaded (language library)"));
    EXPECT_EQ(Q(CcLoadString(CcTextId(102))), QString());  // the library has no such string
  }
  EXPECT_EQ(Q(CcLoadString(CcTextId(101))), own);
}

TEST_F(CcWinAppTest, TheSnapInsFlagsSwitchOnNoServices) {
  {
    CcReg user(true);
    ASSERT_TRUE(user.OpenUserKey());
    user.WriteString(u"Features", u"0000000F");
  }
  CcWinApp app;
  app.SetApplicationId(128);
  std::vector<LPARAM> notes;
  QObject::connect(&app, &CcWinApp::notification, [&notes](DWORD, LPARAM value) { notes.push_back(value); });
  ASSERT_TRUE(app.InitCcl(u"AppSnapIn", nullptr, 77, CcWinApp::kControlContainer));
  EXPECT_TRUE(notes.empty());
  EXPECT_FALSE(app.InterComm().IsCreated());
  EXPECT_EQ(app.Log().mode, 0x372u);  // the defaults, never read nor opened
  EXPECT_EQ(Q(app.Title()), QStringLiteral("Halvex Corvana Enterprise"));
  EXPECT_EQ(Q(app.RegistryKey()), QStringLiteral("Pellam\\Kestrane Corvana\\CurrentVersion"));
  EXPECT_NE(app.Language().lcid, CcLanguageInfo::kNoLanguage);
  EXPECT_TRUE(app.SavesStates());
  EXPECT_EQ(app.ApplicationLook(), 2u);
  for (int bit = 0; bit < 6; ++bit) EXPECT_EQ(app.Features().Get(bit), bit < 4) << bit;
  EXPECT_EQ(app.DefaultHelpId(), 77u);
  // The window profile lives below the product key, under the application's name.
  ASSERT_EQ(CcAppProfile::Current(), &app);
  EXPECT_TRUE(app.WriteProfileString(QStringLiteral("Layout\\Dialog_1f4"), QStringLiteral("WindowPlacement"),
                                     QStringLiteral("1,2,3,4,1,0")));
  EXPECT_EQ(app.GetProfileString(QStringLiteral("Layout\\Dialog_1f4"), QStringLiteral("WindowPlacement"), QString()),
            QStringLiteral("1,2,3,4,1,0"));
  CcReg placement;
  EXPECT_TRUE(placement.Open(HKEY_CURRENT_USER,
                             u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\AppSnapIn\\Layout\\Dialog_1f4"));
  app.ExitInstance();
  EXPECT_TRUE(notes.empty());
}

TEST_F(CcWinAppTest, LoggingInterCommAndNotifications) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("app.log"));
  {
    CcReg settings(true);
    ASSERT_TRUE(settings.OpenUserSettings(u"AppLogged"));
    CcReg log(true);
    ASSERT_TRUE(log.Open(settings.GetKey(), u"Log"));
    log.WriteDword(u"Mode", CC_LOG_FILE | CC_LOG_TYPE | CC_LOG_RECORD);
    log.WriteString(u"File", reinterpret_cast<const char16_t*>(path.utf16()));
  }
  SetUserSetting(u"AppLogged", u"SaveStates", 0);
  SetUserSetting(u"Client", u"ApplicationLook", 5);
  std::vector<LPARAM> notes;
  {
    CcWinApp app;
    app.SetApplicationId(9);
    QObject::connect(&app, &CcWinApp::notification, [&notes](DWORD id, LPARAM value) {
      EXPECT_EQ(id, 9u);
      notes.push_back(value);
    });
    ASSERT_TRUE(app.InitCcl(u"AppLogged", u"Logged", 0,
                            CcWinApp::kNotifications | CcWinApp::kLogging | CcWinApp::kInterComm | CcWinApp::kKeepLocale));
    EXPECT_FALSE(app.SavesStates());
    EXPECT_EQ(app.ApplicationLook(), 5u);
    EXPECT_EQ(Q(app.Title()), QStringLiteral("Logged"));
    ASSERT_EQ(CcInterCommWnd::Find().size(), 1u);
    EXPECT_EQ(CcInterCommWnd::Find()[0].name, QStringLiteral("AppLogged"));
    app.ExitInstance();
    EXPECT_TRUE(CcInterCommWnd::Find().empty());
  }
  EXPECT_EQ(notes, (std::vector<LPARAM>{0x300, 0x100, 0x400, 0x200}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Type")));
  EXPECT_TRUE(lines[2].contains(QStringLiteral("CONNECT")));
  EXPECT_TRUE(lines[2].contains(QStringLiteral("File=") + path));
  EXPECT_TRUE(lines[3].endsWith(QStringLiteral("AppLogged starts logging")));
  EXPECT_TRUE(lines[4].endsWith(QStringLiteral("AppLogged ends logging")));
  EXPECT_TRUE(lines[5].contains(QStringLiteral("DISCONNECT")));
}

}  // namespace

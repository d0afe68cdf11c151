// Connection strings with their passwords masked, object creation with its three ways of reporting, the account
// and password dialogs and the free drive letters.
#include "SnapinFixture.h"

#include "AccountDialog.h"
#include "AccountDomainDialog.h"
#include "ConnectionString.h"
#include "ConnectionStringDialog.h"
#include "DriveLetters.h"
#include "MaintenanceWizard.h"
#include "MgmtsnapResIds.h"
#include "ObjectCreation.h"
#include "SnapinMessageBox.h"
#include "ToolMessages.h"

#include <Ccl/CcRichMsgBox.h>
#include <Ccl/DialogApi.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsUtilities.h>
#include <Ccl/_com_error.h>
#include <Com/BStr.h>

#include <QApplication>
#include <QTimer>

#include <string>
#include <vector>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

// Answers every message box with answer and keeps their texts.
class MessageRecorder {
 public:
  explicit MessageRecorder(int answer = kIdOk) {
    SnapinMessageBox::SetAnswer([this, answer](const CString& text, UINT) {
      shown.push_back(Narrow(text));
      return answer;
    });
  }
  ~MessageRecorder() { SnapinMessageBox::SetAnswer(nullptr); }
  std::vector<std::string> shown;
};

void SetText(CcDialog& dialog, int id, const char16_t* text) { SetDlgItemTextW(dialog.handle(), id, text); }

}  // namespace

TEST(ConnectionString, PasswordsAreMaskedAndPutBackOnlyWhereTheMaskStayed) {
  struct Case {
    const char16_t* given;
    const char16_t* masked;
    const char16_t* unmaskedPart;
    bool found;
    const char16_t* edited;  // the masked string as the user left it
    const char16_t* saved;
  } cases[] = {
      {u"Provider=SQLOLEDB;PASSWORD=abc;User ID=sa", u"Provider=SQLOLEDB;PASSWORD=***;User ID=sa", u"PASSWORD=abc",
       true, u"Provider=SQLOLEDB;PASSWORD=***;User ID=sa", u"Provider=SQLOLEDB;PASSWORD=abc;User ID=sa"},
      // A new password is kept, also one that holds a "*".
      {u"Password=abc;Data Source=db", u"Password=***;Data Source=db", u"Password=abc", true,
       u"Password=n*w;Data Source=db", u"Password=n*w;Data Source=db"},
      {u"Password=;User ID=sa", u"Password=;User ID=sa", u"Password=", true, u"Password=;User ID=sa",
       u"Password=;User ID=sa"},
      // Separators at the ends go, empty parts in the middle stay.
      {u";;Data Source=db;;Catalog=x;;", u"Data Source=db;;Catalog=x", u"", false, u"Data Source=db;;Catalog=x",
       u"Data Source=db;;Catalog=x"},
      {u"", u"", u"", false, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.given));
    CString text(c.given), unmasked;
    EXPECT_EQ(c.found, ConnectionString::Mask(&text, &unmasked));
    EXPECT_EQ(Narrow(c.masked), Narrow(text));
    EXPECT_EQ(Narrow(c.unmaskedPart), Narrow(unmasked));
    CString edited(c.edited);
    EXPECT_EQ(c.found, ConnectionString::Unmask(&edited, unmasked));
    EXPECT_EQ(Narrow(c.saved), Narrow(edited));
  }
  BSTR connection = SysAllocString(u"Password=pw1;Provider=P"), part = nullptr;
  EXPECT_EQ(1, KsMaskConnectionPassword(&connection, &part));
  EXPECT_EQ(u"Password=***;Provider=P", std::u16string(connection));
  EXPECT_EQ(1, KsUnmaskConnectionPassword(&connection, part));
  EXPECT_EQ(u"Password=pw1;Provider=P", std::u16string(connection));
  SysFreeString(connection);
  SysFreeString(part);
}

TEST(ConnectionStringDialog, EditsTheNamedPartsAndKeepsTheOthers) {
  CvTempStateRoot root;  // what the dialogs read and write goes to a root of the test's own
  const ConnectionStringDialog::Fields fields =
      ConnectionStringDialog::Read(u"Provider=SQLOLEDB;Persist Security Info=False; user id =sa;Password=pw");
  EXPECT_EQ("SQLOLEDB", Narrow(fields.provider));
  EXPECT_EQ("sa", Narrow(fields.user));
  EXPECT_EQ("pw", Narrow(fields.password));
  EXPECT_EQ("Persist Security Info=False", Narrow(fields.other));
  EXPECT_EQ("Provider=SQLOLEDB;User ID=sa;Password=pw;Persist Security Info=False",
            Narrow(ConnectionStringDialog::Write(fields)));

  struct Case {
    const char16_t* password;
    int button;
    const char* saved;
    size_t messages;
  } cases[] = {{u"new", IDOK, "Provider=SQLOLEDB;Data Source=db2;Password=new", 0},
               {u"new", IDCANCEL, "Provider=SQLOLEDB;Password=old", 0},
               // A ";" cannot be kept in the string: refused, the dialog stays until Cancel.
               {u"a;b", IDOK, "Provider=SQLOLEDB;Password=old", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    MessageRecorder messages;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<CcDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, dialog);
      EXPECT_EQ(QStringLiteral("SQLOLEDB"), CcDialog::WindowText(dialog->item(ConnectionStringDialog::kProviderId)));
      SetText(*dialog, ConnectionStringDialog::kDataSourceId, u"db2");
      SetText(*dialog, ConnectionStringDialog::kPasswordId, c.password);
      dialog->sendCommand(c.button, BN_CLICKED, nullptr);
      if (dialog->isVisible()) dialog->sendCommand(IDCANCEL, BN_CLICKED, nullptr);
    });
    BSTR connection = SysAllocString(u"Provider=SQLOLEDB;Password=old");
    EXPECT_EQ(S_OK, KsEditConnectionString(nullptr, &connection, 0));
    if (c.button == IDCANCEL || c.messages) {
      EXPECT_EQ(u"Provider=SQLOLEDB;Password=old", std::u16string(connection));
    } else {
      EXPECT_EQ(c.saved, QString::fromUtf16(connection).toStdString());
    }
    EXPECT_EQ(c.messages, messages.shown.size());
    SysFreeString(connection);
  }
}

TEST(ObjectCreation, AFailureIsShownReturnedOrRaisedAsTheCallerAsks) {
  CvTempStateRoot root;  // what the dialogs read and write goes to a root of the test's own
  constexpr CLSID kNoSuchClass = {0x0BADC1A5, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
  struct Case {
    DWORD flags;
    size_t shown;
    bool raised;
  } cases[] = {{0, 1, false}, {ObjectCreation::kReportSilent, 0, false}, {ObjectCreation::kReportRaise, 0, true},
               {ObjectCreation::kReportRaise | ObjectCreation::kReportSilent, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    MessageRecorder messages;
    void* object = reinterpret_cast<void*>(1);
    bool raised = false;
    HRESULT hr = S_OK;
    try {
      hr = KsCreateInstanceReporting(kNoSuchClass, IID_IUnknown, &object, u"Test::Missing", c.flags);
    } catch (const _com_error& error) {
      raised = true;
      hr = error.Error();
      BSTR description = error.Description();
      ASSERT_NE(nullptr, description);
      EXPECT_TRUE(QString::fromUtf16(description).startsWith(QStringLiteral("Cannot create instance of Test::Missing.")));
      SysFreeString(description);
    }
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(c.raised, raised);
    ASSERT_EQ(c.shown, messages.shown.size());
    if (c.shown) EXPECT_EQ(0u, messages.shown[0].find("$RTF+Cannot create instance of $B+Test::Missing$B-."));
  }
  IUnknown* made = nullptr;
  EXPECT_EQ(E_NOINTERFACE, KsCreateInstanceInServer(nullptr, kNoSuchClass, &made, u"", ObjectCreation::kReportSilent));
}

TEST(AccountDialog, OkChecksThePasswordsTheAccountAndABlankPassword) {
  CvTempStateRoot root;  // what the dialogs read and write goes to a root of the test's own
  struct Case {
    WORD dialog;
    const char16_t* first;
    const char16_t* password;
    const char16_t* confirm;
    int answer;                // to the blank-password question
    const char* message;       // the start of the message shown, or none
    bool accepted;
  } cases[] = {
      {AccountDialog::kTaskAccountTemplate, u"CORP\\task", u"Secret", u"secret", kIdYes, "The password entries", false},
      {AccountDialog::kTaskAccountTemplate, u"CORP\\task", u"secret", u"", kIdYes, "The password entries", false},
      {AccountDialog::kTaskAccountTemplate, u" \t", u"secret", u"secret", kIdYes, "You must enter", false},
      {AccountDialog::kTaskAccountTemplate, u"CORP\\task", u"", u"", kIdNo, "No password has been", false},
      {AccountDialog::kTaskAccountTemplate, u"CORP\\task", u"", u"", kIdYes, "No password has been", true},
      {AccountDialog::kTaskAccountTemplate, u"CORP\\task", u"secret", u"secret", kIdYes, nullptr, true},
      // The old password of a change is no account: it may be blank.
      {AccountDialog::kPasswordChangeTemplate, u"", u"new", u"new", kIdYes, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.first) + "/" + Narrow(c.password) + "/" + Narrow(c.confirm));
    MessageRecorder messages(c.answer);
    AccountDialog dialog(c.dialog, nullptr, CString());
    ASSERT_FALSE(dialog.dialogTemplate().items.empty());
    dialog.initialize();
    SetText(dialog, c.dialog == AccountDialog::kTaskAccountTemplate ? AccountDialog::kAccountId
                                                                     : AccountDialog::kOldPasswordId,
            c.first);
    SetText(dialog, AccountDialog::kPasswordId, c.password);
    SetText(dialog, AccountDialog::kConfirmId, c.confirm);
    dialog.sendCommand(IDOK, BN_CLICKED, nullptr);
    if (c.message) {
      ASSERT_EQ(1u, messages.shown.size());
      EXPECT_EQ(0u, messages.shown[0].find(c.message)) << messages.shown[0];
    } else {
      EXPECT_TRUE(messages.shown.empty());
    }
    EXPECT_EQ(c.accepted ? IDOK : IDCANCEL, dialog.result());
    if (c.accepted) EXPECT_EQ(Narrow(c.first), Narrow(dialog.first()));
    if (!c.accepted && std::string(c.message).find("You must") == std::string::npos)
      EXPECT_EQ(dialog.item(AccountDialog::kPasswordId), dialog.focusWidget());
  }
}

// The maintenance wizard asks for the account its scheduled task runs as starting from the task's account (the
// calling user's when the task has none); OK hands back the account shown and the password typed.
TEST(AccountDialog, TheMaintenanceWizardsTaskAccountStartsFromTheTasksAccount) {
  CvTempStateRoot root;  // what the dialogs read and write goes to a root of the test's own
  BStr caller;
  ASSERT_EQ(S_OK, KsGetUserSamName(&caller));
  ToolCommand command;
  command.id = kCmdPrepareForBackup;
  const std::shared_ptr<MaintenanceWizardData> data = MaintenanceWizard::MakeData(command);
  ASSERT_NE(nullptr, data);
  ASSERT_TRUE(data->askAccount);
  const struct {
    const char16_t* given;
    std::u16string shown;
  } cases[] = {{u"CORP\\task", u"CORP\\task"}, {u"", std::u16string(caller.View())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(CString(c.given)));
    std::u16string shown = u"<not asked>";
    QTimer::singleShot(0, [&shown] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* dialog = dynamic_cast<AccountDialog*>(modal);
      if (!dialog) {
        if (modal) modal->close();  // never left waiting for an answer
        return;
      }
      shown = CcDialog::WindowText(dialog->item(AccountDialog::kAccountId)).toStdU16String();
      SetText(*dialog, AccountDialog::kPasswordId, u"secret");
      SetText(*dialog, AccountDialog::kConfirmId, u"secret");
      dialog->sendCommand(IDOK, BN_CLICKED, nullptr);
      if (dialog->isVisible()) dialog->sendCommand(IDCANCEL, BN_CLICKED, nullptr);
    });
    CString account(c.given), password;
    EXPECT_TRUE(data->askAccount(&account, &password));
    EXPECT_EQ(Narrow(CString(c.shown.c_str())), Narrow(CString(shown.c_str())));
    EXPECT_EQ(Narrow(CString(c.shown.c_str())), Narrow(account));
    EXPECT_EQ("secret", Narrow(password));
  }
}

TEST(AccountDomainDialog, TheDomainIsNeededUnlessTheUserNamesIt) {
  CvTempStateRoot root;  // what the dialogs read and write goes to a root of the test's own
  struct Case {
    const char16_t* user;
    const char16_t* domain;
    bool ok;
    bool domainEnabled;
    const char* account;
  } cases[] = {{u"", u"CORP", false, true, nullptr},
               {u"SRV\\admin", u"CORP", true, false, "SRV\\admin"},
               {u"admin", u"CORP", true, true, "CORP\\admin"},
               {u"admin", u"  ", false, true, nullptr},
               // A backslash first is no domain of its own.
               {u"\\admin", u"", false, true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.user) + "@" + Narrow(c.domain));
    AccountDomainDialog dialog(nullptr, CString(u"CORP"), CString(u"X\\y"));
    ASSERT_FALSE(dialog.dialogTemplate().items.empty());
    dialog.initialize();
    EXPECT_EQ(QStringLiteral("X\\y"), CcDialog::WindowText(dialog.item(AccountDomainDialog::kUserId)));
    SetText(dialog, AccountDomainDialog::kDomainId, c.domain);
    SetText(dialog, AccountDomainDialog::kUserId, c.user);
    EXPECT_EQ(c.ok, dialog.item(IDOK)->isEnabled());
    EXPECT_EQ(c.domainEnabled, dialog.item(AccountDomainDialog::kDomainId)->isEnabled());
    EXPECT_EQ(c.domainEnabled, dialog.item(AccountDomainDialog::kDomainLabelId)->isEnabled());
    dialog.sendCommand(IDOK, BN_CLICKED, nullptr);
    EXPECT_EQ(c.account ? IDOK : IDCANCEL, dialog.result());
    if (c.account) EXPECT_EQ(c.account, Narrow(dialog.account()));
  }
}

TEST(DriveLetters, FreeLettersAndTheLetterChosen) {
  const auto bit = [](char letter) { return DWORD{1} << (letter - 'A'); };
  const DWORD all = (DWORD{1} << 26) - 1;
  struct Case {
    DWORD inUse, otherVault, remembered;
    char16_t current;
    DWORD free;
    int selection;
  } cases[] = {
      // Another computer: A, B and C are never offered unless current.
      {bit('A') | bit('B') | bit('C'), 0, 0, 0, all & ~(bit('A') | bit('B') | bit('C')), 'V' - 'D'},
      {bit('A') | bit('B') | bit('C'), 0, 0, u'C', all & ~(bit('A') | bit('B')), 'C' - 'C'},
      // A letter of another vault is free; a remembered one is not; V: in use -> the last letter.
      {bit('C') | bit('M') | bit('V'), bit('M'), bit('W'), 0, all & ~(bit('C') | bit('V') | bit('W')), 22},
      {all, 0, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inUse);
    const DWORD free = DriveLetters::FreeLetters(c.inUse, c.otherVault, c.remembered, c.current);
    EXPECT_EQ(c.free, free);
    EXPECT_EQ(c.selection, DriveLetters::Selection(free, c.current));
  }
}

TEST(ConsoleMessageBox, TheStringIsFormattedWithTheComputersName) {
  MessageRecorder messages(kIdYes);
  EXPECT_EQ(kIdYes, SnapinMessageBox::ShowInConsole(nullptr, 1056, kMbOk, CString(u"Backup.htm"), u"SRV1"));
  ASSERT_EQ(1u, messages.shown.size());
  EXPECT_EQ("$RTF+You should schedule $B+Prepare for Backup$B- for one or more vaults on $B+SRV1$B-.",
            messages.shown[0]);
  EXPECT_EQ(kIdCancel, SnapinMessageBox::ShowInConsole(nullptr, 19999, kMbOk, CString(), u"SRV1"));
  EXPECT_EQ(1u, messages.shown.size());
}

// A tool message is shown over the caller's window and gives the button pressed; a caller with no window shows
// nothing and gets Cancel.
TEST_F(SnapinTest, AToolMessageIsShownOnlyOverAWindow) {
  ToolCommand command;
  command.computer = CString(u"SRV1");
  QWidget window;
  struct Case {
    QWidget* parent;
    int answer;
    size_t shown;
  } cases[] = {{&window, kIdRetry, 1u}, {nullptr, kIdCancel, 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parent ? "a window" : "no window");
    MessageRecorder messages(kIdRetry);
    EXPECT_EQ(c.answer, ToolMessages::Show(c.parent, KSTOOLS_E_CANNOTACCESSREGISTRY, E_ACCESSDENIED, nullptr,
                                           command, 0));
    EXPECT_EQ(c.shown, messages.shown.size());
  }
}

// A tool message given a help reference offers Help on that topic in its box (shown for real, on the test's own
// state root); one without offers no Help.
TEST_F(SnapinTest, AToolMessageWithAHelpReferenceOffersHelp) {
  ToolCommand command;
  command.computer = CString(u"SRV1");
  QWidget window;
  for (const bool withHelp : {false, true}) {
    SCOPED_TRACE(withHelp);
    bool asked = false;
    DWORD flags = 0;
    QTimer::singleShot(0, [&]() {
      QWidget* modal = QApplication::activeModalWidget();
      auto* box = dynamic_cast<CcRichMsgBox*>(modal);
      if (!box) {
        if (modal) modal->close();  // never left waiting for an answer
        return;
      }
      asked = true;
      flags = box->Flags();
      box->sendCommand(IDOK, BN_CLICKED, nullptr);
    });
    const CString topic = withHelp ? CString(u"Admin.chm::/online_help/adminguide/registry.htm") : CString();
    EXPECT_EQ(kIdOk, ToolMessages::Show(&window, KSTOOLS_E_CANNOTACCESSREGISTRY, E_ACCESSDENIED, nullptr, command, 0,
                                        topic));
    EXPECT_TRUE(asked);
    EXPECT_EQ(withHelp, (flags & CcRichMsgBox::kHelpButton) != 0);
  }
}

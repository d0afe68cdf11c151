// Dialogs built from the test program's templates: the controls, their ids, styles, texts and places, and the
// dialog calls and notifications the dialog code relies on.
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include "data/TestDialogIds.h"

#include <Resources/Resources.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

DialogTemplate Load(WORD id) {
  std::optional<DialogTemplate> found = DialogTemplate::Load(nullptr, id);
  if (!found) throw std::runtime_error("test dialog missing");
  return *found;
}

// Records the notifications the dialog code receives and ends the dialog on OK and Cancel as handler classes do.
class RecordingDialog : public CcDialog {
 public:
  explicit RecordingDialog(double scale = 1.0) : CcDialog(Load(IDD_EVERY_CONTROL), nullptr, scale) {}
  std::vector<std::pair<int, int>> commands;
  int initCount = 0;

 protected:
  BOOL OnInitDialog() override {
    ++initCount;
    SetDlgItemTextW(handle(), IDC_NAME, u"initial");
    return TRUE;
  }
  BOOL OnCommand(WORD id, WORD code, HWND control) override {
    commands.emplace_back(id, code);
    return CcDialog::OnCommand(id, code, control);
  }
};

std::u16string ItemText(HWND dialog, int id) {
  WCHAR buffer[256];
  UINT length = GetDlgItemTextW(dialog, id, buffer, 256);
  return std::u16string(buffer, length);
}

TEST(CcDialog, BuildsEachControlKindAtItsDialogUnitPlace) {
  RecordingDialog dialog;
  const HWND h = dialog.handle();
  EXPECT_TRUE(qobject_cast<QLabel*>(dialog.item(IDC_NAME_LABEL)));
  EXPECT_TRUE(qobject_cast<QLineEdit*>(dialog.item(IDC_NAME)));
  EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(dialog.item(IDC_NOTES)));
  EXPECT_TRUE(qobject_cast<QCheckBox*>(dialog.item(IDC_CHECK)));
  EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.item(IDC_RADIO_A)));
  EXPECT_TRUE(qobject_cast<QGroupBox*>(dialog.item(IDC_GROUP)));
  EXPECT_TRUE(qobject_cast<QListWidget*>(dialog.item(IDC_LIST)));
  EXPECT_FALSE(qobject_cast<QComboBox*>(dialog.item(IDC_DROPLIST))->isEditable());
  EXPECT_TRUE(qobject_cast<QComboBox*>(dialog.item(IDC_DROPDOWN))->isEditable());
  EXPECT_TRUE(qobject_cast<QScrollBar*>(dialog.item(IDC_SCROLL)));
  EXPECT_TRUE(qobject_cast<QTreeWidget*>(dialog.item(IDC_LISTVIEW)));
  EXPECT_TRUE(qobject_cast<QProgressBar*>(dialog.item(IDC_PROGRESS)));
  EXPECT_TRUE(qobject_cast<QTextEdit*>(dialog.item(IDC_RICH)));
  EXPECT_TRUE(qobject_cast<QPushButton*>(dialog.item(IDOK))->isDefault());
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.item(IDC_NAME_LABEL))->buddy(), dialog.item(IDC_NAME));
  EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.item(IDC_COUNT))->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

  const DialogUnits& units = dialog.units();
  ASSERT_GT(units.baseX(), 2);
  ASSERT_GT(units.baseY(), 8);
  EXPECT_EQ(dialog.size(), QSize(units.toPixelsX(320), units.toPixelsY(210)));
  EXPECT_EQ(dialog.item(IDC_NAME)->geometry(), units.toPixels(50, 7, 110, 14));
  EXPECT_EQ(dialog.item(IDOK)->geometry(), units.toPixels(204, 189, 50, 14));

  EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, IDC_HIDDEN)));
  EXPECT_TRUE(dialog.item(IDC_HIDDEN)->isHidden());
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_DISABLED)));
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(h, IDC_LIST)), IDC_LIST);
  EXPECT_EQ(GetDlgItem(h, 4321), nullptr);
  EXPECT_EQ(ItemText(h, IDC_NAME_LABEL), u"&Name:");
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.item(IDC_NAME_LABEL))->text(), QStringLiteral("&Name:"));
}

TEST(CcDialog, DialogUnitsFollowTheFontsAverageCharacter) {
  QFont font = DialogUnits::TemplateFont(u"MS Shell Dlg", 8, 0, false, 1.0);
  EXPECT_EQ(font.pixelSize(), 11);  // 8 points at 96 dots per inch, rounded as the platform rounds
  EXPECT_EQ(DialogUnits::TemplateFont(u"MS Shell Dlg", 8, 0, false, 2.0).pixelSize(), 21);
  const DialogUnits units(6, 13);
  EXPECT_EQ(units.toPixels(4, 8, 50, 14), QRect(6, 13, 75, 23));
  EXPECT_EQ(units.toPixelsX(7), 11);  // 10.5 rounds up
  RecordingDialog small(1.0), large(2.0);
  EXPECT_GT(large.units().baseX(), small.units().baseX() * 3 / 2);
  EXPECT_GT(large.width(), small.width() * 3 / 2);
}

TEST(CcDialog, TextAndNumberCallsByIdAndTheHandlesTheyRefuse) {
  RecordingDialog dialog;
  const HWND h = dialog.handle();
  EXPECT_TRUE(SetDlgItemInt(h, IDC_COUNT, 42, FALSE));
  EXPECT_EQ(ItemText(h, IDC_COUNT), u"42");
  struct Case {
    const char16_t* text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  };
  const Case cases[] = {{u"42", FALSE, 42, TRUE},        {u"  17 ", FALSE, 17, TRUE},
                        {u"-5", TRUE, static_cast<UINT>(-5), TRUE}, {u"-5", FALSE, 0, FALSE},
                        {u"abc", FALSE, 0, FALSE},       {u"", FALSE, 0, FALSE},
                        {u"4294967296", FALSE, 0, FALSE}, {u"3000000000", TRUE, 0, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    SetDlgItemTextW(h, IDC_NAME, c.text);
    BOOL translated = 2;
    EXPECT_EQ(GetDlgItemInt(h, IDC_NAME, &translated, c.isSigned), c.value);
    EXPECT_EQ(translated, c.translated);
  }
  SetDlgItemInt(h, IDC_NAME, static_cast<UINT>(-12), TRUE);
  EXPECT_EQ(ItemText(h, IDC_NAME), u"-12");

  // A short buffer gets what fits and a terminator.
  SetDlgItemTextW(h, IDC_NAME, u"abcdef");
  WCHAR small[4];
  EXPECT_EQ(GetDlgItemTextW(h, IDC_NAME, small, 4), 3u);
  EXPECT_EQ(std::u16string(small), u"abc");

  // A label that shows a mnemonic keeps its text as given; a button too.
  SetDlgItemTextW(h, IDC_RIGHT, u"A && B");
  EXPECT_EQ(ItemText(h, IDC_RIGHT), u"A && B");
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.item(IDC_RIGHT))->text(), QStringLiteral("A & B"));
  // SS_NOPREFIX: the text is shown as it is.
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.item(IDC_CENTER))->text(), QStringLiteral("Centred & co"));
  SetDlgItemTextW(h, IDC_CENTER, u"A && B");
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.item(IDC_CENTER))->text(), QStringLiteral("A && B"));

  // Stale and foreign handles fail instead of being followed.
  HWND name = GetDlgItem(h, IDC_NAME);
  EXPECT_FALSE(SetDlgItemTextW(name, IDC_NAME, u"x"));  // an item is no dialog
  int notAWidget = 0;
  EXPECT_FALSE(EnableWindow(reinterpret_cast<HWND>(&notAWidget), TRUE));
  HWND gone;
  {
    RecordingDialog other;
    gone = GetDlgItem(other.handle(), IDC_NAME);
  }
  EXPECT_FALSE(SetWindowTextW(gone, u"x"));
  EXPECT_EQ(GetDlgCtrlID(gone), 0);
}

// Clicks a check box or radio button in the middle of its rectangle, beyond its text, where the platform's
// buttons take clicks too.
void ClickMiddle(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

TEST(CcDialog, ButtonsCheckAsTheirStylesSay) {
  RecordingDialog dialog;
  dialog.show();
  const HWND h = dialog.handle();
  // A manual check box leaves the check to the code; the automatic one checks itself.
  ClickMiddle(dialog.item(IDC_CHECK));
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_CHECK), BST_UNCHECKED);
  CheckDlgButton(h, IDC_CHECK, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_CHECK), BST_CHECKED);
  ClickMiddle(dialog.item(IDC_AUTOCHECK));
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_AUTOCHECK), BST_CHECKED);
  // Automatic radio buttons clear the others of their group (up to the next WS_GROUP), not beyond.
  CheckDlgButton(h, IDC_MANUAL_RADIO, BST_CHECKED);
  ClickMiddle(dialog.item(IDC_RADIO_B));
  ClickMiddle(dialog.item(IDC_RADIO_C));
  ClickMiddle(dialog.item(IDC_RADIO_C));  // a second click keeps it checked
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO_A), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO_B), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO_C), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_MANUAL_RADIO), BST_CHECKED);
  ClickMiddle(dialog.item(IDC_MANUAL_RADIO));  // manual: unchanged by the click
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_MANUAL_RADIO), BST_CHECKED);
  CheckRadioButton(h, IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_A);
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO_A), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO_C), BST_UNCHECKED);
  // Every click reached the code as BN_CLICKED, the programmatic checks did not.
  const std::vector<std::pair<int, int>> clicks = {
      {IDC_CHECK, BN_CLICKED}, {IDC_AUTOCHECK, BN_CLICKED}, {IDC_RADIO_B, BN_CLICKED},
      {IDC_RADIO_C, BN_CLICKED}, {IDC_RADIO_C, BN_CLICKED}, {IDC_MANUAL_RADIO, BN_CLICKED}};
  std::vector<std::pair<int, int>> seen;
  for (const auto& c : dialog.commands)
    if (c.second == BN_CLICKED) seen.push_back(c);
  EXPECT_EQ(seen, clicks);
  // Hiding and disabling by handle.
  EXPECT_TRUE(ShowWindow(GetDlgItem(h, IDC_PUSH), SW_HIDE));
  EXPECT_FALSE(dialog.item(IDC_PUSH)->isVisible());
  EXPECT_FALSE(ShowWindow(GetDlgItem(h, IDC_HIDDEN), SW_SHOW));
  EXPECT_TRUE(dialog.item(IDC_HIDDEN)->isVisible());
  EXPECT_TRUE(EnableWindow(GetDlgItem(h, IDC_DISABLED), TRUE));
  EXPECT_FALSE(EnableWindow(GetDlgItem(h, IDC_DISABLED), FALSE));
}

TEST(CcDialog, ListBoxMessages) {
  RecordingDialog dialog;
  dialog.show();
  const HWND h = dialog.handle();
  auto send = [&](UINT message, WPARAM w, const char16_t* text) {
    return SendDlgItemMessageW(h, IDC_LIST, message, w, reinterpret_cast<LPARAM>(text));
  };
  // LBS_SORT: added strings take their sorted place, without case; insert puts them where asked.
  EXPECT_EQ(send(LB_ADDSTRING, 0, u"pear"), 0);
  EXPECT_EQ(send(LB_ADDSTRING, 0, u"Apple"), 0);
  EXPECT_EQ(send(LB_ADDSTRING, 0, u"banana"), 1);
  EXPECT_EQ(send(LB_INSERTSTRING, 0, u"zebra"), 0);
  EXPECT_EQ(send(LB_INSERTSTRING, static_cast<WPARAM>(-1), u"last"), 4);
  EXPECT_EQ(send(LB_INSERTSTRING, 9, u"beyond"), LB_ERR);
  EXPECT_EQ(send(LB_GETCOUNT, 0, nullptr), 5);
  WCHAR text[32];
  EXPECT_EQ(SendDlgItemMessageW(h, IDC_LIST, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 6);
  EXPECT_EQ(std::u16string(text), u"banana");
  EXPECT_EQ(send(LB_GETTEXTLEN, 1, nullptr), 5);
  EXPECT_EQ(send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"PEAR"), 3);
  EXPECT_EQ(send(LB_FINDSTRINGEXACT, 3, u"pear"), 3);  // wraps round to the start
  EXPECT_EQ(send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"pea"), LB_ERR);
  EXPECT_EQ(send(LB_SETITEMDATA, 2, reinterpret_cast<const char16_t*>(0x1234)), 0);
  EXPECT_EQ(send(LB_GETITEMDATA, 2, nullptr), 0x1234);
  EXPECT_EQ(send(LB_GETCURSEL, 0, nullptr), LB_ERR);
  dialog.commands.clear();
  EXPECT_EQ(send(LB_SETCURSEL, 2, nullptr), 2);
  EXPECT_EQ(send(LB_GETCURSEL, 0, nullptr), 2);
  EXPECT_TRUE(dialog.commands.empty());  // the program's own selection sends nothing
  // The user's selection sends LBN_SELCHANGE.
  auto* list = qobject_cast<QListWidget*>(dialog.item(IDC_LIST));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(send(LB_GETCURSEL, 0, nullptr), 3);
  ASSERT_FALSE(dialog.commands.empty());
  EXPECT_EQ(dialog.commands.back(), std::make_pair(IDC_LIST, int{LBN_SELCHANGE}));
  EXPECT_EQ(send(LB_SETCURSEL, static_cast<WPARAM>(-1), nullptr), LB_ERR);
  EXPECT_EQ(send(LB_GETCURSEL, 0, nullptr), LB_ERR);
  EXPECT_EQ(send(LB_DELETESTRING, 0, nullptr), 4);
  EXPECT_EQ(send(LB_DELETESTRING, 7, nullptr), LB_ERR);
  EXPECT_EQ(send(LB_RESETCONTENT, 0, nullptr), 0);
  EXPECT_EQ(send(LB_GETCOUNT, 0, nullptr), 0);
  EXPECT_EQ(send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"x"), LB_ERR);
}

TEST(CcDialog, ComboBoxMessages) {
  RecordingDialog dialog;
  dialog.show();
  const HWND h = dialog.handle();
  for (int id : {IDC_DROPLIST, IDC_DROPDOWN}) {
    SCOPED_TRACE(id);
    auto send = [&](UINT message, WPARAM w, const char16_t* text) {
      return SendDlgItemMessageW(h, id, message, w, reinterpret_cast<LPARAM>(text));
    };
    const bool sorted = id == IDC_DROPDOWN;
    EXPECT_EQ(send(CB_ADDSTRING, 0, u"one"), 0);
    EXPECT_EQ(send(CB_ADDSTRING, 0, u"two"), 1);
    EXPECT_EQ(send(CB_ADDSTRING, 0, u"Three"), sorted ? 1 : 2);
    EXPECT_EQ(send(CB_GETCURSEL, 0, nullptr), CB_ERR);  // adding selects nothing
    EXPECT_EQ(send(CB_INSERTSTRING, 0, u"zero"), 0);
    EXPECT_EQ(send(CB_GETCOUNT, 0, nullptr), 4);
    const int twoAt = sorted ? 3 : 2;  // zero one Three two, or zero one two Three
    EXPECT_EQ(send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"TWO"), twoAt);
    send(CB_SETITEMDATA, twoAt, reinterpret_cast<const char16_t*>(77));
    EXPECT_EQ(send(CB_GETITEMDATA, twoAt, nullptr), 77);
    dialog.commands.clear();
    EXPECT_EQ(send(CB_SETCURSEL, twoAt, nullptr), twoAt);
    EXPECT_TRUE(dialog.commands.empty());
    WCHAR text[16];
    EXPECT_EQ(SendDlgItemMessageW(h, id, CB_GETLBTEXT, twoAt, reinterpret_cast<LPARAM>(text)), 3);
    EXPECT_EQ(std::u16string(text), u"two");
    EXPECT_EQ(ItemText(h, id), u"two");
    EXPECT_EQ(send(CB_DELETESTRING, 0, nullptr), 3);
    EXPECT_EQ(send(CB_SETCURSEL, 10, nullptr), CB_ERR);
    EXPECT_EQ(send(CB_GETCURSEL, 0, nullptr), CB_ERR);
  }
  // The user's choice sends CBN_SELCHANGE.
  auto* combo = qobject_cast<QComboBox*>(dialog.item(IDC_DROPLIST));
  SendDlgItemMessageW(h, IDC_DROPLIST, CB_SETCURSEL, 0, 0);
  dialog.commands.clear();
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(SendDlgItemMessageW(h, IDC_DROPLIST, CB_GETCURSEL, 0, 0), 1);
  ASSERT_FALSE(dialog.commands.empty());
  EXPECT_EQ(dialog.commands.back(), std::make_pair(IDC_DROPLIST, int{CBN_SELCHANGE}));
  SendDlgItemMessageW(h, IDC_DROPLIST, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendDlgItemMessageW(h, IDC_DROPLIST, CB_GETCOUNT, 0, 0), 0);
}

// The initialisation puts a control of its own in the first tab stop's place (the template's is deleted): the
// focus goes to the new one.
class SubclassingDialog : public CcDialog {
 public:
  SubclassingDialog() : CcDialog(Load(IDD_EVERY_CONTROL), nullptr, 1.0) {}
  QLineEdit* replacement = nullptr;

 protected:
  BOOL OnInitDialog() override {
    replacement = new QLineEdit;
    subclassItem(IDC_NAME, replacement);
    return TRUE;
  }
};

TEST(CcDialog, TheFocusGoesToTheControlThatTookTheFirstPlaceDuringTheInitialisation) {
  SubclassingDialog dialog;
  dialog.show();
  ASSERT_NE(nullptr, dialog.replacement);
  EXPECT_EQ(dialog.item(IDC_NAME), dialog.replacement);
  EXPECT_EQ(dialog.focusWidget(), dialog.replacement);
}

TEST(CcDialog, TypingSendsEditChangeAndKeysEndTheDialog) {
  RecordingDialog dialog;
  dialog.show();
  EXPECT_EQ(dialog.initCount, 1);
  EXPECT_EQ(ItemText(dialog.handle(), IDC_NAME), u"initial");
  // The first tab stop takes the focus with its text selected, so typing replaces it.
  EXPECT_EQ(dialog.focusWidget(), dialog.item(IDC_NAME));
  EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.item(IDC_NAME))->selectedText(), QStringLiteral("initial"));
  dialog.commands.clear();
  QTest::keyClicks(dialog.item(IDC_NAME), "ab");
  EXPECT_EQ(ItemText(dialog.handle(), IDC_NAME), u"ab");
  EXPECT_EQ(dialog.commands, (std::vector<std::pair<int, int>>{{IDC_NAME, EN_CHANGE}, {IDC_NAME, EN_CHANGE}}));
  // ES_NUMBER takes digits only.
  QTest::keyClicks(dialog.item(IDC_COUNT), "1x2");
  EXPECT_EQ(ItemText(dialog.handle(), IDC_COUNT), u"12");
  // Enter in a multi-line edit of ES_WANTRETURN is a new line; elsewhere it presses the default button, and
  // IDOK ends the dialog with its id.
  SetDlgItemTextW(dialog.handle(), IDC_NOTES, u"");
  QTest::keyClicks(dialog.item(IDC_NOTES), "a");
  QTest::keyClick(dialog.item(IDC_NOTES), Qt::Key_Return);
  EXPECT_EQ(ItemText(dialog.handle(), IDC_NOTES), u"a\n");
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClick(dialog.item(IDC_NAME), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_FALSE(dialog.isVisible());
  // A multi-line edit without ES_WANTRETURN leaves Enter to the dialog.
  RecordingDialog other;
  other.show();
  QTest::keyClick(other.item(IDC_RICH), Qt::Key_Return);
  EXPECT_EQ(other.result(), IDOK);
  EXPECT_FALSE(other.isVisible());
}

// A dialog procedure, as plain dialog code writes it.
INT_PTR CALLBACK_Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
struct ProcedureLog {
  std::vector<UINT> messages;
  LPARAM initParam = 0;
  bool refuseCancel = true;
};
ProcedureLog* g_log = nullptr;

INT_PTR CALLBACK_Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  g_log->messages.push_back(message);
  if (message == WM_INITDIALOG) {
    g_log->initParam = lParam;
    SetDlgItemTextW(dialog, IDC_NAME, u"from procedure");
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_PUSH && HIWORD(wParam) == BN_CLICKED) {
    EndDialog(dialog, 77);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) return g_log->refuseCancel ? TRUE : EndDialog(dialog, IDCANCEL);
  return FALSE;
}

TEST(CcDialog, DialogProcedureRunsTheModalLoop) {
  ProcedureLog log;
  g_log = &log;
  CcDialog dialog(Load(IDD_EVERY_CONTROL));
  dialog.setProcedure(&CALLBACK_Procedure, 0x55);
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(ItemText(dialog.handle(), IDC_NAME), u"from procedure");
    QTest::keyClick(&dialog, Qt::Key_Escape);  // the procedure keeps the dialog open
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.item(IDC_PUSH), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.DoModal(), 77);
  EXPECT_EQ(log.initParam, 0x55);
  ASSERT_FALSE(log.messages.empty());
  EXPECT_EQ(log.messages.front(), WM_INITDIALOG);
  g_log = nullptr;
}

TEST(CcDialog, CancelAndCloseEndAHandlerDialogWithIdCancel) {
  RecordingDialog dialog;
  QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.commands.back(), std::make_pair(IDCANCEL, int{BN_CLICKED}));
  RecordingDialog closed;
  QTimer::singleShot(0, &closed, [&] { closed.close(); });
  EXPECT_EQ(closed.DoModal(), IDCANCEL);
}

// Pictures of the test dialog at 100% and 200% under the build's screens folder, for people to look at.
TEST(CcDialog, PicturesAtTwoScales) {
  const QString folder = QStringLiteral(CV_SCREENS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (double scale : {1.0, 2.0}) {
    RecordingDialog dialog(scale);
    const HWND h = dialog.handle();
    for (const char16_t* text : {u"Delta", u"alpha", u"Charlie", u"bravo"})
      SendDlgItemMessageW(h, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageW(h, IDC_DROPLIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Drop list"));
    SendDlgItemMessageW(h, IDC_DROPLIST, CB_SETCURSEL, 0, 0);
    SetDlgItemTextW(h, IDC_DROPDOWN, u"Drop down");
    SetDlgItemTextW(h, IDC_NOTES, u"Several lines\nof notes");
    CheckDlgButton(h, IDC_AUTOCHECK, BST_CHECKED);
    CheckRadioButton(h, IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_B);
    qobject_cast<QProgressBar*>(dialog.item(IDC_PROGRESS))->setValue(60);
    auto* view = qobject_cast<QTreeWidget*>(dialog.item(IDC_LISTVIEW));
    view->setHeaderLabels({QStringLiteral("Name")});
    new QTreeWidgetItem(view, {QStringLiteral("First row")});
    dialog.show();
    const QString file = folder + QStringLiteral("/dialog-every-control@%1x.png").arg(static_cast<int>(scale));
    EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
  }
}

}  // namespace


// The rich message box: its buttons and automatic answers by type, remembered answers, the size it takes from
// its text, the input box's validation, the keys that end it, the details and the COM error's message.
#include <Ccl/CcRichEditCtrl.h>
#include <Ccl/CcRichMsgBox.h>
#include <Ccl/DialogMessages.h>
#include <Ccl/_com_error.h>

#include "Screens.h"

#include <Base/Errors.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records the sounds, says whether Shift is held, and acts on the box once it shows.
class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = CcRichMsgBox::SetDesktop({[this](UINT type) { beeps.push_back(type); }, [this] { return shift; }});
  }
  void TearDown() override { CcRichMsgBox::SetDesktop(std::move(old_)); }

  // Runs action on the live box as soon as the call below shows it; a box that is never shown runs nothing.
  void OnShow(std::function<void(CcRichMsgBox&)> action) {
    shown = false;
    QTimer::singleShot(0, [this, action] {
      if (!box) return;
      shown = true;
      action(*box);
    });
  }
  static void Press(CcRichMsgBox& box, int id) {
    QTest::mouseClick(static_cast<QAbstractButton*>(box.item(id)), Qt::LeftButton);
  }

  std::vector<UINT> beeps;
  bool shift = false;
  bool shown = false;
  CcRichMsgBox* box = nullptr;

 private:
  CcRichMsgBox::Desktop old_;
};

TEST_F(BoxTest, ButtonsAndAutomaticAnswersOfEachType) {
  struct Case {
    DWORD flags;
    std::vector<UINT> visible;  // in the array's order
    int defaultId;
    int escapeId;
    int automatic;
  } cases[] = {
      {0x0, {1}, 1, 1, 1},
      {0x1, {1, 2}, 1, 2, 1},
      {0x101, {1, 2}, 2, 2, 2},
      {0x201, {1, 2}, -1, 2, 0},
      {0x2, {3, 4, 5}, 3, -1, 3},
      {0x202, {3, 4, 5}, 5, -1, 5},
      {0x3, {6, 7, 2}, 6, 2, 6},
      {0x203, {6, 7, 2}, 2, 2, 2},
      {0x4, {6, 7}, 6, -1, 6},
      {0x304, {6, 7}, -1, -1, 7},  // 0x300 answers as 0x100
      {0x105, {4, 2}, 2, 2, 2},
      {0x206, {2, 10, 11}, 11, 2, 11},
      {0x7, {}, -1, -1, 0},
      {0x4304 , {6, 7, 9}, 9, -1, 7},  // the help button is the fourth
      {0x20000004, {6, 7, 16}, 6, -1, 6},
  };
  for (const Case& c : cases) {
    CcRichMsgBox dialog(nullptr);
    dialog.SetFlags(c.flags);
    dialog.SetupButtons();
    std::vector<UINT> visible;
    for (const auto& button : dialog.Buttons())
      if (button.flags & 1) visible.push_back(button.id);
    EXPECT_EQ(visible, c.visible) << std::hex << c.flags;
    EXPECT_EQ(dialog.DefaultId(), c.defaultId) << std::hex << c.flags;
    EXPECT_EQ(dialog.EscapeId(), c.escapeId) << std::hex << c.flags;
    EXPECT_EQ(CcRichMsgBox::AutomaticAnswer(c.flags), c.automatic) << std::hex << c.flags;
  }
}

TEST_F(BoxTest, YesNoWithoutIconWarnsAndEscapeEndsOnlyWithAnEscapeButton) {
  int answer = 0;
  OnShow([](CcRichMsgBox& b) {
    EXPECT_FALSE(b.IconControl()->pixmap().isNull());
    QTest::keyClick(&b, Qt::Key_Escape);  // Yes No has no escape button: the box stays
    EXPECT_TRUE(b.isVisible());
    Press(b, IDNO);
  });
  answer = CcRichMessageBoxEx(0, nullptr, u"Caption", u"Remove the vault?", nullptr, 0x4, {}, nullptr, 0, &box);
  EXPECT_TRUE(shown);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(beeps, std::vector<UINT>{0x30});
  EXPECT_EQ(box, nullptr);
  OnShow([](CcRichMsgBox& b) { QTest::keyClick(&b, Qt::Key_Escape); });
  EXPECT_EQ(CcRichMessageBoxEx(0, nullptr, u"Caption", u"Go on?", nullptr, 0x3, {}, nullptr, 0, &box), IDCANCEL);
}

// A box tells what it reads by its "icon" property as a message box does (QMessageBox::Icon's numbers): the icon of
// its type, the warning one for a question asked without one.
TEST_F(BoxTest, TheIconPropertyNamesTheIconOfTheType) {
  const struct {
    DWORD flags;
    int icon;
  } cases[] = {{0x10, QMessageBox::Critical},    {0x20 | 0x4, QMessageBox::Question}, {0x30, QMessageBox::Warning},
               {0x40, QMessageBox::Information}, {0x4, QMessageBox::Warning},         {0x2, QMessageBox::NoIcon}};
  for (const auto& c : cases) {
    int icon = -1;
    OnShow([&icon](CcRichMsgBox& b) {
      icon = b.property("icon").toInt();
      QTest::keyClick(&b, Qt::Key_Return);
    });
    CcRichMessageBoxEx(0, nullptr, u"Caption", u"Text", nullptr, c.flags, {}, nullptr, 0, &box);
    EXPECT_EQ(c.icon, icon) << std::hex << c.flags;
  }
}

TEST_F(BoxTest, TheAnswerIsRememberedUnlessShiftIsHeld) {
  // The message's key is below the product key of the user's registry.
  const std::u16string key = u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\Client\\Messages\\MessageBox_1a";
  OnShow([](CcRichMsgBox& b) {
    auto* check = static_cast<QCheckBox*>(b.item(CcRichMsgBox::kCheckBoxId));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isChecked());
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(check->isChecked());
    QTest::keyClick(&b, Qt::Key_Return);  // Enter on the check box ends with its id
  });
  EXPECT_EQ(CcRichMessageBoxEx(0x1A, nullptr, u"C", u"Again?", nullptr, 0x20000004, {}, nullptr, 0, &box), 16);
  DWORD value = 7;
  DWORD size = sizeof value;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), u"ShowAgain", RRF_RT_REG_DWORD, nullptr, &value, &size),
            static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(value, 0u);
  // Not shown again: the default button answers.
  OnShow([](CcRichMsgBox&) {});
  EXPECT_EQ(CcRichMessageBoxEx(0x1A, nullptr, u"C", u"Again?", nullptr, 0x20000004, {}, nullptr, 0, &box), IDYES);
  EXPECT_FALSE(shown);
  // With Shift held it is shown, its check box checked.
  shift = true;
  OnShow([](CcRichMsgBox& b) {
    EXPECT_TRUE(static_cast<QCheckBox*>(b.item(CcRichMsgBox::kCheckBoxId))->isChecked());
    static_cast<QCheckBox*>(b.item(CcRichMsgBox::kCheckBoxId))->setChecked(false);
    Press(b, IDNO);
  });
  EXPECT_EQ(CcRichMessageBoxEx(0x1A, nullptr, u"C", u"Again?", nullptr, 0x20000004, {}, nullptr, 0, &box), IDNO);
  EXPECT_TRUE(shown);
  RegGetValueW(HKEY_CURRENT_USER, key.c_str(), u"ShowAgain", RRF_RT_REG_DWORD, nullptr, &value, &size);
  EXPECT_EQ(value, 1u);
}

TEST_F(BoxTest, ALongTextIsMeasuredToTheScreen) {
  std::u16string text;
  for (int i = 0; i < 700; ++i) text += i % 7 == 0 ? u"vault " : u"word ";
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  OnShow([&](CcRichMsgBox& b) {
    EXPECT_GE(b.TextSize().width(), 300);
    EXPECT_LE(b.TextSize().width(), screen.width() + 2);
    EXPECT_LE(b.TextControl()->height(), screen.height() * 4 / 5);
    EXPECT_EQ(b.TextControl()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    Press(b, IDOK);
  });
  CcRichMessageBoxEx(0, nullptr, u"C", text.c_str(), nullptr, 0x40, {}, nullptr, 0, &box);
  // A short text keeps one line at the narrowest width that holds it, never below 300 pixels.
  OnShow([](CcRichMsgBox& b) {
    EXPECT_EQ(b.TextSize().width(), 302);
    SaveScreens(b, QStringLiteral("ccl-message-box"));
    Press(b, IDOK);
  });
  CcRichMessageBoxEx(0, nullptr, u"Vaults", u"$RTF+The vault $B+Drawings$B- was $REDremoved$AUTO.", nullptr, 0x40, {},
                     nullptr, 0, &box);
}

TEST_F(BoxTest, InputBoxValidatesItsField) {
  CString text(u"  ");
  OnShow([this](CcRichMsgBox& b) {
    QWidget* ok = b.item(IDOK);
    EXPECT_FALSE(ok->isEnabled());  // only blanks, trimmed away
    QTest::keyClick(&b, Qt::Key_Return);
    EXPECT_TRUE(b.isVisible());  // empty: the box stays and beeps
    EXPECT_EQ(beeps.size(), 1u);
    b.InputField()->setText(QStringLiteral("  name "));
    EXPECT_TRUE(ok->isEnabled());
    Press(b, IDOK);
  });
  EXPECT_EQ(CcInputBox(text, nullptr, u"Name", u"Enter the name:", CcRichMsgBox::kInputRequired | 0x3, {}, nullptr, &box),
            IDOK);
  EXPECT_EQ(std::u16string(text.GetString()), u"name");
  // A character XML cannot hold closes the box with the mark of invalid input.
  CString control(u"a\u0001b");
  OnShow([](CcRichMsgBox& b) { Press(b, IDOK); });
  EXPECT_EQ(CcInputBox(control, nullptr, u"Name", u"Enter:", CcRichMsgBox::kXmlCharacters, {}, nullptr, &box), 0x100001);
  // Cancel still gives the field's text back.
  CString kept(u"first");
  OnShow([](CcRichMsgBox& b) {
    b.InputField()->setText(QStringLiteral("second"));
    SaveScreens(b, QStringLiteral("ccl-input-box"));
    Press(b, IDCANCEL);
  });
  EXPECT_EQ(CcInputBox(kept, nullptr, u"Name", u"Enter:", 0, {}, nullptr, &box), IDCANCEL);
  EXPECT_EQ(std::u16string(kept.GetString()), u"second");
  EXPECT_TRUE(beeps.size() == 1u);  // the input box makes no sound of its own
}

TEST_F(BoxTest, ComErrorHistoryGoesToTheDetails) {
  CvSetErrorInfo(E_FAIL, u"VaultServer", u"Cannot open the vault; the server stopped; the disk is full");
  _com_error error(static_cast<HRESULT>(0x80004005));
  try {
    CcThrowIfFailed(static_cast<HRESULT>(0x80004005));
  } catch (const _com_error& thrown) {
    error = thrown;
  }
  CString details;
  const CString message = CcFormatComErrorRtf(error, &details, false);
  const std::string m = QString::fromUtf16(message.GetString(), message.GetLength()).toStdString();
  const std::string d = QString::fromUtf16(details.GetString(), details.GetLength()).toStdString();
  EXPECT_NE(m.find("Cannot open the vault}"), std::string::npos) << m;
  EXPECT_EQ(m.find("server stopped"), std::string::npos);
  const size_t code = d.find("Error code:\\b0\\par\\pard\\li720 0x80004005");
  const size_t source = d.find("Source:\\b0\\par\\pard\\li720 VaultServer");
  const size_t first = d.find("\\pard\\li720 the server stopped\\par");
  const size_t second = d.find("\\pard\\li720 the disk is full\\par");
  EXPECT_NE(code, std::string::npos) << d;
  EXPECT_LT(code, source);
  EXPECT_LT(source, first);
  EXPECT_LT(first, second);
  EXPECT_NE(second, std::string::npos);
  // Shown: the details open and close with their button.
  OnShow([](CcRichMsgBox& b) {
    const int closed = b.TextControl()->height();
    Press(b, CcRichMsgBox::kDetailsCommand);
    EXPECT_TRUE(b.DetailsShown());
    EXPECT_GT(b.TextControl()->height(), closed);
    EXPECT_TRUE(b.TextControl()->toPlainText().contains(QStringLiteral("the disk is full")));
    SaveScreens(b, QStringLiteral("ccl-error-box"));
    Press(b, CcRichMsgBox::kDetailsCommand);
    EXPECT_FALSE(b.TextControl()->toPlainText().contains(QStringLiteral("the disk is full")));
    Press(b, IDOK);
  });
  EXPECT_EQ(CcComErrorMessageBox(nullptr, u"Vaults", error, 0x10, {}, &box), IDOK);
}

}  // namespace

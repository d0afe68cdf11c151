// The owner-drawn button: what it draws in each state and option (classic look, where the frames are its
// own), hover tracking, the default button, the dialog code, and a button subclassed into a dialog.
#include <Ccl/CcButton.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/SysColor.h>

#include "Screens.h"
#include "data/TestDialogIds.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

QColor Sys(int index) { return CcQColor(GetSysColor(index)); }

// A classic-look button of that size, drawn with the item state.
class Classic : public CcButton {
 public:
  explicit Classic(DWORD options, const QString& text = QStringLiteral("WWW")) : CcButton(options) {
    SetVisualStyleFlags(0);
    setText(text);
    resize(80, 24);
  }
  std::vector<UINT> states;
  QImage Draw(UINT state) {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    DrawItem(painter, state);
    return image;
  }
  void DrawItem(QPainter& painter, UINT state) override {
    states.push_back(state);
    CcButton::DrawItem(painter, state);
  }
  void Hover() {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(this, &move);
  }
};

TEST(CcButton, TheTextIsDrawnOnlyWithTheTextOption) {
  for (DWORD options : {DWORD{0}, CcButton::kText}) {
    SCOPED_TRACE(options);
    Classic button(options);
    button.SetTextColor(RGB(200, 0, 0));
    EXPECT_EQ(Count(button.Draw(0), QColor(200, 0, 0)) > 0, options == CcButton::kText);
  }
}

TEST(CcButton, FramesOfTheStates) {
  const QColor light = Sys(COLOR_BTNHIGHLIGHT), shadow = Sys(COLOR_BTNSHADOW), face = Sys(COLOR_BTNFACE);
  const QColor dark = Sys(COLOR_3DDKSHADOW);
  struct Case {
    const char* what;
    DWORD options;
    bool hot;
    UINT state;
    QColor topLeft, bottomRight;
  } cases[] = {
      {"flat", 0x181, false, 0, face, face},
      {"flat, hot", 0x181, true, 0, light, shadow},
      {"flat, pressed", 0x181, true, CcButton::kSelected, shadow, light},
      {"raised", 0x81, false, 0, light, dark},
      {"raised, pressed", 0x81, false, CcButton::kSelected, shadow, shadow},
      {"never pressed", 0x2081, false, CcButton::kSelected, light, dark},
      {"raised, focused", 0x81, false, CcButton::kFocus, Qt::black, Qt::black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Classic button(c.options);
    if (c.hot) button.Hover();
    const QImage image = button.Draw(c.state);
    EXPECT_EQ(QColor(image.pixel(0, 5)), c.topLeft);
    EXPECT_EQ(QColor(image.pixel(5, 0)), c.topLeft);
    EXPECT_EQ(QColor(image.pixel(79, 5)), c.bottomRight);
    EXPECT_EQ(QColor(image.pixel(5, 23)), c.bottomRight);
  }
}

TEST(CcButton, NeverPressedKeepsTheColoursOnHover) {
  for (DWORD options : {DWORD{0x81}, DWORD{0x2081}}) {
    SCOPED_TRACE(options);
    Classic button(options);
    button.SetHotFaceColor(RGB(0, 200, 0));
    button.Hover();
    EXPECT_TRUE(button.IsHot());
    EXPECT_EQ(QColor(button.Draw(0).pixel(40, 3)) == QColor(0, 200, 0), options == 0x81);
  }
}

// Records how the desktop's style is asked to draw the button's panel.
class PanelRecorder : public QProxyStyle {
 public:
  QStyle::State state;
  bool defaulted = false;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelButtonCommand) {
      auto* self = const_cast<PanelRecorder*>(this);
      self->state = option->state;
      self->defaulted = qstyleoption_cast<const QStyleOptionButton*>(option)->features & QStyleOptionButton::DefaultButton;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

TEST(CcButton, InTheDesktopsStyleAPressedButtonIsDrawnPressed) {
  struct Case {
    const char* what;
    DWORD options;
    UINT state;
    bool hot;
    bool sunken, defaulted, mouseOver, enabled;
  } cases[] = {
      {"pressed with the focus", 0x81, CcButton::kSelected | CcButton::kFocus, false, true, false, false, true},
      {"focused", 0x81, CcButton::kFocus, false, false, true, false, true},
      {"hot", 0x81, 0, true, false, false, true, true},
      {"hot, never pressed", 0x2081, CcButton::kSelected, true, false, false, false, true},
      {"disabled", 0x81, CcButton::kDisabled, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelRecorder style;
    Classic button(c.options);
    button.SetVisualStyleFlags(0xB);
    button.setStyle(&style);
    if (c.hot) button.Hover();
    button.Draw(c.state);
    EXPECT_EQ(bool(style.state & QStyle::State_Sunken), c.sunken);
    EXPECT_EQ(style.defaulted, c.defaulted);
    EXPECT_EQ(bool(style.state & QStyle::State_MouseOver), c.mouseOver);
    EXPECT_EQ(bool(style.state & QStyle::State_Enabled), c.enabled);
    button.setStyle(nullptr);
  }
}

TEST(CcButton, ADefaultPushButtonHasTwoBlackFrames) {
  Classic button(0x81);
  button.PreSubclassWindow(0x1);  // BS_DEFPUSHBUTTON
  EXPECT_EQ(button.ButtonType(), 0u);
  EXPECT_TRUE(button.IsDefault());
  QImage image = button.Draw(0);
  EXPECT_EQ(QColor(image.pixel(0, 5)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(1, 5)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(2, 5)), Sys(COLOR_BTNHIGHLIGHT));
  button.SetButtonStyle(0);
  EXPECT_FALSE(button.IsDefault());
  image = button.Draw(0);
  EXPECT_EQ(QColor(image.pixel(0, 5)), Sys(COLOR_BTNHIGHLIGHT));
  Classic flat(0x181);
  flat.PreSubclassWindow(0x1);
  EXPECT_EQ(QColor(flat.Draw(0).pixel(0, 5)), Sys(COLOR_BTNFACE));  // flat buttons draw no black frames
}

TEST(CcButton, TheDialogCodeAnswersTheDefaultState) {
  struct Case {
    DWORD options;
    bool isDefault;
    UINT code;
  } cases[] = {{0, false, CcButton::DLGC_BUTTON},
               {0, true, CcButton::DLGC_BUTTON},
               {CcButton::kDialogCode, false, CcButton::DLGC_BUTTON | CcButton::DLGC_UNDEFPUSHBUTTON},
               {CcButton::kDialogCode, true, CcButton::DLGC_BUTTON | CcButton::DLGC_DEFPUSHBUTTON}};
  for (const Case& c : cases) {
    CcButton button(c.options);
    button.SetButtonStyle(c.isDefault ? 1 : 0);
    EXPECT_EQ(button.GetDlgCode(), c.code);
  }
}

TEST(CcButton, HoverTrackingEndsWhenThePointerLeavesOrAFlatButtonLosesTheFocus) {
  QWidget window;
  auto* other = new QPushButton(QStringLiteral("other"), &window);
  auto* button = new CcButton(0x181, &window);
  button->setGeometry(10, 40, 80, 24);
  window.resize(200, 100);
  window.show();
  QApplication::setActiveWindow(&window);
  QCursor::setPos(button->mapToGlobal(QPoint(5, 5)));
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &move);
  EXPECT_TRUE(button->IsHot());
  EXPECT_TRUE(button->HoverTimerRunning());
  QCursor::setPos(window.mapToGlobal(QPoint(190, 90)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button->HoverTimerRunning(); }, 5000));
  EXPECT_FALSE(button->IsHot());
  button->setFocus();
  QApplication::sendEvent(button, &move);
  EXPECT_TRUE(button->IsHot());
  other->setFocus();
  EXPECT_FALSE(button->IsHot());
}

TEST(CcButton, PaintingGoesThroughDrawItemWithTheItemState) {
  Classic button(CcButton::kText);
  button.setEnabled(false);
  button.grab();
  ASSERT_FALSE(button.states.empty());
  EXPECT_EQ(button.states.back(), CcButton::kDisabled);
  button.setEnabled(true);
  button.setDown(true);
  button.grab();
  EXPECT_EQ(button.states.back(), CcButton::kSelected);
}

TEST(CcButton, TheFocusRectangleIsSetOnceAroundTheTextOrInside) {
  Classic around(CcButton::kText | CcButton::kTextFocus);
  around.Draw(0);
  const QFontMetrics metrics(around.font());
  EXPECT_EQ(around.FocusRect().left(), -1 + 1);  // the text at 1 pixel from the left, grown by 1
  EXPECT_EQ(around.FocusRect().width(), metrics.horizontalAdvance(QStringLiteral("WWW")) + 2);
  Classic inside(CcButton::kText);
  inside.Draw(0);
  EXPECT_EQ(inside.FocusRect(), QRect(3, 3, 74, 18));
  inside.resize(120, 30);
  inside.Draw(0);
  EXPECT_EQ(inside.FocusRect(), QRect(3, 3, 74, 18));  // kept
  Classic flat(CcButton::kText | CcButton::kFlat);
  flat.Draw(0);
  EXPECT_EQ(flat.FocusRect(), QRect(1, 1, 78, 22));
}

TEST(CcButton, SubclassedIntoADialogTheDefaultButtonStaysDefaultAndClicksArrive) {
  struct Dialog : CcDialog {
    Dialog() : CcDialog(*DialogTemplate::Load(nullptr, IDD_EVERY_CONTROL)) {}
    std::vector<int> clicked;
    BOOL OnCommand(WORD id, WORD code, HWND) override {
      if (code == BN_CLICKED) clicked.push_back(id);
      return TRUE;
    }
  } dialog;
  auto* ok = new CcButton(0x181);
  auto* push = new CcButton(CcButton::kText);
  ASSERT_TRUE(dialog.subclassItem(IDOK, ok));
  ASSERT_TRUE(dialog.subclassItem(IDC_PUSH, push));
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(ok->IsDefault());
  EXPECT_EQ(ok->ButtonType(), 0u);
  EXPECT_FALSE(push->IsDefault());
  QTest::mouseClick(push, Qt::LeftButton, {}, QPoint(5, 5));
  SendDlgItemMessageW(dialog.handle(), IDOK, BM_CLICK, 0, 0);
  EXPECT_EQ(dialog.clicked, (std::vector<int>{IDC_PUSH, IDOK}));
}

TEST(CcButton, Pictures) {
  QWidget window;
  auto* grid = new QGridLayout(&window);
  const QIcon icon = window.style()->standardIcon(QStyle::SP_DialogOpenButton);
  struct Kind {
    DWORD options;
    const char* text;
    bool withIcon;
    bool classic;
  } kinds[] = {{0x81, "&Raised", false, true},       {0x181, "&Flat", false, true},
               {0x181, "Flat, hot", false, true},    {0x81 | CcButton::kIconAbove, "Icon above", true, true},
               {0x81, "Icon &left", true, false},    {0x81 | CcButton::kEndEllipsis, "A text far too long for it", false, false},
               {0x81 | CcButton::kTextFocus, "Left", false, false}, {0x81, "Default", false, false}};
  int at = 0;
  for (const Kind& k : kinds) {
    auto* button = new CcButton(k.options | CcButton::kText, &window);
    button->setText(QString::fromUtf8(k.text));
    if (k.withIcon) button->SetIcon(icon);
    if (k.classic) button->SetVisualStyleFlags(0);
    button->setMinimumSize(110, k.options & CcButton::kIconAbove ? 44 : 26);
    if (QString::fromUtf8(k.text) == QStringLiteral("Default")) button->SetButtonStyle(1);
    grid->addWidget(button, at / 2, at % 2);
    ++at;
  }
  window.resize(250, 180);
  window.show();
  QApplication::processEvents();
  auto* hot = qobject_cast<CcButton*>(grid->itemAtPosition(1, 0)->widget());
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), hot->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(hot, &move);
  SaveScreens(window, QStringLiteral("buttons"));
}

}  // namespace

// The toolbar: its tool tips from the command strings (the drop-down arrow's own), the background's direction
// by the bar's docking, the styles it is made with, the pager that scrolls a long toolbar, and its pictures in
// the classic and the Office look.
#include <Ccl/CcToolBar.h>

#include <Ccl/CcDialog.h>
#include <Ccl/BarDrawing.h>
#include <Ccl/CcVisualStyles.h>
#include <Ccl/SysColor.h>
#include <Ccl/ImageLists.h>
#include <Ccl/VisualStyles.h>

#include "Screens.h"
#include "data/TestDialogIds.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

constexpr UINT kOpen = 40001;
constexpr UINT kPrint = 40002;
constexpr UINT kStatusOnly = 40003;
constexpr UINT kNoString = 40099;
constexpr DWORD kTop = CcToolBar::CBRS_ALIGN_TOP;

CcImageList Images() {
  CcImageList images;
  CcCreateImageList(images, nullptr, IDB_STRIP24, 16, 0, CLR_TOPLEFT);
  return images;
}

// A toolbar of the commands in a window of its own.
struct Bar {
  explicit Bar(DWORD options = 0, DWORD pagerStyle = 0xFFFFFFFF, QSize size = {260, 40}) {
    window.resize(size);
    toolbar = new CcToolBar;
    toolbar->SetOptions(options);
    toolbar->SetPagerStyle(pagerStyle);
    created = toolbar->CreateEx(&window, 0, kTop | CcToolBar::CBRS_GRIPPER, QRect(QPoint(0, 0), size), 0xE800);
    toolbar->SetImageList(Images());
    toolbar->AddButton(kOpen, 0);
    toolbar->AddButton(kPrint, 1, CcToolBar::BTNS_DROPDOWN);
    toolbar->AddButton(0, -1, CcToolBar::BTNS_SEP);
    toolbar->AddButton(kStatusOnly, 2, CcToolBar::BTNS_CHECK, QStringLiteral("Status"));
    toolbar->AddButton(kNoString, 3);
    if (!toolbar->InPager()) toolbar->setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    QCoreApplication::processEvents();
  }
  ~Bar() { delete toolbar; }
  QWidget window;
  CcToolBar* toolbar;
  bool created;
};

TEST(CcToolBar, ToolTipsFromTheCommandStrings) {
  Bar bar;
  ASSERT_TRUE(bar.created);
  CcToolBar& toolbar = *bar.toolbar;
  QToolButton* print = toolbar.Button(kPrint);
  ASSERT_NE(print, nullptr);
  const QPoint origin = print->mapToGlobal(QPoint(0, 0));
  const int w = print->width();
  struct Case {
    UINT command;
    QPoint at;
    const char* tip;
  } cases[] = {
      {kOpen, origin, "Open"},                                   // the second line
      {kStatusOnly, origin, ""},                                 // a string without a second line: no tip
      {kNoString, origin, ""},                                   // no string at all
      {0, origin, ""},
      {kPrint, origin + QPoint(1, 1), "Print"},                  // the button's part
      {kPrint, origin + QPoint((w / 3) * 2 - 1, 1), "Print"},
      {kPrint, origin + QPoint((w / 3) * 2, 1), "Print options"},  // the right third: the arrow's text
      {kPrint, origin + QPoint(w - 1, 1), "Print options"},
      {kPrint, origin + QPoint(w, 1), "Print"},                  // beyond the button
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolbar.ToolTipText(c.command, c.at), QString::fromLatin1(c.tip)) << c.command << " at " << c.at.x() - origin.x();
  toolbar.SetToolTipText(kStatusOnly, QStringLiteral("Shows the status line"));
  toolbar.SetToolTipText(kPrint, QStringLiteral("Owner's"));
  EXPECT_EQ(toolbar.ToolTipText(kStatusOnly, origin), QStringLiteral("Shows the status line"));
  EXPECT_EQ(toolbar.ToolTipText(kPrint, origin + QPoint(w - 1, 1)), QStringLiteral("Owner's"));
}

TEST(CcToolBar, BackgroundDirectionByDocking) {
  struct Case {
    DWORD barStyle;
    DWORD vertical;
  } cases[] = {
      {0, 1},                                                                  // not docked at a side
      {CcToolBar::CBRS_ALIGN_TOP, 1},       {CcToolBar::CBRS_ALIGN_BOTTOM, 1},
      {CcToolBar::CBRS_ALIGN_LEFT, 0},      {CcToolBar::CBRS_ALIGN_RIGHT, 0},
      {CcToolBar::CBRS_ALIGN_LEFT | CcToolBar::CBRS_FLOATING, 1},
      {CcToolBar::CBRS_ALIGN_RIGHT | CcToolBar::CBRS_ALIGN_TOP, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CcToolBar::BackgroundOrientation(c.barStyle), c.vertical) << std::hex << c.barStyle;
}

TEST(CcToolBar, StylesItIsMadeWith) {
  {
    Bar office(CcToolBar::kOfficeLook);  // the desktop's look has the gradient look: the option stays
    EXPECT_TRUE(office.toolbar->IsOfficeLook());
    EXPECT_EQ(office.toolbar->ControlStyle(), CcToolBar::TBSTYLE_CUSTOMERASE);
    EXPECT_NE(office.toolbar->RebarTheme(), nullptr);
    EXPECT_TRUE(office.toolbar->isMovable());  // the gripper
  }
  {
    CcSetGradientCaptions(false);
    CcGetVisualStyleFlags(kCcStyleDecideAgain | 3);
    Bar plain(CcToolBar::kOfficeLook);  // no alternative look in force: the option is dropped
    CcSetGradientCaptions(true);
    CcGetVisualStyleFlags(kCcStyleDecideAgain | 3);
    EXPECT_FALSE(plain.toolbar->IsOfficeLook());
    EXPECT_EQ(plain.toolbar->RebarTheme(), nullptr);
  }
  QWidget themed;
  CcGetVisualStyles(0)->EnableThemeDialogTexture(CcDialog::HandleOf(&themed));
  CcToolBar transparent;
  ASSERT_TRUE(transparent.CreateEx(&themed, CcToolBar::TBSTYLE_LIST, kTop, QRect(0, 0, 200, 30), 0xE801));
  EXPECT_EQ(transparent.ControlStyle(), CcToolBar::TBSTYLE_LIST | CcToolBar::TBSTYLE_TRANSPARENT);
  EXPECT_EQ(transparent.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(transparent.objectName(), QStringLiteral("item59393"));
  CcToolBar orphan;
  EXPECT_FALSE(orphan.CreateEx(nullptr, 0, kTop, QRect(), 1));
}

TEST(CcToolBar, APagerScrollsALongToolbar) {
  Bar bar(0, CcPagerCtrl::PGS_HORZ, {70, 32});
  ASSERT_TRUE(bar.toolbar->InPager());
  CcPagerCtrl* pager = bar.toolbar->Pager();
  EXPECT_EQ(bar.toolbar->ControlStyle(), CcToolBar::CCS_NORESIZE);
  EXPECT_EQ(bar.toolbar->parentWidget(), pager->Viewport());
  EXPECT_EQ(pager->geometry(), QRect(0, 0, 70, 32));
  QCoreApplication::processEvents();
  ASSERT_TRUE(pager->IsScrolling());
  EXPECT_FALSE(pager->BackArrow()->isEnabled());
  EXPECT_TRUE(pager->ForwardArrow()->isVisible());
  pager->ForwardArrow()->click();
  EXPECT_EQ(pager->Position(), pager->Step());
  EXPECT_EQ(bar.toolbar->x(), -pager->Step());
  EXPECT_TRUE(pager->BackArrow()->isEnabled());
  pager->SetPosition(100000);  // never past the end
  EXPECT_EQ(bar.toolbar->x() + bar.toolbar->width(), pager->Viewport()->width());
  EXPECT_FALSE(pager->ForwardArrow()->isEnabled());
  SaveScreens(bar.window, QStringLiteral("toolbar-pager"));
  // Wide enough for every button: no arrows.
  bar.window.resize(400, 32);
  pager->resize(400, 32);
  EXPECT_FALSE(pager->IsScrolling());
  EXPECT_FALSE(pager->ForwardArrow()->isVisible());
  EXPECT_EQ(pager->Position(), 0);
  // A window that goes takes the pager and the toolbar in it along.
  {
    auto* window = new QWidget;
    auto* inner = new CcToolBar;
    inner->SetPagerStyle(CcPagerCtrl::PGS_HORZ);
    ASSERT_TRUE(inner->CreateEx(window, 0, kTop, QRect(0, 0, 50, 30), 7));
    QPointer<CcToolBar> watched = inner;
    delete window;
    EXPECT_TRUE(watched.isNull());
  }
  // Without a parent the pager cannot be made.
  CcPagerCtrl lone;
  EXPECT_FALSE(lone.Create(CcPagerCtrl::PGS_HORZ, QRect(0, 0, 10, 10), nullptr, 1));
}

TEST(CcToolBar, OfficeLookDrawsAGradientAndHotButtons) {
  Bar classic;
  Bar office(CcToolBar::kOfficeLook);
  office.toolbar->Button(kStatusOnly)->defaultAction()->setChecked(true);
  classic.toolbar->Button(kStatusOnly)->defaultAction()->setChecked(true);
  const QImage image = office.toolbar->grab().toImage();
  // A bar docked at the top: top to bottom from the light colour to the dark one.
  const int x = office.toolbar->width() - 5;
  EXPECT_NE(image.pixel(x, 1), image.pixel(x, image.height() - 2));
  EXPECT_EQ(image.pixel(x, 3), image.pixel(x - 20, 3));
  const QImage plain = classic.toolbar->grab().toImage();
  EXPECT_EQ(plain.pixel(x, 1), plain.pixel(x, plain.height() - 2));
  // The checked button stands on the look's highlight in the Office look only.
  const QColor highlight = CcQColor(CcGetHighlightColor(0));
  QToolButton* checked = office.toolbar->Button(kStatusOnly);
  const QPoint inside = checked->geometry().topLeft() + QPoint(2, 2);
  EXPECT_EQ(QColor(image.pixel(inside)), highlight);
  EXPECT_NE(QColor(plain.pixel(classic.toolbar->Button(kStatusOnly)->geometry().topLeft() + QPoint(2, 2))), highlight);
  SaveScreens(classic.window, QStringLiteral("toolbar"));
  SaveScreens(office.window, QStringLiteral("toolbar-office"));
}

}  // namespace

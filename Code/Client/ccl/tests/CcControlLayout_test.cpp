// The control layout: where anchored controls go when the host is sized (table of anchors), registrations that
// wait for their control, what a control asks to be repainted for, the hit-test rules of the resize modes, the
// size grip, the help button's place, and the placement kept in the profile.
#include <Ccl/CcAppProfile.h>
#include <Ccl/CcButton.h>
#include <Ccl/CcControlLayout.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogMessages.h>
#include <Ccl/DialogTemplate.h>

#include "Screens.h"
#include "data/TestDialogIds.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

class Host : public QWidget, public CcControlLayout {
 public:
  Host() { resize(300, 200); }
  QWidget* GetLayoutWnd() const override { return const_cast<Host*>(this); }
  QWidget* Child(QRect rect, int id = 0) {
    auto* child = new QWidget(this);
    child->setGeometry(rect);
    if (id) child->setObjectName(QStringLiteral("item%1").arg(id));
    child->show();
    return child;
  }
  void Resize(int width, int height) {
    resize(width, height);
    QCoreApplication::processEvents();
  }
  int page = 0;
  int ActivePageIndex() const override { return page; }
  void SetActivePageIndex(int index) override { page = index; }

 protected:
  bool event(QEvent* event) override {
    const bool result = QWidget::event(event);
    HostEvent(event);
    return result;
  }
};

class MapProfile : public CcAppProfile {
 public:
  QString GetProfileString(const QString& section, const QString& entry, const QString& fallback) override {
    auto found = values.find(section + u'|' + entry);
    return found == values.end() ? fallback : found->second;
  }
  bool WriteProfileString(const QString& section, const QString& entry, const QString& value) override {
    values[section + u'|' + entry] = value;
    return true;
  }
  std::map<QString, QString> values;
};

// A control that describes its own resizing.
class Describing : public QWidget {
 public:
  using QWidget::QWidget;
  bool refresh = false;
  int asked = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != CcResizeSupportEvent::EventType()) return QWidget::event(event);
    auto* query = static_cast<CcResizeSupportEvent*>(event);
    ++asked;
    if (query->Question() == CcResizeSupportEvent::kQueryProperties) {
      *static_cast<CcResizeProperties*>(query->AnswerData()) = {false, true, true, false};
    } else if (query->Question() == CcResizeSupportEvent::kQueryRefresh) {
      static_cast<CcResizeRefreshQuery*>(query->AnswerData())->needsRefresh = refresh;
    } else {
      return true;  // not answered
    }
    query->Answer();
    return true;
  }
};

TEST(CcControlLayout, AnchoredControlsFollowTheHost) {
  struct Case {
    CcAnchor topLeft;
    CcAnchor bottomRight;
    QSize to;
    QRect expected;
  } cases[] = {
      {kCcAnchorTopLeft, kCcAnchorBottomRight, {400, 260}, {10, 20, 200, 90}},   // keeps all four distances
      {kCcAnchorBottomRight, kCcNoAnchor, {400, 260}, {110, 80, 100, 30}},       // keeps size and the corner's distance
      {kCcAnchorTopLeft, kCcNoAnchor, {400, 260}, {10, 20, 100, 30}},            // stays
      {kCcAnchorTopLeft, kCcAnchorTopRight, {400, 260}, {10, 20, 200, 30}},      // stretches across
      {kCcAnchorBottomLeft, kCcAnchorBottomRight, {400, 260}, {10, 80, 200, 30}},
      {kCcAnchorTopCenter, kCcAnchorTopCenter, {301, 200}, {10, 20, 100, 30}},   // 301 x 50 / 100 = 150, truncated
      {kCcAnchorTopCenter, kCcAnchorTopCenter, {303, 200}, {11, 20, 100, 30}},
      {kCcAnchorCenter, kCcAnchorCenter, {200, 100}, {-40, -30, 100, 30}},       // moves with the centre, may leave
      {kCcAnchorMiddleLeft, kCcAnchorBottomRight, {300, 300}, {10, 70, 100, 80}},
  };
  for (const Case& c : cases) {
    Host host;
    QWidget* child = host.Child({10, 20, 100, 30});
    host.show();
    host.AddControl(child, c.topLeft, c.bottomRight);
    host.Resize(c.to.width(), c.to.height());
    EXPECT_EQ(child->geometry(), c.expected) << c.topLeft.x << "," << c.topLeft.y << " to " << c.to.width();
  }
}

TEST(CcControlLayout, RegistrationByIdWaitsForItsControl) {
  Host host;
  host.show();
  host.AddControl(500, kCcAnchorTopLeft, kCcAnchorBottomRight);
  host.AddControl(500, kCcAnchorBottomRight);  // the later registration of the same id replaces the first
  EXPECT_EQ(host.PendingCount(), 1u);
  host.Resize(320, 220);
  EXPECT_EQ(host.PendingCount(), 1u);
  QWidget* late = host.Child({10, 20, 100, 30}, 500);
  host.Resize(340, 240);  // the control registers where it is, at this layout's size, then keeps its corner
  EXPECT_EQ(host.PendingCount(), 0u);
  ASSERT_NE(host.FindEntry(late), nullptr);
  EXPECT_EQ(host.FindEntry(late)->topLeft, kCcAnchorBottomRight);
  host.Resize(360, 250);
  EXPECT_EQ(late->geometry(), QRect(30, 30, 100, 30));
  // A control that exists is registered at once; registering it again updates it in place.
  QWidget* now = host.Child({5, 5, 20, 20}, 501);
  host.AddControl(501, kCcAnchorTopLeft);
  host.AddControl(501, kCcAnchorTopRight);
  EXPECT_EQ(host.Entries().size(), 2u);
  EXPECT_EQ(host.FindEntry(now)->topLeft, kCcAnchorTopRight);
}

TEST(CcControlLayout, MoveFlags) {
  Host host;
  QWidget* child = host.Child({10, 20, 100, 30});
  host.show();
  host.AddControl(child, kCcAnchorTopLeft, kCcAnchorTopRight);
  CcControlLayout::CcLayout& entry = *host.FindEntry(child);
  constexpr UINT kBatch = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  EXPECT_EQ(host.CalcNewChildPosition(entry).flags, kBatch | SWP_NOMOVE | SWP_NOSIZE);  // nothing changes
  entry.marginTopLeft += QPoint(5, 0);
  entry.marginBottomRight += QPoint(5, 0);
  EXPECT_EQ(host.CalcNewChildPosition(entry).flags, kBatch | SWP_NOSIZE);
  entry.marginBottomRight += QPoint(5, 0);
  EXPECT_EQ(host.CalcNewChildPosition(entry).flags, kBatch);
  child->hide();
  EXPECT_EQ(host.CalcNewChildPosition(entry).flags, kBatch | SWP_HIDEWINDOW);
  child->show();
  entry.alwaysReposition = true;
  EXPECT_EQ(host.CalcNewChildPosition(entry).flags, SWP_NOZORDER);
  // A control that always moves switches the whole layout to moving at once; it still follows the host.
  QWidget* other = host.Child({0, 0, 10, 10});
  EXPECT_FALSE(host.IsImmediate());
  host.AddControl(other, kCcAnchorBottomRight, kCcNoAnchor, true);
  EXPECT_TRUE(host.IsImmediate());
  host.SetResizeMode(CcControlLayout::kBoth, false);
  host.Resize(310, 210);
  EXPECT_EQ(other->geometry(), QRect(10, 10, 10, 10));
  EXPECT_EQ(host.SizeGripRect().bottomRight(), QPoint(309, 209));  // the grip follows in this mode too
}

TEST(CcControlLayout, WhichControlsAreRedrawnWhenSized) {
  struct Case {
    const char* className;
    DWORD style;
    QSize from;
    QSize to;
    bool refresh;
  } cases[] = {
      {"Static", 0x0, {50, 10}, {60, 10}, true},            // left text, wider: the lines wrap again
      {"Static", 0x0, {50, 10}, {50, 20}, false},           // only taller
      {"Static", 0x200, {50, 10}, {50, 20}, true},          // centred vertically: taller moves it
      {"Static", 0x1, {50, 10}, {50, 10}, false},           // no change at all
      {"Static", 0xC, {50, 10}, {60, 10}, false},           // no word wrap, no ellipsis
      {"Static", 0x400C, {50, 10}, {60, 10}, true},         // with an ellipsis the cut moves
      {"Static", 0x20C, {50, 10}, {50, 20}, true},
      {"Static", 0x3, {50, 10}, {50, 20}, true},            // icon
      {"Static", 0x12, {50, 10}, {50, 20}, true},
      {"Static", 0x4, {50, 10}, {50, 20}, false},           // black rectangle
      {"Button", 0x0, {50, 10}, {60, 20}, false},
      {"Edit", 0x0, {50, 10}, {60, 20}, false},
  };
  Host host;
  QWidget* control = host.Child({0, 0, 50, 10});
  for (const Case& c : cases) {
    control->setProperty("cvStyle", static_cast<uint>(c.style));
    CcControlLayout::CcLayout entry;
    entry.window = control;
    entry.className = QString::fromLatin1(c.className);
    EXPECT_EQ(host.NeedsRefresh(entry, QRect(QPoint(0, 0), c.from), QRect(QPoint(0, 0), c.to)), c.refresh)
        << c.className << " " << std::hex << c.style;
  }
}

TEST(CcControlLayout, AListScrolledToItsEndIsRedrawnWhenWider) {
  Host host;
  auto* list = new QListWidget(&host);
  list->setGeometry(0, 0, 80, 60);
  list->addItem(QStringLiteral("A rather long line of text that is wider than the list"));
  host.show();
  host.AddControl(list, kCcAnchorTopLeft, kCcAnchorBottomRight);
  CcControlLayout::CcLayout& entry = *host.FindEntry(list);
  EXPECT_EQ(entry.className, QStringLiteral("ListBox"));
  QScrollBar* bar = list->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_FALSE(host.NeedsRefresh(entry, {0, 0, 80, 60}, {0, 0, 90, 60}));
  bar->setValue(bar->maximum());
  EXPECT_TRUE(host.NeedsRefresh(entry, {0, 0, 80, 60}, {0, 0, 90, 60}));
  EXPECT_FALSE(host.NeedsRefresh(entry, {0, 0, 80, 60}, {0, 0, 70, 60}));  // narrower: nothing to show
}

TEST(CcControlLayout, ClippingByClassAndStyle) {
  struct Case {
    const char* className;
    DWORD style;
    bool transparent;
    bool likes;
  } cases[] = {
      {"Button", 0x0, false, true},   {"Button", 0x7, false, false},  {"Button", 0xB, false, true},
      {"Button", 0xB, true, false},   {"Static", 0x0, false, true},   {"Static", 0x3, false, true},
      {"Static", 0x203, false, false}, {"Static", 0xF, false, true},  {"Static", 0x7, false, false},
      {"Static", 0xA, false, false},  {"Static", 0xD, false, false},  {"Static", 0x12, false, false},
      {"Static", 0xE, false, true},   {"ToolbarWindow32", 0x8000, false, false},
      {"ToolbarWindow32", 0x0, false, true}, {"Edit", 0x0, false, true},
  };
  Host host;
  for (const Case& c : cases) {
    QWidget* control = host.Child({0, 0, 10, 10});
    control->setProperty("cvClass", QString::fromLatin1(c.className));
    control->setProperty("cvStyle", static_cast<uint>(c.style));
    control->setAttribute(Qt::WA_TransparentForMouseEvents, c.transparent);
    host.AddControl(control, kCcAnchorTopLeft);
    const CcControlLayout::CcLayout& entry = *host.FindEntry(control);
    EXPECT_FALSE(entry.supportsProtocol);
    EXPECT_FALSE(entry.properties.askClipping);
    EXPECT_TRUE(entry.properties.askRefresh);
    EXPECT_EQ(entry.properties.likesClipping, c.likes) << c.className << " " << std::hex << c.style;
  }
}

TEST(CcControlLayout, AControlMayDescribeItsOwnResizing) {
  Host host;
  auto* control = new Describing(&host);
  control->setGeometry(0, 0, 40, 40);
  host.AddControl(control, kCcAnchorTopLeft, kCcAnchorBottomRight);
  const CcControlLayout::CcLayout& entry = *host.FindEntry(control);
  EXPECT_TRUE(entry.supportsProtocol);
  EXPECT_TRUE(entry.properties.likesClipping);  // its own answer stays
  EXPECT_FALSE(entry.properties.askClipping);
  control->refresh = true;
  EXPECT_TRUE(host.NeedsRefresh(entry, {0, 0, 40, 40}, {0, 0, 40, 40}));  // even without a change of size
  control->refresh = false;
  EXPECT_FALSE(host.NeedsRefresh(entry, {0, 0, 40, 40}, {0, 0, 80, 80}));
  // Clipping it does not answer: the class rules decide.
  EXPECT_TRUE(host.LikesClipping(entry));
}

TEST(CcControlLayout, HitTestsOfTheResizeModes) {
  struct Case {
    CcControlLayout::ResizeMode mode;
    int in;
    int out;
  } cases[] = {
      {CcControlLayout::kHorizontal, HTTOP, HTNOWHERE},      {CcControlLayout::kHorizontal, HTBOTTOM, HTNOWHERE},
      {CcControlLayout::kHorizontal, HTTOPLEFT, HTLEFT},     {CcControlLayout::kHorizontal, HTBOTTOMLEFT, HTLEFT},
      {CcControlLayout::kHorizontal, HTTOPRIGHT, HTRIGHT},   {CcControlLayout::kHorizontal, HTBOTTOMRIGHT, HTRIGHT},
      {CcControlLayout::kHorizontal, HTLEFT, HTLEFT},        {CcControlLayout::kHorizontal, HTCLIENT, HTCLIENT},
      {CcControlLayout::kVertical, HTLEFT, HTNOWHERE},       {CcControlLayout::kVertical, HTRIGHT, HTNOWHERE},
      {CcControlLayout::kVertical, HTBOTTOMLEFT, HTBOTTOM},  {CcControlLayout::kVertical, HTBOTTOMRIGHT, HTBOTTOM},
      {CcControlLayout::kVertical, HTTOPLEFT, HTTOP},        {CcControlLayout::kVertical, HTTOPRIGHT, HTTOP},
      {CcControlLayout::kVertical, HTTOP, HTTOP},            {CcControlLayout::kBoth, HTTOP, HTTOP},
      {CcControlLayout::kBoth, HTBOTTOMLEFT, HTBOTTOMLEFT},  {CcControlLayout::kNone, HTLEFT, HTLEFT},
  };
  for (const Case& c : cases) {
    Host host;
    host.SetResizeMode(c.mode);
    EXPECT_EQ(host.FilterHitTest(c.in), c.out) << c.mode << " " << c.in;
  }
}

TEST(CcControlLayout, ResizeModesLimitTheHost) {
  const QSize desktop = QGuiApplication::primaryScreen()->availableGeometry().size();
  Host wide;
  wide.show();
  wide.SetResizeMode(CcControlLayout::kHorizontal);
  EXPECT_FALSE(wide.IsSizeGripVisible());
  QSize minimum, maximum;
  wide.FillMinMaxInfo(&minimum, &maximum);
  EXPECT_EQ(minimum, QSize(300, 200));
  EXPECT_EQ(maximum, QSize(desktop.width(), 200));
  wide.Resize(350, 260);
  EXPECT_EQ(wide.size(), QSize(350, 200));  // the height stays
  EXPECT_EQ(wide.HitTest({345, 195}, HTBOTTOM), HTNOWHERE);

  Host tall;
  tall.show();
  tall.SetResizeMode(CcControlLayout::kVertical);
  tall.Resize(350, 260);
  EXPECT_EQ(tall.size(), QSize(300, 260));

  Host none;
  none.show();
  QSize untouched(1, 1);
  none.FillMinMaxInfo(&untouched, &untouched);
  EXPECT_EQ(untouched, QSize(1, 1));
}

TEST(CcControlLayout, TheGripSizesTheHostInModeBoth) {
  Host host;
  host.show();
  host.SetResizeMode(CcControlLayout::kBoth);
  ASSERT_TRUE(host.IsSizeGripVisible());
  const QRect grip = host.SizeGripRect();
  EXPECT_EQ(grip.bottomRight(), QPoint(299, 199));
  EXPECT_EQ(host.HitTest(grip.center(), HTCLIENT), HTBOTTOMRIGHT);
  EXPECT_EQ(host.HitTest({5, 5}, HTCLIENT), HTCLIENT);
  // The grip below the mouse, dragged by 40 x 30.
  QWidget* gripWidget = host.childAt(grip.center());
  ASSERT_NE(gripWidget, nullptr);
  const QPointF at = gripWidget->rect().center();
  const QPointF global = gripWidget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(gripWidget, &press);
  QMouseEvent move(QEvent::MouseMove, at + QPointF(40, 30), global + QPointF(40, 30), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(gripWidget, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(40, 30), global + QPointF(40, 30), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(gripWidget, &release);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.size(), QSize(340, 230));
  EXPECT_EQ(host.SizeGripRect().bottomRight(), QPoint(339, 229));  // the grip follows the corner
  // Not smaller than the size it started with; no grip while maximised.
  host.Resize(100, 100);
  EXPECT_EQ(host.size(), QSize(300, 200));
  host.showMaximized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(gripWidget->isHidden());
  host.showNormal();
  QCoreApplication::processEvents();
  EXPECT_FALSE(gripWidget->isHidden());
  host.ShowSizeGrip(false);
  EXPECT_TRUE(gripWidget->isHidden());
  EXPECT_EQ(host.HitTest(grip.center(), HTCLIENT), HTCLIENT);
}

TEST(CcControlLayout, HelpButtonTakesTheReferenceControlsLine) {
  Host host;
  QWidget* cancel = host.Child({200, 160, 80, 26}, 2);
  QWidget* ok = host.Child({110, 20, 80, 22}, 1);
  host.show();
  CcButton* help = host.MakeHelpButton();
  ASSERT_NE(help, nullptr);
  const DialogUnits units = DialogUnits::FromFont(host.font());
  // Cancel is the reference; unregistered, its top and height are taken.
  EXPECT_EQ(help->geometry(), QRect(units.toPixelsX(3), 160, 22, 26));
  // Registered with a top anchor, only its height is.
  host.AddControl(cancel, kCcAnchorTopLeft);
  host.PositionHelpButton();
  EXPECT_EQ(help->geometry(), QRect(units.toPixelsX(3), 200 - units.toPixelsY(7) - 24, 22, 26));
  // Anchored at the bottom, the line is Cancel's again; an explicit reference is followed wherever it is.
  host.AddControl(cancel, kCcAnchorBottomLeft);
  host.Resize(300, 240);
  EXPECT_EQ(help->geometry(), QRect(units.toPixelsX(3), 200, 22, 26));
  host.AddControl(ok, kCcAnchorTopLeft);
  host.MakeHelpButton(1);
  EXPECT_EQ(help->geometry(), QRect(units.toPixelsX(3), 20, 22, 22));
}

TEST(CcControlLayout, PlacementInTheProfile) {
  MapProfile profile;
  CcAppProfile::SetCurrent(&profile);
  {
    Host dialog;
    dialog.SetTemplateId(500);
    EXPECT_EQ(dialog.PlacementSection(), QStringLiteral("Layout\\Dialog_1f4"));
    EXPECT_FALSE(dialog.EnableSavePlacement(true));  // nothing stored yet
    dialog.show();
    dialog.setGeometry(40, 50, 320, 210);
    dialog.hide();  // closing saves
    EXPECT_EQ(profile.values[QStringLiteral("Layout\\Dialog_1f4|WindowPlacement")], QStringLiteral("40,50,360,260,1,0"));
  }
  struct Case {
    CcControlLayout::HostKind kind;
    bool pageFlag;
    const char* stored;
    bool applied;
    int page;
  } cases[] = {
      {CcControlLayout::kDialogHost, false, "20,30,220,180,1,0", true, 0},
      {CcControlLayout::kDialogHost, false, "20,30,220,180,1,0 [3]", true, 0},  // the index is ignored
      {CcControlLayout::kDialogHost, false, "10,10,5,100,1,0", false, 0},        // left not left of right
      {CcControlLayout::kDialogHost, false, "10,10,50,10,1,0", false, 0},
      {CcControlLayout::kDialogHost, false, "20,30,220,180,1", false, 0},        // too few fields
      {CcControlLayout::kDialogHost, false, "", false, 0},
      {CcControlLayout::kSheetHost, true, "20,30,220,180,1,0", false, 0},        // the page is missing
      {CcControlLayout::kSheetHost, true, "20,30,220,180,1,0 [2]", true, 2},
      {CcControlLayout::kSheetHost, false, "20,30,220,180,1,0", true, 0},
  };
  for (const Case& c : cases) {
    Host host;
    host.SetHostKind(c.kind);
    profile.values[host.PlacementSection() + QStringLiteral("|WindowPlacement")] = QString::fromLatin1(c.stored);
    EXPECT_EQ(host.EnableSavePlacement(true, c.pageFlag), c.applied) << c.stored;
    EXPECT_EQ(host.geometry() == QRect(20, 30, 200, 150), c.applied) << c.stored;
    EXPECT_EQ(host.page, c.page) << c.stored;
  }
  {
    Host sheet;
    sheet.SetHostKind(CcControlLayout::kSheetHost);
    EXPECT_EQ(sheet.PlacementSection(), QStringLiteral("Layout\\PropertySheet_0"));
    sheet.EnableSavePlacement(true, true);
    sheet.page = -1;
    sheet.show();
    sheet.setGeometry(20, 30, 200, 150);
    sheet.SavePlacement();
    EXPECT_EQ(profile.values[QStringLiteral("Layout\\PropertySheet_0|WindowPlacement")],
              QStringLiteral("20,30,220,180,1,0 [0]"));
  }
  CcAppProfile::SetCurrent(nullptr);
  Host without;  // no application profile: nothing is read
  EXPECT_FALSE(without.EnableSavePlacement(true));
}

// A dialog of the template laid out by anchors, pictured at its template size and sized larger.
class ResizableDialog : public CcDialog {
 public:
  ResizableDialog() : CcDialog(*DialogTemplate::Load(nullptr, IDD_RESIZABLE)) {
    AddControl(IDC_FILTER, kCcAnchorTopLeft, kCcAnchorTopRight);
    AddControl(IDC_ITEMS, kCcAnchorTopLeft, {50, 100});
    AddControl(IDC_DETAILS, {50, 0}, kCcAnchorBottomRight);
    AddControl(IDC_SIZE_NOTE, kCcAnchorBottomLeft);
    AddControl(IDOK, kCcAnchorBottomRight);
    AddControl(IDCANCEL, kCcAnchorBottomRight);
    SetTemplateId(IDD_RESIZABLE);
    SetResizeMode(kBoth);
    MakeHelpButton();
  }
};

TEST(CcControlLayout, PicturesOfAResizableDialog) {
  ResizableDialog dialog;
  for (const char* name : {"Archive", "Backups", "Drawings", "Reports"})
    static_cast<QListWidget*>(dialog.item(IDC_ITEMS))->addItem(QString::fromLatin1(name));
  CcDialog::SetWindowText(dialog.item(IDC_DETAILS), QStringLiteral("Drawings of the current projects."));
  dialog.show();
  QCoreApplication::processEvents();
  const QSize start = dialog.size();
  const QRect ok = dialog.item(IDOK)->geometry();
  const QRect items = dialog.item(IDC_ITEMS)->geometry();
  const QRect details = dialog.item(IDC_DETAILS)->geometry();
  SaveScreens(dialog, QStringLiteral("layout-dialog"));
  dialog.resize(start + QSize(160, 120));
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.item(IDOK)->geometry(), ok.translated(160, 120));
  EXPECT_EQ(dialog.item(IDC_ITEMS)->geometry().size(), items.size() + QSize(80, 120));
  EXPECT_EQ(dialog.item(IDC_DETAILS)->geometry(), details.adjusted(80, 0, 160, 120));
  // Nothing overlaps: the list ends before the details begin, the buttons are below both.
  EXPECT_LT(dialog.item(IDC_ITEMS)->geometry().right(), dialog.item(IDC_DETAILS)->geometry().left());
  EXPECT_LT(dialog.item(IDC_DETAILS)->geometry().bottom(), dialog.item(IDOK)->geometry().top());
  EXPECT_FALSE(dialog.HelpButton()->geometry().intersects(dialog.item(IDC_SIZE_NOTE)->geometry()));
  SaveScreens(dialog, QStringLiteral("layout-dialog-sized"));
  dialog.resize(start - QSize(50, 50));  // never below the starting size
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.size(), start);
}

}  // namespace

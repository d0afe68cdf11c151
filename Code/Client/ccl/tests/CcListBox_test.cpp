// The owner-drawn list boxes: item records, the owner-drawing hooks, the drawing rules of the styles and
// options, the two-column list's split, drag and tool tips, and a list box subclassed into a dialog.
#include <Ccl/CcDialog.h>
#include <Ccl/CcListBox.h>
#include <Ccl/CcTwoColumnListBox.h>
#include <Ccl/DialogApi.h>
#include <Ccl/SysColor.h>

#include "Screens.h"
#include "data/TestDialogIds.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

QImage Picture(QWidget& widget) {
  widget.resize(widget.size().isEmpty() ? QSize(160, 100) : widget.size());
  return widget.grab().toImage();
}

// How many pixels of the rectangle have exactly that colour.
int Count(const QImage& image, const QRect& rect, const QColor& color) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (QColor(image.pixel(x, y)) == color) ++n;
  return n;
}

QRect ItemRect(CcListBox& list, int index) {
  return list.visualItemRect(list.item(index)).translated(list.viewport()->mapTo(&list, QPoint(0, 0)));
}

TEST(CcListBox, ItemRecords) {
  CcListBox list;
  EXPECT_EQ(list.AddString(QStringLiteral("styled"), CcListBox::kBold | CcListBox::kItalic), 0);
  list.addItem(QStringLiteral("plain"));  // the platform's own adding: no record
  DWORD_PTR style = 77;
  EXPECT_EQ(list.GetItemInfo(0, &style), 0u);
  EXPECT_EQ(style, CcListBox::kBold | CcListBox::kItalic);
  style = 77;
  EXPECT_EQ(list.GetItemInfo(1, &style), CcListBox::kNoRecord);
  EXPECT_EQ(style, 77u);
  EXPECT_EQ(list.SetItemInfo(1, 42), 1);  // style -1 on an item without record: a record of style 0
  EXPECT_EQ(list.GetItemInfo(1, &style), 42u);
  EXPECT_EQ(style, 0u);
  EXPECT_EQ(list.SetItemInfo(0, 7), 0);  // style -1 keeps the style
  EXPECT_EQ(list.GetItemInfo(0, &style), 7u);
  EXPECT_EQ(style, CcListBox::kBold | CcListBox::kItalic);
  EXPECT_EQ(list.SetItemInfo(0, 7, CcListBox::kDisabledLook), 0);
  list.GetItemInfo(0, &style);
  EXPECT_EQ(style, CcListBox::kDisabledLook);
  EXPECT_EQ(list.SetItemInfo(5, 1), -1);
  EXPECT_EQ(list.GetItemInfo(5), CcListBox::kNoRecord);
}

class HookedList : public CcListBox {
 public:
  using CcListBox::CcListBox;
  std::vector<std::pair<int, UINT>> draws;
  std::vector<int> deleted;
  int measured = 0;
  void DrawItem(const CcDrawItem& item) override {
    draws.emplace_back(item.itemID, item.itemAction);
    CcListBox::DrawItem(item);
  }
  void MeasureItem(CcMeasureItem& item) override {
    ++measured;
    item.itemHeight = 30;
  }
  void DeleteItem(int index, DWORD_PTR data) override {
    deleted.push_back(static_cast<int>(data == kNoRecord ? -index - 1 : data));
    CcListBox::DeleteItem(index, data);
  }
};

TEST(CcListBox, OwnerDrawingHooksAreCalled) {
  HookedList list;
  list.AddString(QStringLiteral("one"));
  list.AddString(QStringLiteral("two"));
  list.resize(160, 100);
  list.show();
  list.setFocus();
  list.setCurrentRow(1);
  QApplication::processEvents();
  list.draws.clear();
  list.grab();
  EXPECT_GT(list.measured, 0);
  EXPECT_EQ(list.visualItemRect(list.item(0)).height(), 30);  // the measured height
  const std::set<std::pair<int, UINT>> seen(list.draws.begin(), list.draws.end());
  EXPECT_TRUE(seen.count({0, ODA_DRAWENTIRE}));
  EXPECT_TRUE(seen.count({1, ODA_DRAWENTIRE}));
  EXPECT_TRUE(seen.count({1, ODA_FOCUS}));
  EXPECT_FALSE(seen.count({0, ODA_FOCUS}));
}

TEST(CcListBox, EveryWayOfDeletingAnItemGoesThroughDeleteItem) {
  HookedList list;
  list.AddString(QStringLiteral("one"));
  list.SetItemInfo(0, 10);
  list.addItem(QStringLiteral("two"));
  list.AddString(QStringLiteral("three"));
  list.SetItemInfo(2, 30);
  delete list.takeItem(1);
  EXPECT_EQ(list.deleted, (std::vector<int>{-2}));
  list.clear();
  EXPECT_EQ(list.deleted, (std::vector<int>{-2, 10, 30}));
}

TEST(CcListBox, DrawingFollowsTheStylesAndOptions) {
  const QColor highlight = CcQColor(GetSysColor(COLOR_HIGHLIGHT));
  const QColor face = CcQColor(GetSysColor(COLOR_BTNFACE));
  const QColor dark = CcQColor(GetSysColor(COLOR_WINDOWTEXT));
  struct Case {
    const char* what;
    DWORD options;
    DWORD_PTR style;
    bool enabled;
    bool highlighted;  // the selected item has the highlight background
    int textColor;     // a colour the text shows
    bool faceBehind;   // the selected item stands on the face colour
  } cases[] = {
      {"normal", 0, 0, true, true, COLOR_HIGHLIGHTTEXT, false},
      {"disabled list", 0, 0, false, false, COLOR_GRAYTEXT, false},
      {"disabled look", 0, CcListBox::kDisabledLook, true, false, COLOR_GRAYTEXT, false},
      {"plain", CcListBox::kPlain, 0, true, false, COLOR_WINDOWTEXT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CcListBox list(nullptr, c.options);
    list.AddString(QStringLiteral("Selected item"), c.style);
    list.AddString(QStringLiteral("Other"));
    list.resize(160, 100);
    list.setCurrentRow(0);
    list.setEnabled(c.enabled);
    const QImage picture = Picture(list);
    const QRect item = ItemRect(list, 0);
    EXPECT_EQ(Count(picture, item, highlight) > item.width(), c.highlighted);
    EXPECT_GT(Count(picture, item, CcQColor(GetSysColor(c.textColor))), 0);
    if (c.textColor == COLOR_GRAYTEXT) EXPECT_EQ(Count(picture, item, dark), 0);
    EXPECT_EQ(Count(picture, item, face) > item.width(), c.faceBehind);
  }
}

TEST(CcListBox, OwnColourAndFontStylesAreDrawn) {
  CcListBox list;
  list.AddString(QStringLiteral("WWWWWW"), CcListBox::kOwnColor);
  list.SetItemTextColor(0, RGB(255, 0, 0));
  list.AddString(QStringLiteral("WWWWWW"), CcListBox::kBold | CcListBox::kOwnColor);
  list.SetItemTextColor(1, RGB(255, 0, 0));
  const QImage picture = Picture(list);
  const int normal = Count(picture, ItemRect(list, 0), QColor(255, 0, 0));
  const int bold = Count(picture, ItemRect(list, 1), QColor(255, 0, 0));
  EXPECT_GT(normal, 0);
  EXPECT_GT(bold, normal);
}

TEST(CcListBox, AnEmptyListErasesAsThePlatformDoes) {
  for (DWORD options : {DWORD{0}, CcListBox::kTransparent, CcListBox::kPlain}) {
    SCOPED_TRACE(options);
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 10));
    parent.setPalette(palette);
    auto* list = new CcListBox(&parent, options);
    list->resize(160, 100);
    parent.resize(200, 120);
    const QPoint below = list->viewport()->mapTo(list, QPoint(50, 80));
    QImage picture = list->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(below)), list->palette().color(QPalette::Base));
    list->AddString(QStringLiteral("item"));
    picture = list->grab().toImage();
    const QColor expected = options == CcListBox::kPlain        ? CcQColor(GetSysColor(COLOR_BTNFACE))
                            : options == CcListBox::kTransparent ? QColor(10, 200, 10)
                                                                 : list->palette().color(QPalette::Base);
    EXPECT_EQ(QColor(picture.pixel(below)), expected);
  }
}

TEST(CcTwoColumnListBox, TheSplitFollowsTheWidestLabel) {
  CcTwoColumnListBox list;
  EXPECT_EQ(list.WidestLabelSplit(), 8);
  list.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("Short"), QStringLiteral("1")});
  list.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("A much longer label"), QStringLiteral("2")});
  list.addItem(QStringLiteral("An item without any record at all, longer than both"));
  const QFontMetrics metrics = list.fontMetrics();
  const int expected = metrics.horizontalAdvance(QStringLiteral("A much longer label")) + metrics.averageCharWidth() + 8;
  EXPECT_EQ(list.WidestLabelSplit(), expected);
  EXPECT_EQ(list.Split(), 0);
  list.resize(300, 100);
  list.grab();
  EXPECT_EQ(list.Split(), expected);  // computed on the first drawing
  list.SetSplit(40);
  list.grab();
  EXPECT_EQ(list.Split(), 40);  // kept without the automatic option
  CcTwoColumnListBox automatic(nullptr, CcTwoColumnListBox::kAutoSplit);
  automatic.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("Short"), QStringLiteral("1")});
  automatic.SetSplit(40);
  automatic.resize(300, 100);
  automatic.grab();
  EXPECT_EQ(automatic.Split(), automatic.WidestLabelSplit());
}

TEST(CcTwoColumnListBox, DraggingTheSplit) {
  struct Case {
    int pressOffset;
    Qt::MouseButton ender;
    bool drags;
    int split;
  } cases[] = {{6, Qt::LeftButton, false, 100}, {-6, Qt::LeftButton, false, 100}, {5, Qt::LeftButton, true, 160},
               {-5, Qt::LeftButton, true, 160}, {0, Qt::RightButton, true, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pressOffset << " " << c.ender);
    CcTwoColumnListBox list;
    list.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("Label"), QStringLiteral("Value")});
    list.resize(300, 100);
    list.show();
    list.SetSplit(100);
    QWidget* area = list.viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(100 + c.pressOffset, 30));
    EXPECT_EQ(list.Dragging(), c.drags);
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 30), area->mapToGlobal(QPointF(160, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    if (c.ender == Qt::LeftButton) QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(160, 30));
    else QTest::mousePress(area, c.ender, {}, QPoint(160, 30));
    EXPECT_FALSE(list.Dragging());
    EXPECT_EQ(list.Split(), c.split);
  }
}

TEST(CcTwoColumnListBox, ToolTipsShowTheColumnUnderThePointer) {
  CcTwoColumnListBox list;
  list.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("Label"), QStringLiteral("Value")});
  list.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("Other"), QString()});
  list.resize(300, 100);
  list.SetSplit(100);
  const QRect first = list.visualItemRect(list.item(0));
  const QRect second = list.visualItemRect(list.item(1));
  struct Case {
    QPoint at;
    const char* text;
  } cases[] = {{{99, first.center().y()}, "Label"}, {{100, first.center().y()}, "Value"},
               {{10, second.center().y()}, "Other"}, {{150, second.center().y()}, ""},
               {{10, second.bottom() + 20}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(list.ToolTipTextAt(c.at), QString::fromUtf8(c.text));
  }
}

class CountingTwoColumn : public CcTwoColumnListBox {
 public:
  using CcTwoColumnListBox::CcTwoColumnListBox;
  int deleted = 0;
  void DeleteItem(int index, DWORD_PTR data) override {
    if (data != kNoRecord && data) ++deleted;
    CcTwoColumnListBox::DeleteItem(index, data);
  }
};

TEST(CcTwoColumnListBox, TheListDeletesItsItems) {
  CountingTwoColumn list;
  list.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("a"), QStringLiteral("1")});
  list.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("b"), QStringLiteral("2")});
  list.AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("c"), QStringLiteral("3")});
  delete list.takeItem(0);
  EXPECT_EQ(list.deleted, 1);
  EXPECT_EQ(list.Item(0)->label, QStringLiteral("b"));
  list.clear();
  EXPECT_EQ(list.deleted, 3);
}

DialogTemplate Load(WORD id) {
  std::optional<DialogTemplate> found = DialogTemplate::Load(nullptr, id);
  if (!found) throw std::runtime_error("test dialog missing");
  return *found;
}

class NotedDialog : public CcDialog {
 public:
  NotedDialog() : CcDialog(Load(IDD_EVERY_CONTROL)) {}
  std::vector<std::pair<int, int>> commands;

 protected:
  BOOL OnCommand(WORD id, WORD code, HWND control) override {
    commands.emplace_back(id, code);
    return CcDialog::OnCommand(id, code, control);
  }
};

TEST(CcListBox, SubclassedIntoADialogItAnswersTheListMessages) {
  NotedDialog dialog;
  QWidget* old = dialog.item(IDC_LIST);
  const QRect place = old->geometry();
  auto* list = new CcListBox;
  ASSERT_TRUE(dialog.subclassItem(IDC_LIST, list));
  EXPECT_FALSE(dialog.subclassItem(9999, list));
  EXPECT_EQ(dialog.item(IDC_LIST), list);
  EXPECT_EQ(list->geometry(), place);
  const HWND h = dialog.handle();
  EXPECT_EQ(GetDlgItem(h, IDC_LIST), CcDialog::HandleOf(list));
  for (const char16_t* text : {u"delta", u"Alpha", u"charlie"})
    SendDlgItemMessageW(h, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Alpha"));  // the template's LBS_SORT still holds
  EXPECT_EQ(list->GetItemInfo(0), CcListBox::kNoRecord);
  list->SetItemInfo(0, 5, CcListBox::kBold);
  EXPECT_EQ(SendDlgItemMessageW(h, IDC_LIST, LB_GETCOUNT, 0, 0), 3);
  dialog.show();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(SendDlgItemMessageW(h, IDC_LIST, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(dialog.commands.back(), std::make_pair(IDC_LIST, int{LBN_SELCHANGE}));
}

TEST(CcListBox, Pictures) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* list = new CcListBox(&window);
  list->AddString(QStringLiteral("Normal item"));
  list->AddString(QStringLiteral("Bold item"), CcListBox::kBold);
  list->AddString(QStringLiteral("Italic and underlined"), CcListBox::kItalic | CcListBox::kUnderline);
  list->AddString(QStringLiteral("Struck out"), CcListBox::kStrikeOut);
  list->AddString(QStringLiteral("Disabled look"), CcListBox::kDisabledLook);
  list->AddString(QStringLiteral("Own colour"), CcListBox::kOwnColor);
  list->SetItemTextColor(5, RGB(0, 128, 0));
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* pairs = new CcTwoColumnListBox(&window, CcTwoColumnListBox::kDivider | CcTwoColumnListBox::kAutoSplit);
  pairs->AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("Computer"), QStringLiteral("vault-01.example")});
  pairs->AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("Data store"), QStringLiteral("Main store")});
  pairs->AddItem(new CcTwoColumnItem{nullptr, QStringLiteral("Location"),
                                     QStringLiteral("A value far too long to be shown whole in its column"),
                                     static_cast<COLORREF>(-1), RGB(0, 0, 192)});
  layout->addWidget(pairs);
  window.resize(300, 300);
  window.show();
  SaveScreens(window, QStringLiteral("list-boxes"));
}

}  // namespace

// The list control: selection operations, finding, header-click sorting, the drawing hook, read-only check
// boxes and in-place sub-item editing.
#include <Ccl/CcDialog.h>
#include <Ccl/CcListCtrl.h>
#include <Ccl/CcSubEdit.h>
#include <Ccl/SysColor.h>

#include "Screens.h"
#include "data/TestDialogIds.h"

#include <Ccl/DialogApi.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A list of rows "Name n" / value with data n + 1 (so that no row has data 0 unless a test says so).
struct Rows {
  explicit Rows(CcListCtrl& list, std::vector<QString> names) {
    list.InsertColumn(0, QStringLiteral("Name"), 120);
    list.InsertColumn(1, QStringLiteral("Value"), 120);
    for (size_t i = 0; i < names.size(); ++i) {
      const int at = list.InsertItem(static_cast<int>(i), names[i], static_cast<LPARAM>(i + 1));
      list.SetItemText(at, 1, QString::number(100 - static_cast<int>(i)));
    }
  }
};

std::vector<QString> Labels(const CcListCtrl& list, int column = 0) {
  std::vector<QString> labels;
  for (int i = 0; i < list.GetItemCount(); ++i) labels.push_back(list.GetItemText(i, column));
  return labels;
}

void Show(CcListCtrl& list) {
  list.resize(300, 200);
  list.show();
  QApplication::processEvents();
}

TEST(CcListCtrl, SelectionOperations) {
  CcListCtrl list;
  Rows rows(list, {"a", "b", "c", "d"});
  EXPECT_EQ(list.GetSelectedFocused(), -1);
  EXPECT_TRUE(list.SelectItem(2, true));
  EXPECT_TRUE(list.SelectItem(0, false));
  EXPECT_FALSE(list.SelectItem(4, false));
  std::vector<int> selected{42};
  EXPECT_EQ(list.GetSelectedItems(&selected), 2);
  EXPECT_EQ(selected, (std::vector<int>{0, 2}));
  EXPECT_EQ(list.GetSelectedFocused(), 0);
  EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED);
  // Focused but not selected does not count.
  list.SetItemState(0, 0, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedFocused(), -1);
  list.DeselectAll();
  EXPECT_EQ(list.GetSelectedItems(&selected), 0);
  EXPECT_TRUE(selected.empty());
  EXPECT_EQ(list.GetSelectedFocused(), -1);
}

TEST(CcListCtrl, FindingStartsAfterTheStartIndex) {
  CcListCtrl list;
  Rows rows(list, {"Alpha", "beta", "alphabet", "Gamma"});
  list.SetItemData(3, 2);  // the same data as row 1
  struct Case {
    const char* text;
    bool partial;
    int start;
    int found;
  } texts[] = {{"alpha", false, -1, 0}, {"ALPHA", true, -1, 0}, {"alpha", true, 0, 2}, {"alpha", false, 0, -1},
               {"gam", false, -1, -1}, {"gam", true, -1, 3},   {"beta", false, 1, -1}, {"", true, 2, 3}};
  for (const Case& c : texts) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.partial << " " << c.start);
    EXPECT_EQ(list.FindItemByText(QString::fromUtf8(c.text), c.partial, c.start), c.found);
  }
  EXPECT_EQ(list.FindItemByData(2), 1);
  EXPECT_EQ(list.FindItemByData(2, 1), 3);
  EXPECT_EQ(list.FindItemByData(2, 3), -1);
  EXPECT_EQ(list.FindItemByData(99), -1);
}

// Compares the rows' labels through the data the test keeps, in the record's direction, and counts its calls.
struct Sorter {
  static inline std::map<LPARAM, QString>* labels = nullptr;
  static inline std::vector<std::pair<LPARAM, LPARAM>> pairs;
  static int Compare(LPARAM first, LPARAM second, LPARAM record) {
    pairs.emplace_back(first, second);
    const auto* sort = reinterpret_cast<const CcListSortInfo*>(record);
    const int order = QString::compare((*labels)[first], (*labels)[second], Qt::CaseInsensitive);
    return sort->descending ? -order : order;
  }
};

void ClickHeader(CcListCtrl& list, int column) {
  QHeaderView* header = list.header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

TEST(CcListCtrl, HeaderClicksSortAscendingThenDescending) {
  CcListCtrl list(nullptr, CcListCtrl::kSortByHeader);
  Rows rows(list, {"delta", "Alpha", "charlie", "Bravo"});
  std::map<LPARAM, QString> labels;
  for (int i = 0; i < list.GetItemCount(); ++i) labels[list.GetItemData(i)] = list.GetItemText(i, 0);
  Sorter::labels = &labels;
  list.SetCompareFunction(&Sorter::Compare);
  Show(list);
  list.SelectItem(0, false);  // "delta" stays selected wherever it moves

  ClickHeader(list, 0);
  EXPECT_EQ(Labels(list), (std::vector<QString>{"Alpha", "Bravo", "charlie", "delta"}));
  EXPECT_EQ(list.SortInfo().column, 0);
  EXPECT_FALSE(list.SortInfo().descending);
  EXPECT_EQ(list.header()->sortIndicatorSection(), 0);
  EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_EQ(list.GetSelectedFocused(), 3);

  ClickHeader(list, 0);
  EXPECT_EQ(Labels(list), (std::vector<QString>{"delta", "charlie", "Bravo", "Alpha"}));
  EXPECT_TRUE(list.SortInfo().descending);
  EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(list.GetSelectedFocused(), 0);

  ClickHeader(list, 1);  // another column starts ascending again
  EXPECT_EQ(list.SortInfo().column, 1);
  EXPECT_FALSE(list.SortInfo().descending);
  EXPECT_EQ(list.header()->sortIndicatorSection(), 1);
}

TEST(CcListCtrl, RowsWithoutDataAreNotComparedAndWithoutTheOptionClicksDoNotSort) {
  std::map<LPARAM, QString> labels{{1, "b"}, {2, "a"}};
  Sorter::labels = &labels;
  CcListCtrl list(nullptr, CcListCtrl::kSortByHeader);
  list.InsertColumn(0, QStringLiteral("Name"));
  list.InsertItem(0, QStringLiteral("b"), 1);
  list.InsertItem(1, QStringLiteral("a"), 2);
  list.InsertItem(2, QStringLiteral("none"), 0);
  list.SetCompareFunction(&Sorter::Compare);
  Show(list);
  Sorter::pairs.clear();
  ClickHeader(list, 0);
  // Only rows with data reach the owner; a row without data counts as equal to the others.
  EXPECT_EQ(Labels(list), (std::vector<QString>{"a", "b", "none"}));
  EXPECT_FALSE(Sorter::pairs.empty());
  for (const auto& [first, second] : Sorter::pairs) EXPECT_TRUE(first && second);

  CcListCtrl plain;
  plain.InsertColumn(0, QStringLiteral("Name"));
  plain.InsertItem(0, QStringLiteral("b"), 1);
  plain.InsertItem(1, QStringLiteral("a"), 2);
  plain.SetCompareFunction(&Sorter::Compare);
  Show(plain);
  ClickHeader(plain, 0);
  EXPECT_EQ(Labels(plain), (std::vector<QString>{"b", "a"}));
  EXPECT_EQ(plain.SortInfo().column, -1);
}

// Answers per row from a table and records every question.
class HookList : public CcListCtrl {
 public:
  using CcListCtrl::CcListCtrl;
  struct Question {
    int item, subItem;
    DWORD stage;
  };
  std::vector<Question> questions;
  DWORD rowAnswer = 0, rowFont = 0, cellAnswer = 0;
  COLORREF back = RGB(255, 255, 0);

  DWORD GetItemDrawInfo(CcItemDrawInfo& info, DWORD stage) override {
    questions.push_back({info.item, info.subItem, stage});
    EXPECT_EQ(info.mask, 0x70000000u);
    EXPECT_EQ(info.end, -1);
    if (info.item != 1) return 0;
    if (stage == kSubItemStage) {
      info.backColor = RGB(0, 255, 255);
      return info.subItem == 1 ? cellAnswer : 0;
    }
    info.backColor = back;
    info.fontStyle = rowFont;
    return rowAnswer;
  }
};

TEST(CcListCtrl, TheDrawingHookIsAskedPerRowAndPerCellOfRowsWithAFont) {
  struct Case {
    DWORD rowAnswer, rowFont, cellAnswer;
    bool cellsAsked;
    QColor firstCell, secondCell;
  } cases[] = {
      {0, 0, 0, false, {}, {}},
      {CcListCtrl::kUseBackColor, 0, 0, false, QColor(255, 255, 0), QColor(255, 255, 0)},
      {CcListCtrl::kUseBackColor | CcListCtrl::kUseFontStyle, 0x1, CcListCtrl::kUseBackColor, true,
       QColor(255, 255, 0), QColor(0, 255, 255)},
      {CcListCtrl::kUseBackColor | CcListCtrl::kUseFontStyle | CcListCtrl::kNoSubItemDraw, 0x1,
       CcListCtrl::kUseBackColor, false, QColor(255, 255, 0), QColor(255, 255, 0)},
      {CcListCtrl::kUseBackColor | CcListCtrl::kUseFontStyle, 0, CcListCtrl::kUseBackColor, false,
       QColor(255, 255, 0), QColor(255, 255, 0)},  // a font answer without styles brings no font
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.rowAnswer << " " << c.rowFont);
    HookList list;
    Rows rows(list, {"first", "second", "third"});
    list.rowAnswer = c.rowAnswer;
    list.rowFont = c.rowFont;
    list.cellAnswer = c.cellAnswer;
    list.resize(300, 200);
    const QImage picture = list.grab().toImage();
    bool rowAsked = false, cellAsked = false;
    for (const HookList::Question& q : list.questions) {
      if (q.item != 1) continue;
      rowAsked |= q.stage == CcListCtrl::kItemStage;
      cellAsked |= q.stage == CcListCtrl::kSubItemStage;
    }
    EXPECT_TRUE(rowAsked);
    EXPECT_EQ(cellAsked, c.cellsAsked);
    if (c.firstCell.isValid()) {
      const QPoint offset = list.viewport()->mapTo(&list, QPoint(0, 0));
      const QRect first = list.GetSubItemRect(1, 0).translated(offset);
      const QRect second = list.GetSubItemRect(1, 1).translated(offset);
      EXPECT_EQ(QColor(picture.pixel(first.right() - 3, first.top() + 1)), c.firstCell);
      EXPECT_EQ(QColor(picture.pixel(second.right() - 3, second.top() + 1)), c.secondCell);
    }
  }
}

TEST(CcListCtrl, ReadOnlyCheckBoxesIgnoreSpaceAndClicks) {
  for (DWORD options : {DWORD{0}, CcListCtrl::kReadOnlyChecks}) {
    SCOPED_TRACE(options);
    CcListCtrl list(nullptr, options);
    Rows rows(list, {"first", "second"});
    list.SetCheckBoxes(true);
    Show(list);
    list.SelectItem(0, false);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Space);
    const bool toggles = options == 0;
    EXPECT_EQ(list.GetCheck(0), toggles);
    // A click on the second row's check box.
    QStyleOptionViewItem option;
    option.initFrom(&list);
    const QRect cell = list.GetSubItemRect(1, 0);
    const QPoint box(cell.left() + list.style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 3, cell.center().y());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(list.GetCheck(1), toggles);
    list.SetCheck(1, true);  // the program still sets them
    EXPECT_TRUE(list.GetCheck(1));
  }
}

TEST(CcListCtrl, SubItemsAreEditedInPlace) {
  struct Case {
    int answer;  // -1: no answerer
    bool enter;
    QString expected;
  } cases[] = {{-1, true, "edited"}, {1, true, "edited"}, {0, true, "99"}, {-1, false, "99"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer << " " << c.enter);
    CcListCtrl list(nullptr, CcListCtrl::kSubItemEdit);
    Rows rows(list, {"first", "second"});
    std::vector<std::pair<int, int>> asked;
    if (c.answer >= 0)
      list.SetEndEditHandler([&](int item, int subItem, const QString&) {
        asked.emplace_back(item, subItem);
        return c.answer;
      });
    Show(list);
    list.SetEditColumn(1);
    auto* edit = qobject_cast<CcSubEdit*>(list.EditLabel(1));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(list.EditedItem(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("99"));
    const QRect cell = list.GetSubItemRect(1, 1);
    EXPECT_EQ(edit->geometry().left(), cell.left());
    EXPECT_EQ(edit->width(), cell.width());
    edit->move(0, edit->y());  // the edit keeps its column
    edit->resize(10, edit->height());
    EXPECT_EQ(edit->geometry().left(), cell.left());
    EXPECT_EQ(edit->width(), cell.width());
    edit->setText(QStringLiteral("edited"));
    QTest::keyClick(edit, c.enter ? Qt::Key_Return : Qt::Key_Escape);
    EXPECT_EQ(list.GetItemText(1, 1), c.expected);
    if (c.answer >= 0 && c.enter) EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(list.GetSelectedFocused(), c.expected == "edited" ? 1 : -1);
    EXPECT_EQ(list.EditedItem(), -1);
    EXPECT_EQ(list.EditColumn(), -1);
    EXPECT_TRUE(edit->isHidden());
  }
}

TEST(CcListCtrl, WithoutTheOptionOrWithEditColumnZeroNothingIsEdited) {
  CcListCtrl plain;
  Rows rows(plain, {"first"});
  plain.SetEditColumn(1);
  EXPECT_EQ(plain.EditLabel(0), nullptr);
  EXPECT_EQ(plain.EditColumn(), -1);
  CcListCtrl zero(nullptr, CcListCtrl::kSubItemEdit);
  Rows zeroRows(zero, {"first"});
  zero.SetEditColumn(0);
  EXPECT_EQ(zero.EditLabel(0), nullptr);
  EXPECT_EQ(zero.EditColumn(), -1);
}

TEST(CcListCtrl, ALabelTakesItsNewTextOnlyWhenTheAnswererAgrees) {
  for (int answer : {-1, 0, 1}) {
    SCOPED_TRACE(answer);
    CcListCtrl list(nullptr, CcListCtrl::kSubItemEdit);
    Rows rows(list, {"first"});
    if (answer >= 0) list.SetEndEditHandler([answer](int, int subItem, const QString&) { return subItem == 0 && answer; });
    Show(list);
    QCursor::setPos(list.viewport()->mapToGlobal(QPoint(-50, -50)));  // no column under the mouse
    auto* edit = qobject_cast<QLineEdit*>(list.EditLabel(0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry().left(), list.GetSubItemRect(0, 0).left());
    edit->setText(QStringLiteral("renamed"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(list.GetItemText(0, 0), answer == 1 ? QStringLiteral("renamed") : QStringLiteral("first"));
  }
}

TEST(CcListCtrl, TheBoldHeaderOption) {
  CcListCtrl bold(nullptr, CcListCtrl::kBoldHeader);
  CcListCtrl plain;
  EXPECT_EQ(bold.header()->font().weight(), QFont::Bold);
  EXPECT_LT(plain.header()->font().weight(), QFont::Bold);
  EXPECT_TRUE(bold.header()->font().bold());
}

TEST(CcListCtrl, SubclassedIntoADialogItTakesTheListViewsPlace) {
  CcDialog dialog(*DialogTemplate::Load(nullptr, IDD_EVERY_CONTROL));
  const QRect place = dialog.item(IDC_LISTVIEW)->geometry();
  auto* list = new CcListCtrl(nullptr, CcListCtrl::kSortByHeader);
  ASSERT_TRUE(dialog.subclassItem(IDC_LISTVIEW, list));
  EXPECT_EQ(GetDlgItem(dialog.handle(), IDC_LISTVIEW), CcDialog::HandleOf(list));
  EXPECT_EQ(list->geometry(), place);
  EXPECT_EQ(list->parentWidget(), &dialog);
  Rows rows(*list, {"b", "a"});
  dialog.show();
  EXPECT_TRUE(list->isVisible());
  EXPECT_TRUE(list->SelectItem(1, true));
  EXPECT_EQ(list->GetSelectedFocused(), 1);
}

class PictureList : public CcListCtrl {
 public:
  using CcListCtrl::CcListCtrl;
  DWORD GetItemDrawInfo(CcItemDrawInfo& info, DWORD) override {
    if (info.item == 1) {
      info.textColor = RGB(192, 0, 0);
      info.fontStyle = 0x1 | 0x2;
      return kUseTextColor | kUseFontStyle | kNoSubItemDraw;
    }
    return 0;
  }
};

TEST(CcListCtrl, Pictures) {
  PictureList list(nullptr, CcListCtrl::kSortByHeader | CcListCtrl::kBoldHeader | CcListCtrl::kReadOnlyChecks);
  Rows rows(list, {"Charlie", "Alpha", "Bravo (styled)", "Delta"});
  std::map<LPARAM, QString> labels;
  for (int i = 0; i < list.GetItemCount(); ++i) labels[list.GetItemData(i)] = list.GetItemText(i, 0);
  Sorter::labels = &labels;
  list.SetCompareFunction(&Sorter::Compare);
  list.SetCheckBoxes(true);
  list.SetCheck(2, true);
  list.setColumnWidth(0, 190);
  list.resize(320, 150);
  list.show();
  ClickHeader(list, 0);
  list.SelectItem(2, true);
  SaveScreens(list, QStringLiteral("list-control"));
}

}  // namespace

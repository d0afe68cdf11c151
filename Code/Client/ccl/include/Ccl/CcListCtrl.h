// The library's report-style list control: rows of texts in columns, each row with the owner's item data, a
// selection and a focused row, optional check boxes. On top of the plain list it sorts by a click on a column
// header through the owner's compare function (with the sort arrow), lets a subclass choose colours and font
// styles per row or cell (GetItemDrawInfo), can make the check boxes read-only, shows a bold header, and edits
// sub-items in place through CcSubEdit.
//
// Indices are row positions as shown; they change when rows are inserted, deleted or sorted. All operations run
// on the user-interface thread.
#pragma once

#include <Ccl/CcImageList.h>
#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QString>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class CcListModel;
class CcListDelegate;
class CcSubEdit;

// Item states.
constexpr UINT LVIS_FOCUSED = 0x1;
constexpr UINT LVIS_SELECTED = 0x2;

// The owner's comparison of two rows by their item data: negative, 0 or positive. sortInfo is what SortItems
// was given; for header-click sorting it is the address of the list's CcListSortInfo.
using CcListCompare = int (*)(LPARAM first, LPARAM second, LPARAM sortInfo);

struct CcListSortInfo {
  CcListCompare compare = nullptr;
  int column = -1;  // -1: not sorted
  bool descending = false;
};

// What GetItemDrawInfo receives for a row (stage 0) or a cell (stage 0x20000) and may change.
struct CcItemDrawInfo {
  DWORD mask = 0x70000000;  // what the hook may set
  UINT state = 0;           // CDIS_SELECTED 0x1, CDIS_FOCUS 0x10
  int item = -1;
  DWORD reserved1 = 0;
  COLORREF textColor = 0;
  COLORREF backColor = 0;
  DWORD fontStyle = 0;  // 0x1 bold, 0x2 italic, 0x4 underline, 0x8 strike-out
  int subItem = 0;
  DWORD reserved2 = 0;
  int end = -1;
};

class CV_EXPORT CcListCtrl : public QTreeView {
  Q_OBJECT

 public:
  // Options, read when the control is made (the sort and edit choices also at each click and edit).
  static constexpr DWORD kSortByHeader = 0x80000000;
  static constexpr DWORD kSubItemEdit = 0x40000000;
  static constexpr DWORD kReadOnlyChecks = 0x10000000;
  static constexpr DWORD kBoldHeader = 0x08000000;
  // Answers of GetItemDrawInfo.
  static constexpr DWORD kUseTextColor = 0x10000000;
  static constexpr DWORD kUseBackColor = 0x20000000;
  static constexpr DWORD kUseFontStyle = 0x40000000;
  static constexpr DWORD kNoSubItemDraw = 0x08000000;
  // Draw stages.
  static constexpr DWORD kItemStage = 0;
  static constexpr DWORD kSubItemStage = 0x20000;

  explicit CcListCtrl(QWidget* parent = nullptr, DWORD options = 0);
  ~CcListCtrl() override;

  DWORD Options() const { return options_; }
  void SetOptions(DWORD options) { options_ = options; }
  // The owner's compare function for header-click sorting.
  void SetCompareFunction(CcListCompare compare) { sort_.compare = compare; }
  const CcListSortInfo& SortInfo() const { return sort_; }
  // The column edited in place: above 0 that column, negative the column under the mouse, 0 none.
  void SetEditColumn(int column) { editColumn_ = column; }
  int EditColumn() const { return editColumn_; }
  int EditedItem() const { return editedItem_; }
  // Shows check boxes in the first column.
  void SetCheckBoxes(bool on);
  // The parent's answer to an ended edit of a row's label (subItem 0) or a sub-item: TRUE takes the text. Without
  // an answerer a sub-item takes the text and a label keeps its own.
  void SetEndEditHandler(std::function<BOOL(int item, int subItem, const QString& text)> handler);

  int InsertColumn(int column, const QString& heading, int width = 100);
  int GetColumnCount() const;
  // Inserts a row at index (beyond the end: appended); its index, or -1.
  int InsertItem(int index, const QString& text, LPARAM data = 0);
  bool SetItemText(int item, int subItem, const QString& text);
  QString GetItemText(int item, int subItem) const;
  bool SetItemData(int item, LPARAM data);
  LPARAM GetItemData(int item) const;
  int GetItemCount() const;
  bool DeleteItem(int item);
  bool DeleteAllItems();
  bool SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  bool SetCheck(int item, bool checked);
  bool GetCheck(int item) const;
  // Sorts the rows by compare(data, data, sortInfo); rows that compare equal keep their order.
  bool SortItems(CcListCompare compare, LPARAM sortInfo);
  bool EnsureVisible(int item, bool partialOk);
  QRect GetSubItemRect(int item, int subItem) const;
  // Begins an edit of the row's label or, with kSubItemEdit and an edit column, of a sub-item. The editor, or
  // null when nothing is edited.
  QWidget* EditLabel(int item);
  CcSubEdit* SubEdit() const;

  // The first row after start (-1: from the first) whose data is data; -1 when there is none.
  int FindItemByData(LPARAM data, int start = -1) const;
  // The first row after start whose label is text (with partial: begins with it), case ignored; -1 when none.
  int FindItemByText(const QString& text, bool partial, int start = -1) const;
  void DeselectAll();
  // The number of selected rows; indices (when given) is emptied and receives them in row order.
  int GetSelectedItems(std::vector<int>* indices = nullptr) const;
  int GetSelectedFocused() const;
  // Selects and focuses the row; with makeVisible scrolls it entirely into view. False for a bad index.
  bool SelectItem(int index, bool makeVisible);

  // The header's image list, for sort arrows drawn as images.
  CcImageList& HeaderImageList() { return headerImages_; }

  // The per-row (stage kItemStage) and per-cell (kSubItemStage) drawing hook: sets colours and the font style
  // in info and answers which of them to use. The list's own answers 0 (the default drawing).
  virtual DWORD GetItemDrawInfo(CcItemDrawInfo& info, DWORD stage);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend class CcListDelegate;
  void setUp();
  void onColumnClick(int column);
  void endLabelEdit(bool accepted);
  bool validItem(int item) const;

  DWORD options_;
  CcListSortInfo sort_;
  CcListModel* model_;
  CcListDelegate* delegate_;
  CcSubEdit* subEdit_;
  int editedItem_ = -1;
  int editColumn_ = -1;
  bool editingLabel_ = false;
  CcImageList headerImages_;
  std::function<BOOL(int, int, const QString&)> endEdit_;
};

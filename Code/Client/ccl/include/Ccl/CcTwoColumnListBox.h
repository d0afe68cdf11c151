// A list box of label and value pairs: two columns separated by a split line that the user drags with the
// mouse, and tool tips that show the whole text of the column under the pointer. Each item's owner data is a
// CcTwoColumnItem that the list owns from then on and deletes with the item. Selection and focus are not drawn.
#pragma once

#include <Ccl/CcListBox.h>

#include <QString>

struct CcTwoColumnItem {
  void* reserved = nullptr;
  QString label;
  QString value;
  COLORREF labelColor = static_cast<COLORREF>(-1);  // -1: COLOR_WINDOWTEXT
  COLORREF valueColor = static_cast<COLORREF>(-1);
};

class CV_EXPORT CcTwoColumnListBox : public CcListBox {
  Q_OBJECT

 public:
  static constexpr DWORD kDivider = 0x10;    // a raised divider at the split
  static constexpr DWORD kAutoSplit = 0x20;  // the label column as wide as the widest label, on every drawing
  // How near the split (in pixels, either side) a press starts a drag.
  static constexpr int kSplitReach = 5;

  explicit CcTwoColumnListBox(QWidget* parent = nullptr, DWORD options = 0);
  ~CcTwoColumnListBox() override;

  // Appends an item showing item's label and value; the list takes item. Its index.
  int AddItem(CcTwoColumnItem* item);
  CcTwoColumnItem* Item(int index) const;

  // The split's x in client coordinates; 0 until computed.
  int Split() const { return split_; }
  void SetSplit(int x);
  // The widest label plus 8 (items without a record do not count).
  int WidestLabelSplit() const;
  bool Dragging() const { return dragging_; }
  // The text a tool tip shows at a point of the client area: the value right of the split, the label left of
  // it; empty outside the items.
  QString ToolTipTextAt(const QPoint& point) const;

  void DrawItem(const CcDrawItem& item) override;
  void DeleteItem(int index, DWORD_PTR data) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  bool nearSplit(int x) const;
  void endDrag(bool withPosition);

  int split_ = 0;
  int dragTop_ = 0;
  int dragBottom_ = 0;
  int dragPos_ = 0;
  bool dragging_ = false;
};

// The library's list box: an owner-drawn list of strings with fixed item heights in which every item may carry,
// besides the owner's item data, a style (disabled look, bold, italic, underline, strike-out, its own text
// colour); drawn over a transparent or plain face background when the options ask for it. The platform's list
// messages (Ccl/DialogApi.h) reach it like any list of a dialog; an item added that way has no record.
//
// Drawing goes through the virtual DrawItem (and MeasureItem for the height) as the platform's owner drawing
// does, so subclasses draw their own items. Items are deleted through DeleteItem whichever way they go (one
// deleted, the list reset, the list destroyed).
#pragma once

#include <Ccl/Color.h>
#include <Ccl/OwnerDraw.h>

#include <Base/Export.h>
#include <Base/Types.h>


#include <QListWidget>
#include <QRect>

class QPainter;

struct CcDrawItem {
  QPainter* painter = nullptr;
  int itemID = -1;
  UINT itemAction = 0;
  UINT itemState = 0;
  QRect rcItem;
};

struct CcMeasureItem {
  int itemID = -1;
  int itemWidth = 0;
  int itemHeight = 0;
};

class CV_EXPORT CcListBox : public QListWidget {
  Q_OBJECT

 public:
  // Options.
  static constexpr DWORD kTransparent = 0x1;  // no item background; the parent's background behind the list
  static constexpr DWORD kPlain = 0x2;        // no selection colours, no focus rectangle, face-coloured window
  // Item styles.
  static constexpr DWORD_PTR kDisabledLook = 0x1;
  static constexpr DWORD_PTR kBold = 0x2;
  static constexpr DWORD_PTR kItalic = 0x4;
  static constexpr DWORD_PTR kUnderline = 0x8;
  static constexpr DWORD_PTR kStrikeOut = 0x10;
  static constexpr DWORD_PTR kOwnColor = 0x100;
  static constexpr DWORD_PTR kNoRecord = static_cast<DWORD_PTR>(-1);

  explicit CcListBox(QWidget* parent = nullptr, DWORD options = 0);
  ~CcListBox() override;

  DWORD Options() const { return options_; }
  void SetOptions(DWORD options);

  // Appends the text with a record of item data 0 and the style; its index.
  int AddString(const QString& text, DWORD_PTR style = 0);
  // Makes or updates the item's record (style kNoRecord keeps it, or is 0 for a new record); the index, or -1
  // for an index out of range.
  int SetItemInfo(int index, DWORD_PTR data, DWORD_PTR style = kNoRecord);
  // The owner's item data, or kNoRecord when the item has no record; the style through style.
  DWORD_PTR GetItemInfo(int index, DWORD_PTR* style = nullptr) const;
  // The record's own text colour (used with kOwnColor); false when the item has no record.
  bool SetItemTextColor(int index, COLORREF color);

  virtual void DrawItem(const CcDrawItem& item);
  virtual void MeasureItem(CcMeasureItem& item);
  // An item is going: the owner's data of its record (kNoRecord when none).
  virtual void DeleteItem(int index, DWORD_PTR data);

 protected:
  // Paints the background of rect as the options ask; false when nothing was painted.
  bool PaintBackground(QPainter& painter, const QRect& rect);
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class CcListBoxDelegate;
  void deleteRows(int first, int last);

  DWORD options_;
};

#include <Ccl/CcListBox.h>

#include <Ccl/SysColor.h>

#include "CcListBoxDelegate.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {

// The item's record, kept in a role of its own beside the data the platform's list messages use.
struct Record {
  DWORD_PTR data = 0;
  DWORD_PTR style = 0;
  COLORREF color = static_cast<COLORREF>(-1);
};

constexpr int kRecordRole = Qt::UserRole + 0x100;
constexpr DWORD_PTR kFontStyles = CcListBox::kBold | CcListBox::kItalic | CcListBox::kUnderline | CcListBox::kStrikeOut;

bool RecordOf(const QListWidgetItem* item, Record& record) {
  const QVariant value = item ? item->data(kRecordRole) : QVariant();
  if (!value.isValid()) return false;
  record = value.value<Record>();
  return true;
}

void Store(QListWidgetItem* item, const Record& record) { item->setData(kRecordRole, QVariant::fromValue(record)); }

QFont StyledFont(QFont font, DWORD_PTR style) {
  font.setWeight(style & CcListBox::kBold ? QFont::Bold : QFont::Normal);
  font.setItalic(style & CcListBox::kItalic);
  font.setUnderline(style & CcListBox::kUnderline);
  font.setStrikeOut(style & CcListBox::kStrikeOut);
  return font;
}

}  // namespace

Q_DECLARE_METATYPE(Record)

CcListBox::CcListBox(QWidget* parent, DWORD options) : QListWidget(parent), options_(options) {
  setItemDelegate(new CcListBoxDelegate(this));
  setUniformItemSizes(true);
  viewport()->setAutoFillBackground(false);
  connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) { deleteRows(first, last); });
  connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { deleteRows(0, count() - 1); });
}

// The widget deletes its model after this object is gone: the deletion hook must not be reached from there.
CcListBox::~CcListBox() { model()->disconnect(this); }

void CcListBox::SetOptions(DWORD options) {
  options_ = options;
  viewport()->update();
}

int CcListBox::AddString(const QString& text, DWORD_PTR style) {
  addItem(text);
  const int index = count() - 1;
  Store(item(index), Record{0, style, static_cast<COLORREF>(-1)});
  return index;
}

int CcListBox::SetItemInfo(int index, DWORD_PTR data, DWORD_PTR style) {
  QListWidgetItem* entry = item(index);
  if (!entry) return -1;
  Record record;
  if (!RecordOf(entry, record)) record.style = 0;
  record.data = data;
  if (style != kNoRecord) record.style = style;
  Store(entry, record);
  return index;
}

DWORD_PTR CcListBox::GetItemInfo(int index, DWORD_PTR* style) const {
  Record record;
  if (!RecordOf(item(index), record)) return kNoRecord;
  if (style) *style = record.style;
  return record.data;
}

bool CcListBox::SetItemTextColor(int index, COLORREF color) {
  Record record;
  if (!RecordOf(item(index), record)) return false;
  record.color = color;
  Store(item(index), record);
  return true;
}

void CcListBox::deleteRows(int first, int last) {
  for (int i = first; i <= last; ++i) DeleteItem(i, GetItemInfo(i));
}

void CcListBox::DeleteItem(int, DWORD_PTR) {}

void CcListBox::MeasureItem(CcMeasureItem&) {}

void CcListBox::DrawItem(const CcDrawItem& draw) {
  QListWidgetItem* entry = item(draw.itemID);
  if (!entry || !draw.painter) return;
  QPainter& painter = *draw.painter;
  Record record;
  const bool hasRecord = RecordOf(entry, record);
  const bool grey = !isEnabled() || (hasRecord && (record.style & kDisabledLook));
  const bool plain = options_ & kPlain;
  if (draw.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const bool selected = (draw.itemState & ODS_SELECTED) && !plain;
    if (hasRecord && (record.style & kFontStyles)) painter.setFont(StyledFont(font(), record.style));
    const COLORREF text = grey ? GetSysColor(COLOR_GRAYTEXT)
                          : hasRecord && (record.style & kOwnColor) ? record.color
                          : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                     : GetSysColor(COLOR_WINDOWTEXT);
    if (!(options_ & kTransparent)) {
      const int back = selected && !grey ? COLOR_HIGHLIGHT : plain ? COLOR_BTNFACE : COLOR_WINDOW;
      painter.fillRect(draw.rcItem, CcQColor(GetSysColor(back)));
    }
    painter.setPen(CcQColor(text));
    painter.setClipRect(draw.rcItem);
    const QRect at = draw.rcItem.adjusted(2, 2, 0, 0);
    painter.drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, entry->text());
    painter.setClipping(false);
  }
  if ((draw.itemAction & ODA_FOCUS) && !grey && !plain) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = draw.rcItem;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

// The parent's background behind a transparent list (the desktop's styles draw dialogs on their themed
// background), the face colour for a plain one.
bool CcListBox::PaintBackground(QPainter& painter, const QRect& rect) {
  if (options_ & kTransparent) {
    const QWidget* parent = parentWidget();
    painter.fillRect(rect, (parent ? parent : this)->palette().brush(QPalette::Window));
    return true;
  }
  if (options_ & kPlain) {
    painter.fillRect(rect, CcQColor(GetSysColor(COLOR_BTNFACE)));
    return true;
  }
  return false;
}

void CcListBox::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(viewport());
    if (count() == 0 || !PaintBackground(painter, viewport()->rect()))
      painter.fillRect(viewport()->rect(), palette().brush(QPalette::Base));
  }
  QListWidget::paintEvent(event);
}

#include <Ccl/CcBitmapMenu.h>

#include "CcBitmapMenuStyle.h"
#include "Mnemonics.h"

#include <Ccl/BarDrawing.h>
#include <Ccl/BitmapMenus.h>
#include <Ccl/ImageLists.h>
#include <Ccl/SysColor.h>
#include <Ccl/VisualStyles.h>

#include <Resources/Resources.h>

#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

constexpr const char* kCommand = "cvCommand";
constexpr const char* kOwnerDraw = "cvOwnerDraw";
constexpr WORD kMenuType = 4;
constexpr UINT kCheckBitmap = 65535;

QColor Sys(int index) { return CcQColor(GetSysColor(index)); }

// A raised or sunken frame of one pixel: topLeft on the top and left edges, bottomRight on the others.
void Frame3d(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
  painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
  painter.fillRect(r.left() + r.width() - 1, r.top(), 1, r.height(), bottomRight);
  painter.fillRect(r.left(), r.top() + r.height() - 1, r.width(), 1, bottomRight);
}

QImage ImageOf(const CcBitmapMenuData& item) {
  return item.imageList ? item.imageList->Image(item.imageIndex).toImage() : QImage();
}

}  // namespace

CcBitmapMenu::CcBitmapMenu(QWidget* parent) : CcMenu(parent), style_(new CcBitmapMenuStyle) {
  style_->setParent(this);
  setStyle(style_);
  // Before it opens the popup reads its items again (what the hosting window's popup handler does).
  connect(this, &QMenu::aboutToShow, this, [this] {
    if (CcIsBitmapMenuHandle(this)) CcBitmapMenuInitPopup(this);
  });
}

CcBitmapMenu::~CcBitmapMenu() { DestroyMenu(); }

void CcBitmapMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  current_ = action;
  CcMenu::initStyleOption(option, action);
}

void CcBitmapMenu::SetCheckImages(CcImageList* images, int selectedCount, int normalCount) {
  if (!shared_ && checkImages_ != images) delete checkImages_;
  checkImages_ = images;
  selectedChecks_ = selectedCount;
  normalChecks_ = normalCount;
}

int CcBitmapMenu::AddCheckImages(CcImageList& images) const {
  if (iconFlag_) return 1;
  return CcImageListAddBitmap(images, nullptr, kCheckBitmap) >= 0 ? 1 : 0;
}

QFont CcBitmapMenu::MenuFont() {
  if (!font_) font_ = QApplication::font("QMenu");
  return *font_;
}

int CcBitmapMenu::MenuLineHeight() { return std::max(19, QFontMetrics(MenuFont()).height() + 4); }

int CcBitmapMenu::measureText(const QString& text) { return QFontMetrics(MenuFont()).horizontalAdvance(CcWithoutMnemonics(text)); }

int CcBitmapMenu::LoadMenu(HMODULE module, UINT id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kMenuType));
  if (!found) return 0;
  HGLOBAL data = LoadResource(module, found);
  const void* bytes = data ? LockResource(data) : nullptr;
  return bytes ? LoadMenuIndirect(bytes, SizeofResource(module, found)) : 0;
}

int CcBitmapMenu::LoadMenuIndirect(const void* bytes, size_t size) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  auto word = [&](size_t at) { return static_cast<WORD>(data[at] | (data[at + 1] << 8)); };
  if (!data || size < 4 || 4 + static_cast<size_t>(word(2)) > size) return 0;
  size_t at = 4 + word(2);
  struct Level {
    CcBitmapMenu* menu;
    bool end;
  };
  std::vector<Level> stack{{this, false}};
  while (!stack.empty()) {
    if (at + 2 > size) return 0;  // the resource ends inside an item
    const WORD raw = word(at);
    at += 2;
    const bool popup = raw & MF_POPUP;
    WORD id = 0;
    if (!popup) {
      if (at + 2 > size) return 0;
      id = word(at);
      at += 2;
    }
    QString text;
    for (;;) {
      if (at + 2 > size) return 0;
      const char16_t unit = word(at);
      at += 2;
      if (!unit) break;
      text.append(QChar(unit));
    }
    const UINT flags = raw & ~MF_END;
    if (!popup) {
      stack.back().menu->AppendItem(text, flags, static_cast<UINT_PTR>(id));
      if (raw & MF_END) stack.back().end = true;
      while (!stack.empty() && stack.back().end) {
        stack.back().menu->AlignAccelerators();
        stack.pop_back();
      }
    } else {
      if (raw & MF_END) stack.back().end = true;
      auto* sub = new CcBitmapMenu;
      sub->checkImages_ = checkImages_;
      sub->selectedChecks_ = selectedChecks_;
      sub->normalChecks_ = normalChecks_;
      sub->shared_ = true;
      sub->setTitle(text);
      stack.back().menu->AppendItem(text, flags, sub);
      stack.push_back({sub, false});
    }
  }
  // The menu bar draws its own items: the top level is plain text.
  for (QAction* action : actions()) action->setProperty(kOwnerDraw, false);
  return 1;
}

void CcBitmapMenu::AppendItem(const QString& text, UINT flags, UINT_PTR id) {
  auto record = std::make_unique<CcBitmapMenuData>();
  record->flags = id == 0 ? (flags & MF_BYPOSITION) | MF_SEPARATOR | MF_OWNERDRAW : flags | MF_OWNERDRAW;
  record->id = id;
  record->text = text;
  appendAction(record.get(), nullptr);
  items_.push_back(std::move(record));
}

void CcBitmapMenu::AppendItem(const QString& text, UINT flags, QMenu* popup) {
  auto record = std::make_unique<CcBitmapMenuData>();
  record->flags = flags | MF_OWNERDRAW | MF_POPUP;
  record->id = reinterpret_cast<UINT_PTR>(popup);
  record->text = text;
  CcAddBitmapMenuHandle(popup);
  popups_.push_back(popup);
  appendAction(record.get(), popup);
  items_.push_back(std::move(record));
}

QAction* CcBitmapMenu::appendAction(CcBitmapMenuData* record, QMenu* popup) {
  QAction* action = nullptr;
  if (popup) {
    popup->setTitle(record->text);
    action = addMenu(popup);
  } else if (record->flags & MF_SEPARATOR) {
    action = addSeparator();
  } else {
    action = addAction(record->text);
    action->setProperty(kCommand, static_cast<qulonglong>(record->id));
    action->setCheckable(record->flags & MF_CHECKED);
    action->setChecked(record->flags & MF_CHECKED);
    action->setProperty("cvRadioCheck", static_cast<bool>(record->flags & MFT_RADIOCHECK));
  }
  action->setEnabled(!(record->flags & (MF_GRAYED | MF_DISABLED)));
  bind(action, record);
  return action;
}

void CcBitmapMenu::bind(QAction* action, CcBitmapMenuData* record) const {
  action->setData(QVariant::fromValue(static_cast<void*>(record)));
  action->setProperty(kOwnerDraw, static_cast<bool>(record->flags & MF_OWNERDRAW));
}

bool CcBitmapMenu::IsOwnerDrawn(int position) const {
  const QList<QAction*> list = actions();
  return position >= 0 && position < list.size() && list[position]->property(kOwnerDraw).toBool() && ItemAt(position);
}

CcBitmapMenuData* CcBitmapMenu::ItemAt(int position) const {
  return position >= 0 && static_cast<size_t>(position) < items_.size() ? items_[position].get() : nullptr;
}

void CcBitmapMenu::SetItemImage(int position, const CcImageList& images, int index) {
  CcBitmapMenuData* item = ItemAt(position);
  if (!item) return;
  item->imageList = std::make_unique<CcImageList>(images);
  item->imageIndex = index;
  item->imageState = 0;
  update();
}

bool CcBitmapMenu::GetItemText(int position, QString* text) const {
  const CcBitmapMenuData* item = ItemAt(position);
  if (!item) return false;
  *text = item->text;
  return true;
}

QSize CcBitmapMenu::MeasureItem(const CcBitmapMenuData& item) {
  if (item.flags & MF_SEPARATOR) return QSize(0, MenuLineHeight() / 2);
  const QString text = item.text.isEmpty() ? QStringLiteral("Wg") : item.text;
  const qsizetype tab = text.indexOf(u'\t');
  const QFontMetrics metrics(MenuFont());
  int width = tab < 0 ? measureText(text)
                      : measureText(text.left(tab)) + metrics.horizontalAdvance(QStringLiteral("    ")) +
                            measureText(text.mid(text.lastIndexOf(u'\t') + 1));
  // The platform widens owner-drawn items by the width of a check mark; Qt's menus take the size as it is.
  width += 2 * imageWidth_ + 1 + imageWidth_;
  const int height = std::max({metrics.height(), MenuLineHeight(), std::max(20, imageHeight_ + 4)});
  return QSize(width, height);
}

void CcBitmapMenu::AlignAccelerators() {
  const size_t count = std::min(items_.size(), static_cast<size_t>(actions().size()));
  int widest = 0;
  for (size_t i = 0; i < count; ++i) {
    const QString& text = items_[i]->text;
    const qsizetype tab = text.indexOf(u'\t');
    widest = std::max(widest, measureText((tab < 0 ? text : text.left(tab)) + u' '));
  }
  const QList<QAction*> list = actions();
  for (size_t i = 0; i < count; ++i) {
    QString& text = items_[i]->text;
    const qsizetype tab = text.indexOf(u'\t');
    if (tab < 0) continue;
    QString left = text.left(tab);
    while (measureText(left) < widest) left += u' ';
    text = left + text.mid(tab);
    if (!list[static_cast<qsizetype>(i)]->menu()) list[static_cast<qsizetype>(i)]->setText(text);
  }
}

UINT CcBitmapMenu::stateOf(const QAction* action) const {
  UINT state = 0;
  if (!action->isEnabled()) state |= MF_GRAYED;
  if (action->isChecked()) state |= MF_CHECKED;
  if (action->menu()) state |= MF_POPUP;
  if (action->isSeparator()) state |= MF_SEPARATOR;
  if (action->property("cvRadioCheck").toBool() || (action->actionGroup() && action->actionGroup()->isExclusive()))
    state |= MFT_RADIOCHECK;
  return state;
}

void CcBitmapMenu::SyncWithMenu() {
  for (auto& item : items_) item->seen = 0;
  std::vector<std::unique_ptr<CcBitmapMenuData>> next;
  auto take = [this](auto match) -> std::unique_ptr<CcBitmapMenuData> {
    for (auto& item : items_)
      if (item && !item->seen && match(*item)) {
        item->seen = 1;
        return std::move(item);
      }
    return nullptr;
  };
  for (QAction* action : actions()) {
    const UINT state = stateOf(action);
    std::unique_ptr<CcBitmapMenuData> record;
    if (QMenu* popup = action->menu()) {
      const auto id = reinterpret_cast<UINT_PTR>(popup);
      record = take([id](const CcBitmapMenuData& r) { return r.id == id; });
      if (!record) {
        record = std::make_unique<CcBitmapMenuData>();
        record->flags = ((state & 0xFF) & ~MF_POPUP) | 0x510;
        record->id = id;
        record->text = action->text();
        CcAddBitmapMenuHandle(popup);
      } else if (!action->text().isEmpty()) {
        record->text = action->text();
      }
    } else if (state & MF_SEPARATOR) {
      record = take([](const CcBitmapMenuData& r) { return r.id == 0 && (r.flags & MF_SEPARATOR); });
      if (!record) {
        record = std::make_unique<CcBitmapMenuData>();
        record->flags = state | 0xD00;
      }
    } else {
      const UINT_PTR id = action->property(kCommand).toULongLong();
      record = take([id](const CcBitmapMenuData& r) { return r.id == id && !(r.flags & (MF_SEPARATOR | MF_POPUP)); });
      if (!record) {
        record = std::make_unique<CcBitmapMenuData>();
        record->id = id;
      }
      record->flags = state | 0x500;
      if (!action->text().isEmpty()) record->text = action->text();
    }
    bind(action, record.get());
    next.push_back(std::move(record));
  }
  items_ = std::move(next);  // the records not found again go
}

bool CcBitmapMenu::DestroyMenu() {
  CcRemoveBitmapMenuHandle(this);
  for (auto it = popups_.rbegin(); it != popups_.rend(); ++it) {
    if (!*it) continue;
    CcRemoveBitmapMenuHandle(*it);
    if (auto* sub = qobject_cast<CcBitmapMenu*>(it->data())) delete sub;
  }
  popups_.clear();
  items_.clear();
  if (!shared_) delete checkImages_;
  checkImages_ = nullptr;
  clear();
  return true;
}

void CcBitmapMenu::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (text.size() == 1 && text[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const LRESULT answer = CcBitmapMenuOnMenuChar(text[0].unicode(), MF_POPUP, this);
    if (answer) {
      QAction* action = actions().value(static_cast<qsizetype>(answer & 0xFFFF));
      if (action && action->isEnabled()) {
        if (action->menu()) {
          setActiveAction(action);
          action->menu()->popup(mapToGlobal(actionGeometry(action).topRight()));
        } else {
          action->trigger();
          close();
        }
      }
      return;
    }
  }
  CcMenu::keyPressEvent(event);
}

void CcBitmapMenu::DrawItem(QPainter& painter, const QRect& a, UINT state, const CcBitmapMenuData& item) {
  const DWORD styleFlags = CcGetVisualStyleFlags(3);
  const bool office = styleFlags & kCcStyleOfficeLook;
  const bool selected = state & ODS_SELECTED;
  const bool grayed = state & ODS_GRAYED;
  const bool disabled = state & ODS_DISABLED;
  const bool checked = state & ODS_CHECKED;
  QColor textColor = Sys(COLOR_MENUTEXT);
  QColor back = Sys(COLOR_MENU);
  const QColor highlight = Sys(COLOR_HIGHLIGHT);
  const QRect b(a.left(), a.top(), 4 + imageWidth_, a.height());
  const QRect c(b.left() + b.width(), a.top(), a.width() - b.width(), a.height());
  if (office) {
    if (selected) CcFillBarBackground(4, painter, &a, grayed || disabled ? 0x24 : 0x4);
    if (checked && !grayed) CcFillBarBackground(5, painter, &b, 0x8 | (selected ? 0x4 : 0));
    else if (!selected) CcFillBarBackground(1, painter, &b, 0);
    if (!(styleFlags & kCcStyleThemes)) {
      back = Sys(COLOR_BTNHIGHLIGHT);
      if (!selected) painter.fillRect(c, back);
    }
  }
  if (item.flags & MF_SEPARATOR) {
    // The platform has erased the item with the menu's colour before it is drawn; Qt has not.
    painter.fillRect(office ? c : a, back);
    const int y = c.top() + c.height() / 2;
    painter.fillRect(c.left() + 4, y, c.width() - 4, 1, Sys(COLOR_BTNSHADOW));
    painter.fillRect(c.left() + 4, y + 1, c.width() - 4, 1, Sys(COLOR_BTNHIGHLIGHT));
    return;
  }
  bool checkImage = false, ownImage = false, selectedImage = false, grayedImage = false;
  if (checked && item.imageState < 0) {
    checkImage = (selected && selectedChecks_ > 0) || normalChecks_ > 0;
  } else if (item.imageState != -1) {
    ownImage = true;
    selectedImage = (state & 0x3) == ODS_SELECTED;
    grayedImage = !selectedImage && (state & ODS_GRAYED);
  }
  if (selected) {
    if (!office) painter.fillRect(!checked && !ownImage ? a : c, highlight);
    textColor = Sys(COLOR_HIGHLIGHTTEXT);
    if (office) textColor = Sys(COLOR_MENUTEXT);
  } else {
    painter.fillRect(office ? c : a, back);
  }
  const int off = std::max(0, (a.height() - imageHeight_ - 4) / 2);
  const QRect f(b.left(), b.top() + off, imageWidth_ + 4, imageHeight_ + 4);
  const QPoint p(b.left() + 2, b.top() + off + 2);
  const QRect r = f.adjusted(1, 1, -1, -1);
  const QImage image = ImageOf(item);
  if (checkImage || ownImage) {
    if (!office) Frame3d(painter, r, back, back);
    if (checkImage && checkImages_) {
      if (!office) {
        painter.fillRect(r, highlight);
        Frame3d(painter, f, back, back);
      }
      checkImages_->Draw(painter, selected ? 1 : 0, p.x(), p.y());
    } else if (grayedImage) {
      if (!office) Frame3d(painter, f, back, back);
      CcDrawDisabledBitmap(painter, p.x(), p.y(), imageWidth_, imageHeight_, image, office ? nullptr : &back);
    } else if (selectedImage) {
      if (!office) {
        painter.fillRect(r, back);
        if (checked) Frame3d(painter, f, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
        else Frame3d(painter, f, Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNSHADOW));
        if (!image.isNull()) painter.drawImage(p, image);
      } else if (!image.isNull()) {
        // The image lifted over its silhouette in the lightened highlight.
        QImage silhouette = image.convertToFormat(QImage::Format_ARGB32);
        QPainter tint(&silhouette);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(silhouette.rect(), CcQColor(CcLightenColor(GetSysColor(COLOR_HIGHLIGHT))));
        tint.end();
        painter.drawImage(p + QPoint(1, 1), silhouette);
        painter.drawImage(p - QPoint(1, 1), image);
      }
    } else {
      if (!office) {
        if (checked) {
          painter.fillRect(r, Sys(COLOR_3DLIGHT));
          Frame3d(painter, f, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
        } else {
          painter.fillRect(r, back);
          Frame3d(painter, f, back, back);
        }
      }
      if (!image.isNull()) painter.drawImage(p, image);
    }
  }
  if (checked && item.imageState < 0 && !checkImage) {
    const QAction* action = nullptr;
    for (QAction* candidate : actions())
      if (candidate->data().value<void*>() == &item) action = candidate;
    const bool bullet = (item.flags & MFT_RADIOCHECK) || (action && action->actionGroup() && action->actionGroup()->isExclusive());
    CcDrawMenuCheck(painter, QRect(b.left() + 1, b.top() + off + 2, imageWidth_, imageHeight_), selected, bullet);
  }
  if (item.text.isEmpty()) return;
  QRect t = c.adjusted(4, -1, 0, -1);
  const qsizetype tab = item.text.indexOf(u'\t');
  const QString left = tab < 0 ? item.text : item.text.left(tab);
  const QString right = tab < 0 ? QString() : item.text.mid(item.text.lastIndexOf(u'\t') + 1);
  if (tab >= 0) t.setRight(t.right() - imageWidth_);
  painter.setFont(MenuFont());
  auto draw = [&](const QRect& where, const QColor& color) {
    painter.setPen(color);
    painter.drawText(where, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, left);
    if (!right.isEmpty())
      painter.drawText(where, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, right);
  };
  if (!grayed) {
    draw(t, textColor);
  } else if (!selected) {
    draw(t.translated(1, 1), Sys(COLOR_BTNHIGHLIGHT));
    draw(t, Sys(COLOR_GRAYTEXT));
  } else {
    draw(t, office ? Sys(COLOR_GRAYTEXT) : back);
  }
}

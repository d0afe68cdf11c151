#include <Ccl/CcControlLayout.h>

#include "CcSizeGrip.h"

#include <Ccl/CcAppProfile.h>
#include <Ccl/CcButton.h>
#include <Ccl/CcDialog.h>
#include <Ccl/CcVisualStyles.h>
#include <Ccl/CcVisualTheme.h>
#include <Ccl/DialogUnits.h>
#include <Ccl/Language.h>
#include <Ccl/VisualStyles.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdClose = 8;
constexpr int kIdHelp = 9;
constexpr DWORD kCenterImage = 0x200;
constexpr int kEdge = 2;  // the width of a sunken edge

int Scaled(int length, int percent) { return length * percent / 100; }  // truncates toward zero

QSize GripSize() {
  const int extent =
      qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
  return QSize(extent, extent);
}

QSize DesktopSize(const QWidget* host) {
  const QScreen* screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// The window-placement show commands.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

}  // namespace

CcControlLayout::CcControlLayout() { Init(); }

CcControlLayout::~CcControlLayout() {
  delete helpButton_.data();
  delete grip_.data();
}

void CcControlLayout::Init() {
  mode_ = kNone;
  gripVisible_ = false;
  minSet_ = true;
  maxSet_ = false;
  savePlacement_ = false;
  restoreActivePage_ = false;
  templateId_ = 0;
  hostKind_ = kDialogHost;
  minTrack_ = maxTrack_ = QSize(0, 0);
  gripRect_ = QRect();
  gripSize_ = GripSize();
  helpReferenceId_ = -1;
  languageId_ = CcGetCurrentLcid();
}

QRect CcControlLayout::GetLayoutRect() const {
  QWidget* host = GetLayoutWnd();
  return host ? host->rect() : QRect();
}

QWidget* CcControlLayout::ControlById(UINT id) const {
  QWidget* host = GetLayoutWnd();
  if (!host) return nullptr;
  if (auto* dialog = qobject_cast<CcDialog*>(host)) return dialog->item(static_cast<int>(id));
  return host->findChild<QWidget*>(QStringLiteral("item%1").arg(id), Qt::FindDirectChildrenOnly);
}

// The platform's class of a control: the one its template named, else the one its Qt class stands for.
QString CcControlLayout::ControlClass(const QWidget* control) {
  const QString named = control->property("cvClass").toString();
  if (!named.isEmpty()) return named;
  if (qobject_cast<const QLabel*>(control)) return QStringLiteral("Static");
  if (qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QGroupBox*>(control)) return QStringLiteral("Button");
  if (qobject_cast<const QToolBar*>(control)) return QStringLiteral("ToolbarWindow32");
  if (qobject_cast<const QTreeView*>(control) || qobject_cast<const QTableView*>(control)) return QStringLiteral("SysListView32");
  if (qobject_cast<const QListView*>(control)) return QStringLiteral("ListBox");
  if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control)) return QStringLiteral("Edit");
  if (qobject_cast<const QComboBox*>(control)) return QStringLiteral("ComboBox");
  return QString::fromLatin1(control->metaObject()->className());
}

DWORD CcControlLayout::ControlStyle(const QWidget* control) {
  if (auto* dialog = qobject_cast<const CcDialog*>(control->parentWidget()))
    if (DWORD style = dialog->itemStyle(control)) return style;
  return control->property("cvStyle").toUInt();
}

// A control's rectangle in the host's client coordinates.
QRect CcControlLayout::ChildRect(const QWidget* child) const {
  QWidget* host = GetLayoutWnd();
  if (!child || !host) return QRect();
  if (child->parentWidget() == host) return child->geometry();
  return QRect(child->mapTo(host, QPoint(0, 0)), child->size());
}

void CcControlLayout::AddControl(UINT id, CcAnchor topLeft, CcAnchor bottomRight, bool alwaysReposition) {
  CcLayoutBase base;
  base.id = id;
  base.alwaysReposition = alwaysReposition;
  base.topLeft = topLeft;
  base.bottomRight = bottomRight;
  if (QWidget* control = ControlById(id)) {
    Register(control, base);
    return;
  }
  auto same = std::find_if(pending_.begin(), pending_.end(), [id](const CcLayoutBase& p) { return p.id == id; });
  if (same != pending_.end()) *same = base;
  else pending_.push_back(base);
}

void CcControlLayout::AddControl(QWidget* window, CcAnchor topLeft, CcAnchor bottomRight, bool alwaysReposition) {
  if (!window) return;
  CcLayoutBase base;
  base.alwaysReposition = alwaysReposition;
  base.topLeft = topLeft;
  base.bottomRight = bottomRight;
  Register(window, base);
}

void CcControlLayout::Register(QWidget* window, const CcLayoutBase& base) {
  const QRect r = GetLayoutRect();
  const QRect c = ChildRect(window).translated(-r.topLeft());
  const int w = r.width();
  const int h = r.height();
  const CcAnchor br = base.bottomRight == kCcNoAnchor ? base.topLeft : base.bottomRight;
  CcLayout* entry = FindEntry(window);
  const bool fresh = entry == nullptr;
  if (fresh) {
    entries_.push_back(std::make_unique<CcLayout>());
    entry = entries_.back().get();
    entry->window = window;
  }
  static_cast<CcLayoutBase&>(*entry) = base;
  entry->bottomRight = br;
  entry->className = ControlClass(window);
  entry->marginTopLeft = QPoint(c.left() - Scaled(w, base.topLeft.x), c.top() - Scaled(h, base.topLeft.y));
  entry->marginBottomRight =
      QPoint(c.left() + c.width() - Scaled(w, br.x), c.top() + c.height() - Scaled(h, br.y));
  if (fresh) {
    entry->properties = CcResizeProperties{};
    InitResizeProperties(*entry);
    byWindow_[window] = entry;
  }
  if (base.alwaysReposition) noDeferredPositioning_ = true;
}

void CcControlLayout::InitResizeProperties(CcLayout& entry) {
  CcResizeSupportEvent query(CcResizeSupportEvent::kQueryProperties, &entry.properties);
  if (entry.window) QCoreApplication::sendEvent(entry.window, &query);
  if (query.Answered()) {
    entry.supportsProtocol = true;
    return;
  }
  entry.properties.askClipping = false;
  entry.properties.likesClipping = LikesClipping(entry);
  entry.properties.askRefresh = true;
}

bool CcControlLayout::LikesClipping(const CcLayout& entry) {
  if (!entry.window) return true;
  if (entry.supportsProtocol) {
    bool likes = false;
    CcResizeSupportEvent query(CcResizeSupportEvent::kQueryClipping, &likes);
    QCoreApplication::sendEvent(entry.window, &query);
    if (query.Answered()) return likes;
  }
  const DWORD style = ControlStyle(entry.window);
  if (entry.className == QLatin1String("ToolbarWindow32") && (style & 0x8000)) return false;
  if (entry.className == QLatin1String("Button")) {
    if ((style & 0xF) == 7) return false;  // group box
    // An owner-drawn button that lets the mouse through to its parent is drawn over by it.
    if ((style & 0xF) == 11) return !entry.window->testAttribute(Qt::WA_TransparentForMouseEvents);
    return true;
  }
  if (entry.className == QLatin1String("Static")) {
    const DWORD type = style & 0x1F;
    if (type == 3 || type == 15) return !(style & kCenterImage);
    if ((type >= 7 && type <= 10) || type == 13 || type >= 18) return false;
  }
  return true;
}

bool CcControlLayout::NeedsRefresh(const CcLayout& entry, const QRect& oldRect, const QRect& newRect) {
  if (entry.supportsProtocol && entry.window) {
    CcResizeRefreshQuery query{true, oldRect, newRect};
    CcResizeSupportEvent event(CcResizeSupportEvent::kQueryRefresh, &query);
    QCoreApplication::sendEvent(entry.window, &event);
    if (event.Answered()) return query.needsRefresh;
  }
  const int dw = newRect.width() - oldRect.width();
  const int dh = newRect.height() - oldRect.height();
  if (dw == 0 && dh == 0) return false;
  bool refresh = false;
  const DWORD style = entry.window ? ControlStyle(entry.window) : 0;
  if (entry.className == QLatin1String("Static")) {
    const DWORD type = style & 0x1F;
    const bool centerImage = style & kCenterImage;
    if (type <= 2) refresh = dw != 0 || (centerImage && dh != 0);
    else if (type == 12) refresh = ((style & 0xC000) && dw != 0) || (centerImage && dh != 0);
    else refresh = type == 3 || type == 7 || type == 8 || type == 9 || type == 14 || type == 15 || type == 18;
  }
  if ((entry.className == QLatin1String("ListBox") || entry.className == QLatin1String("SysListView32")) && dw > 0) {
    // Growing wider while scrolled to the right end shows more of the left: the view moves its contents.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(entry.window.data())) {
      const QScrollBar* bar = area->horizontalScrollBar();
      const int limit = bar->maximum();
      if (limit > 0 && bar->value() + dw > limit) refresh = true;
    }
  }
  return refresh;
}

bool CcControlLayout::ArrangeLayoutCallback(CcLayout&) { return false; }

void CcControlLayout::AddCallback() {
  auto entry = std::make_unique<CcLayout>();
  entry->callbackId = 1;
  entry->topLeft = kCcAnchorTopLeft;
  entry->bottomRight = kCcAnchorBottomRight;
  callbacks_.push_back(std::move(entry));
}

void CcControlLayout::RemoveAll() {
  byWindow_.clear();
  entries_.clear();
  callbacks_.clear();
  pending_.clear();
}

CcControlLayout::CcLayout* CcControlLayout::FindEntry(const QWidget* window) {
  auto found = byWindow_.find(window);
  return found == byWindow_.end() ? nullptr : found->second;
}

CcControlLayout::Move CcControlLayout::CalcNewChildPosition(CcLayout& entry) {
  const QRect old = ChildRect(entry.window);
  const QRect r = GetLayoutRect();
  const int w = r.width();
  const int h = r.height();
  const int left = Scaled(w, entry.topLeft.x) + entry.marginTopLeft.x();
  const int top = Scaled(h, entry.topLeft.y) + entry.marginTopLeft.y();
  const int right = Scaled(w, entry.bottomRight.x) + entry.marginBottomRight.x();
  const int bottom = Scaled(h, entry.bottomRight.y) + entry.marginBottomRight.y();
  Move move;
  move.rect = QRect(left, top, right - left, bottom - top).translated(r.topLeft());
  const bool refresh =
      entry.properties.askRefresh ? NeedsRefresh(entry, old, move.rect) : entry.properties.needsRefresh;
  move.flags = entry.alwaysReposition ? SWP_NOZORDER : SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  if (refresh) move.flags |= SWP_NOCOPYBITS;
  if (!entry.alwaysReposition) {
    if (move.rect.topLeft() == old.topLeft()) move.flags |= SWP_NOMOVE;
    if (move.rect.size() == old.size()) move.flags |= SWP_NOSIZE;
  }
  if (entry.window && entry.window->isHidden()) {
    if (QWidget* host = GetLayoutWnd()) host->update(old);
    move.flags |= SWP_HIDEWINDOW;
  }
  return move;
}

namespace {

void Apply(QWidget* window, const CcControlLayout::Move& move) {
  if (!window) return;
  window->setGeometry(move.rect);
  if (move.flags & SWP_NOCOPYBITS) window->update();
}

}  // namespace

void CcControlLayout::ArrangeLayout() {
  QWidget* host = GetLayoutWnd();
  if (!host) return;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (QWidget* control = ControlById(it->id)) {
      const CcLayoutBase base = *it;
      it = pending_.erase(it);
      Register(control, base);
    } else {
      ++it;
    }
  }
  if (noDeferredPositioning_) {
    for (auto& entry : entries_) {
      if (!entry->window) continue;
      const Move move = CalcNewChildPosition(*entry);
      if ((move.flags & SWP_NOMOVE) && (move.flags & SWP_NOSIZE)) continue;
      Apply(entry->window, move);
      entry->window->update();
    }
    host->update();
  } else {
    // One batch: the host draws again once, when every control has its new place. Only a host whose drawing
    // nobody switched off itself is switched: a host inside another host that is laid out at the same time only
    // inherits the outer one's pause, and taking that for its own would leave it switched off for good.
    const bool updates = !host->testAttribute(Qt::WA_ForceUpdatesDisabled);
    if (updates) host->setUpdatesEnabled(false);
    for (auto& entry : entries_) {
      if (!entry->window) continue;
      const Move move = CalcNewChildPosition(*entry);
      if ((move.flags & SWP_NOMOVE) && (move.flags & SWP_NOSIZE)) continue;
      Apply(entry->window, move);
    }
    for (auto& entry : callbacks_) {
      if (!ArrangeLayoutCallback(*entry) || !entry->window) continue;
      const Move move = CalcNewChildPosition(*entry);
      if ((move.flags & SWP_NOMOVE) && (move.flags & SWP_NOSIZE)) continue;
      Apply(entry->window, move);
    }
    if (updates) host->setUpdatesEnabled(true);
  }
  // In both modes: the help button and the grip follow the host's corners.
  PositionHelpButton();
  if (gripVisible_) InvalidateSizeGrip();
}

void CcControlLayout::SetResizeMode(ResizeMode mode, bool captureMinimum, bool hideGrip) {
  QWidget* host = GetLayoutWnd();
  hideGrip_ = hideGrip;
  if (captureMinimum && host) minTrack_ = host->size();
  mode_ = mode;
  gripVisible_ = false;
  maxSet_ = false;
  if (mode == kHorizontal || mode == kVertical) {
    const QSize desktop = DesktopSize(host);
    maxTrack_ = mode == kVertical ? QSize(minTrack_.width(), desktop.height()) : QSize(desktop.width(), minTrack_.height());
    maxSet_ = true;
    if ((maxTrack_.width() == 0 || maxTrack_.height() == 0) && host) {
      if (mode == kVertical) {
        minTrack_.setWidth(host->width());
        maxTrack_.setWidth(host->width());
      } else {
        minTrack_.setHeight(host->height());
        maxTrack_.setHeight(host->height());
      }
    }
  }
  if (mode == kBoth) gripVisible_ = !hideGrip;
  if (host) {
    ApplyTrackSizes();
    if (gripVisible_) InvalidateSizeGrip();
    PlaceGrip();
    PositionHelpButton();
  }
}

void CcControlLayout::SetMinTrackSize(QSize size) {
  minTrack_ = size;
  minSet_ = true;
  ApplyTrackSizes();
}

void CcControlLayout::FillMinMaxInfo(QSize* minTrackSize, QSize* maxTrackSize) const {
  if (mode_ == kNone) return;
  if (minSet_ && minTrackSize) *minTrackSize = minTrack_;
  if (maxSet_ && maxTrackSize) *maxTrackSize = maxTrack_;
}

// What the frame's tracking limits are on the platform, Qt's minimum and maximum sizes are here.
void CcControlLayout::ApplyTrackSizes() {
  QWidget* host = GetLayoutWnd();
  if (!host || mode_ == kNone) return;
  QSize minimum(0, 0);
  QSize maximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  FillMinMaxInfo(&minimum, &maximum);
  host->setMinimumSize(minimum);
  host->setMaximumSize(maximum);
}

void CcControlLayout::ShowSizeGrip(bool show) {
  if (show == gripVisible_) return;
  gripVisible_ = show;
  QWidget* host = GetLayoutWnd();
  if (mode_ != kNone && host) {
    host->update(gripRect_);
    if (show) InvalidateSizeGrip();
    PlaceGrip();
  }
}

int CcControlLayout::FilterHitTest(int code) const {
  if (mode_ == kHorizontal) {
    switch (code) {
      case HTTOP: case HTBOTTOM: return HTNOWHERE;
      case HTTOPLEFT: case HTBOTTOMLEFT: return HTLEFT;
      case HTTOPRIGHT: case HTBOTTOMRIGHT: return HTRIGHT;
      default: return code;
    }
  }
  if (mode_ == kVertical) {
    switch (code) {
      case HTLEFT: case HTRIGHT: return HTNOWHERE;
      case HTBOTTOMLEFT: case HTBOTTOMRIGHT: return HTBOTTOM;
      case HTTOPLEFT: case HTTOPRIGHT: return HTTOP;
      default: return code;
    }
  }
  return code;
}

int CcControlLayout::HitTest(QPoint point, int defaultCode) const {
  if (mode_ != kNone && gripVisible_ && gripRect_.contains(point)) return HTBOTTOMRIGHT;
  return FilterHitTest(defaultCode);
}

void CcControlLayout::DrawSizeGrip(QPainter& painter) const {
  QWidget* host = GetLayoutWnd();
  if (CcGetVisualStyles(3)) {
    CcVisualTheme theme;
    if (theme.Open(CcDialog::HandleOf(host), u"STATUS") &&
        theme.DrawThemeBackground(theme.Theme(), painter, 3, 0, gripRect_) >= 0)
      return;
  }
  // The classic look: the frame control's diagonal grip lines.
  QStyleOptionSizeGrip option;
  option.rect = gripRect_;
  option.corner = Qt::BottomRightCorner;
  if (host) option.palette = host->palette();
  if (QStyle* classic = CcClassicStyle()) classic->drawControl(QStyle::CE_SizeGrip, &option, &painter, host);
}

void CcControlLayout::InvalidateSizeGrip() {
  QWidget* host = GetLayoutWnd();
  if (!gripVisible_ || !host) return;
  host->update(gripRect_);
  const QRect client = host->rect();
  gripRect_ = QRect(client.left() + client.width() - gripSize_.width(),
                    client.top() + client.height() - gripSize_.height(), gripSize_.width(), gripSize_.height());
  host->update(gripRect_);
  PlaceGrip();
}

// The grip is a child of the host over its corner, shown while the host may be sized by it.
void CcControlLayout::PlaceGrip() {
  QWidget* host = GetLayoutWnd();
  if (!host) return;
  const bool shown = mode_ != kNone && gripVisible_ && !host->isMaximized();
  if (!shown) {
    if (grip_) grip_->hide();
    return;
  }
  if (!grip_) grip_ = new CcSizeGrip(this, host);
  grip_->setGeometry(gripRect_);
  grip_->raise();
  grip_->show();
  grip_->update();
}

CcButton* CcControlLayout::MakeHelpButton(int referenceId, DWORD buttonOptions) {
  QWidget* host = GetLayoutWnd();
  if (!host) return nullptr;
  if (!helpButton_) {
    helpButton_ = new CcButton(buttonOptions, host);
    helpButton_->setText(QStringLiteral("?"));
    helpButton_->setObjectName(QStringLiteral("helpButton"));
    // The button's command is the dialog's help command; a host that is no dialog shows its help at once.
    QObject::connect(helpButton_.data(), &QAbstractButton::clicked, host, [this, host] {
      if (auto* dialog = qobject_cast<CcDialog*>(host)) dialog->sendCommand(kIdHelp, 0, helpButton_);
      else ShowHelp(nullptr);
    });
    helpButton_->show();
  }
  helpReferenceId_ = referenceId;
  PositionHelpButton();
  return helpButton_;
}

CcButton* CcControlLayout::HelpButton() const { return helpButton_; }

void CcControlLayout::PositionHelpButton() {
  QWidget* host = GetLayoutWnd();
  if (!host || !helpButton_) return;
  const QRect c = host->rect();
  auto* dialog = qobject_cast<CcDialog*>(host);
  const DialogUnits units = dialog ? dialog->units() : DialogUnits::FromFont(host->font());
  const int dx = units.toPixelsX(3);
  const int dy = units.toPixelsY(7);
  const int width = 18 + 2 * kEdge;
  int height = 20 + 2 * kEdge;
  const int bottom = c.top() + c.height() - dy;
  int top = bottom - height;
  QWidget* reference = helpReferenceId_ > 0 ? ControlById(static_cast<UINT>(helpReferenceId_)) : nullptr;
  if (!reference) reference = ControlById(kIdCancel);
  if (!reference) reference = ControlById(kIdOk);
  if (!reference) reference = ControlById(kIdClose);
  if (reference) {
    const CcLayout* entry = FindEntry(reference);
    const bool explicitReference = helpReferenceId_ > 0;
    const QRect r = ChildRect(reference);
    if (!entry || entry->topLeft.y == 100 || entry->topLeft.y == -1 || explicitReference) top = r.top();
    height = r.height();
  }
  helpButton_->setGeometry(c.left() + dx, top, width, height);
  helpButton_->update();
}

QString CcControlLayout::PlacementSection() {
  if (placementSection_.isEmpty())
    placementSection_ = (hostKind_ == kSheetHost ? QStringLiteral("Layout\\PropertySheet_") : QStringLiteral("Layout\\Dialog_")) +
                        QString::number(templateId_, 16);
  return placementSection_;
}

bool CcControlLayout::EnableSavePlacement(bool enable, bool restoreActivePage) {
  PlacementSection();
  savePlacement_ = enable;
  restoreActivePage_ = restoreActivePage;
  return enable ? LoadPlacement() : false;
}

void CcControlLayout::SavePlacement() {
  QWidget* host = GetLayoutWnd();
  CcAppProfile* profile = CcAppProfile::Current();
  if (!host || !profile) return;
  const bool normal = !host->isMaximized() && !host->isMinimized();
  const QRect r = normal ? host->geometry() : host->normalGeometry();
  const int show = host->isMaximized() ? kShowMaximized : host->isMinimized() ? kShowMinimized : kShowNormal;
  QString text = QStringLiteral("%1,%2,%3,%4,%5,%6")
                     .arg(r.left()).arg(r.top()).arg(r.left() + r.width()).arg(r.top() + r.height()).arg(show).arg(0);
  if (hostKind_ == kSheetHost && restoreActivePage_) text += QStringLiteral(" [%1]").arg(std::max(0, ActivePageIndex()));
  profile->WriteProfileString(PlacementSection(), QStringLiteral("WindowPlacement"), text);
}

bool CcControlLayout::LoadPlacement() {
  QWidget* host = GetLayoutWnd();
  CcAppProfile* profile = CcAppProfile::Current();
  if (!host || !profile) return false;
  const QByteArray text =
      profile->GetProfileString(PlacementSection(), QStringLiteral("WindowPlacement"), QString()).toLatin1();
  if (text.isEmpty()) return false;
  int left = 0, top = 0, right = 0, bottom = 0, show = 0, flags = 0, page = 0;
  const bool withPage = hostKind_ == kSheetHost && restoreActivePage_;
  const int read = withPage ? std::sscanf(text.constData(), "%d,%d,%d,%d,%d,%d [%d]", &left, &top, &right, &bottom,
                                          &show, &flags, &page)
                            : std::sscanf(text.constData(), "%d,%d,%d,%d,%d,%d", &left, &top, &right, &bottom, &show,
                                          &flags);
  if (read != (withPage ? 7 : 6) || left >= right || top >= bottom) return false;
  host->setGeometry(left, top, right - left, bottom - top);
  if (show == kShowMaximized) host->setWindowState(Qt::WindowMaximized);
  else if (show == kShowMinimized) host->setWindowState(Qt::WindowMinimized);
  if (withPage && page != ActivePageIndex()) SetActivePageIndex(page);
  if (hostKind_ == kSheetHost) ArrangeLayout();
  return true;
}

void CcControlLayout::HostEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize: ArrangeLayout(); break;
    case QEvent::WindowStateChange: PlaceGrip(); break;
    case QEvent::Hide:
      if (savePlacement_ && !event->spontaneous() && GetLayoutWnd() && GetLayoutWnd()->isWindow()) SavePlacement();
      break;
    default: break;
  }
}

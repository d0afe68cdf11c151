#include <Ccl/CcToolBar.h>

#include "CcToolBarStyle.h"

#include <Ccl/BarDrawing.h>
#include <Ccl/CcDialog.h>
#include <Ccl/Text.h>
#include <Ccl/VisualStyles.h>

#include <QAction>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

constexpr const char* kCommand = "cvCommand";
constexpr const char* kButtonStyle = "cvButtonStyle";
constexpr DWORD kVisible = 0x10000000;

QString Part(UINT command, int index) {
  return QString::fromStdU16String(CcGetSubString(CcTextId(command), index).str());
}

}  // namespace

CcToolBar::CcToolBar() { setProperty("cvClass", QStringLiteral("ToolbarWindow32")); }

CcToolBar::~CcToolBar() {
  if (officeStyle_) setStyle(nullptr);
  delete officeStyle_;
  // A pager made for this toolbar goes with it.
  if (pager_ && inPager_ && !pager_->IsGoing()) {
    setParent(nullptr);
    delete pager_.data();
  }
}

DWORD CcToolBar::BackgroundOrientation(DWORD barStyle) {
  const bool lying = barStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM | CBRS_FLOATING);
  const bool standing = barStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
  return lying || !standing ? 1 : 0;
}

bool CcToolBar::CreateEx(QWidget* parent, DWORD controlStyle, DWORD barStyle, const QRect& rect, UINT id) {
  barStyle_ = barStyle;
  QRect place = rect;
  if (pagerStyle_ != 0xFFFFFFFF) {
    pager_ = new CcPagerCtrl;
    inPager_ = pager_->Create(pagerStyle_ | kVisible, rect, parent, id);
    if (!inPager_) delete pager_.data();
    place = QRect();
  }
  if (!(CcGetVisualStyleFlags(3) & kCcStyleOfficeLook)) options_ &= ~kOfficeLook;
  if (options_ & kOfficeLook) controlStyle |= TBSTYLE_CUSTOMERASE;
  else if (parent && CcGetVisualStyles(0)->IsThemeDialogTextureEnabled(CcDialog::HandleOf(parent)))
    controlStyle |= TBSTYLE_TRANSPARENT;
  if (inPager_) controlStyle |= CCS_NORESIZE;
  controlStyle_ = controlStyle;
  if (!parent && !inPager_) return false;
  setParent(inPager_ ? pager_->Viewport() : parent);
  setProperty("cvStyle", static_cast<uint>(controlStyle));
  setObjectName(QStringLiteral("item%1").arg(id));
  if (!place.isNull()) setGeometry(place);
  setIconSize(QSize(16, 16));
  setMovable(barStyle & CBRS_GRIPPER);
  setOrientation(barStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT) ? Qt::Vertical : Qt::Horizontal);
  setToolButtonStyle(controlStyle & TBSTYLE_LIST ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  if (controlStyle & TBSTYLE_TRANSPARENT) setAutoFillBackground(false);
  if (options_ & kOfficeLook) {
    rebar_.Open(CcDialog::HandleOf(this), u"REBAR");
    officeStyle_ = new CcToolBarStyle(this);
    setStyle(officeStyle_);
  }
  if (inPager_) pager_->SetChild(this);
  show();
  return true;
}

void CcToolBar::SetImageList(const CcImageList& images) {
  images_ = images;
  for (QAction* action : actions())
    if (action->property(kCommand).isValid()) {
      const int image = action->property("cvImage").toInt();
      action->setIcon(image >= 0 ? QIcon(images_.Image(image)) : QIcon());
    }
}

QAction* CcToolBar::AddButton(UINT command, int image, BYTE style, const QString& text) {
  if (style & BTNS_SEP) return addSeparator();
  QAction* action = addAction(text.isEmpty() ? Part(command, 1) : text);
  action->setProperty(kCommand, command);
  action->setProperty("cvImage", image);
  action->setProperty(kButtonStyle, style);
  if (image >= 0) action->setIcon(QIcon(images_.Image(image)));
  action->setCheckable(style & BTNS_CHECK);
  connect(action, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
  QToolButton* button = qobject_cast<QToolButton*>(widgetForAction(action));
  if (style & BTNS_DROPDOWN) {
    // The arrow's part of the button asks its owner for the drop-down, as the platform's notification does.
    auto* menu = new QMenu(this);
    connect(menu, &QMenu::aboutToShow, this, [this, command, menu] {
      emit dropDown(command);
      if (menu->isEmpty()) QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
    });
    action->setMenu(menu);
    if (button) button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  if (button) {
    if (officeStyle_) button->setStyle(officeStyle_);  // a widget's style is not its children's
    button->setProperty(kCommand, command);
    button->installEventFilter(this);
  }
  return action;
}

QToolButton* CcToolBar::Button(UINT command) const {
  for (QAction* action : actions())
    if (action->property(kCommand).toUInt() == command && action->property(kCommand).isValid())
      return qobject_cast<QToolButton*>(widgetForAction(action));
  return nullptr;
}

void CcToolBar::SetToolTipText(UINT command, const QString& text) { toolTips_[command] = text; }

UINT CcToolBar::commandOf(const QObject* button) const { return button->property(kCommand).toUInt(); }

QString CcToolBar::ToolTipText(UINT command, QPoint globalPos) const {
  if (command == 0) return {};
  if (auto stored = toolTips_.find(command); stored != toolTips_.end()) return stored->second;
  QString text = Part(command, 1);
  if (text.isEmpty()) return {};
  const QString arrowText = Part(command, 3);
  QToolButton* button = Button(command);
  if (!arrowText.isEmpty() && button && button->popupMode() == QToolButton::MenuButtonPopup) {
    // Over the right third of a drop-down button the tip speaks of the arrow.
    const QRect area(button->mapToGlobal(QPoint(0, 0)), button->size());
    if (globalPos.x() >= area.left() + (area.width() / 3) * 2 && globalPos.x() <= area.right()) text = arrowText;
  }
  return text;
}

bool CcToolBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipText(commandOf(watched), help->globalPos());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, qobject_cast<QWidget*>(watched));
    return true;
  }
  return QToolBar::eventFilter(watched, event);
}

// A new theme or palette: the colours are computed again, and the Office look opens its theme again.
void CcToolBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
    CcResetColorCache();
    if ((options_ & kOfficeLook) && (CcGetVisualStyleFlags(3) & kCcStyleOfficeLook) && rebar_.IsLoaded()) {
      rebar_.Close();
      rebar_.Open(CcDialog::HandleOf(this), u"REBAR");
      update();
    }
  }
  QToolBar::changeEvent(event);
}

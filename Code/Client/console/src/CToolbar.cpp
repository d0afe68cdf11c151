#include "CToolbar.h"

#include <Base/Boundary.h>

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QToolBar>

const CvInterfaceEntry* CToolbar::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CToolbar, IToolbar>(), CvEndEntry()};
  return table;
}

CToolbar::CToolbar(QToolBar* bar, IExtendControlbar* owner, std::function<ComPtr<IDataObject>()> selection)
    : CvObjectRoot(false), bar_(bar), owner_(owner), selection_(std::move(selection)) {}

CToolbar::~CToolbar() { release(); }

void CToolbar::release() {
  owner_ = nullptr;
  if (bar_) bar_->deleteLater();
  bar_ = nullptr;
}

HRESULT CToolbar::AddBitmap(INT count, void* bitmap, INT cx, INT cy, DWORD mask) {
  return CvComBoundary([&]() -> HRESULT {
    if (!bitmap) return E_POINTER;
    if (count <= 0 || cx <= 0 || cy <= 0) return E_INVALIDARG;
    const QImage& strip = *static_cast<const QImage*>(bitmap);
    const QColor transparent(mask & 0xFF, (mask >> 8) & 0xFF, (mask >> 16) & 0xFF);
    for (int i = 0; i < count; ++i) {
      QImage picture = strip.copy(i * cx, 0, cx, cy).convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
          if (picture.pixelColor(x, y).rgb() == transparent.rgb()) picture.setPixelColor(x, y, Qt::transparent);
      pictures_.push_back(picture);
    }
    return S_OK;
  });
}

HRESULT CToolbar::AddButtons(INT count, MMCBUTTON* buttons) {
  return CvComBoundary([&]() -> HRESULT {
    if (!buttons) return E_POINTER;
    for (INT i = 0; i < count; ++i) {
      HRESULT hr = InsertButton(bar_ ? static_cast<INT>(bar_->actions().size()) : 0, &buttons[i]);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

HRESULT CToolbar::InsertButton(INT index, MMCBUTTON* button) {
  return CvComBoundary([&]() -> HRESULT {
    if (!button) return E_POINTER;
    if (!bar_) return E_UNEXPECTED;
    const QList<QAction*> actions = bar_->actions();
    QAction* before = index >= 0 && index < actions.size() ? actions[index] : nullptr;
    if (button->fsType & TBSTYLE_SEP) {
      bar_->insertSeparator(before);
      return S_OK;
    }
    auto* action = new QAction(bar_);
    if (button->lpButtonText) action->setText(QString::fromUtf16(button->lpButtonText));
    if (button->lpTooltipText) action->setToolTip(QString::fromUtf16(button->lpTooltipText));
    if (button->nBitmap >= 0 && button->nBitmap < static_cast<int>(pictures_.size()))
      action->setIcon(QIcon(QPixmap::fromImage(pictures_[button->nBitmap])));
    action->setData(button->idCommand);
    action->setEnabled(button->fsState & TBSTATE_ENABLED);
    const INT command = button->idCommand;
    QObject::connect(action, &QAction::triggered, bar_, [this, command] {
      if (!owner_) return;
      ComPtr<IExtendControlbar> owner = owner_;
      ComPtr<IDataObject> data = selection_ ? selection_() : nullptr;
      owner->ControlbarNotify(MMCN_BTN_CLICK, reinterpret_cast<LPARAM>(data.Get()), command);
    });
    bar_->insertAction(before, action);
    return S_OK;
  });
}

HRESULT CToolbar::DeleteButton(INT index) {
  return CvComBoundary([&]() -> HRESULT {
    if (!bar_) return E_UNEXPECTED;
    const QList<QAction*> actions = bar_->actions();
    if (index < 0 || index >= actions.size()) return E_INVALIDARG;
    bar_->removeAction(actions[index]);
    delete actions[index];
    return S_OK;
  });
}

QAction* CToolbar::actionOf(INT command) const {
  if (!bar_) return nullptr;
  for (QAction* action : bar_->actions())
    if (!action->isSeparator() && action->data().toInt() == command) return action;
  return nullptr;
}

HRESULT CToolbar::GetButtonState(INT command, MMC_BUTTON_STATE state, BOOL* value) {
  return CvComBoundary([&]() -> HRESULT {
    if (!value) return E_POINTER;
    QAction* action = actionOf(command);
    if (!action) return E_INVALIDARG;
    switch (state) {
      case ENABLED:
        *value = action->isEnabled();
        break;
      case CHECKED:
        *value = action->isChecked();
        break;
      case HIDDEN:
        *value = !action->isVisible();
        break;
      default:
        *value = FALSE;
        break;
    }
    return S_OK;
  });
}

HRESULT CToolbar::SetButtonState(INT command, MMC_BUTTON_STATE state, BOOL value) {
  return CvComBoundary([&]() -> HRESULT {
    QAction* action = actionOf(command);
    if (!action) return E_INVALIDARG;
    switch (state) {
      case ENABLED:
        action->setEnabled(value);
        break;
      case CHECKED:
        action->setCheckable(true);
        action->setChecked(value);
        break;
      case HIDDEN:
        action->setVisible(!value);
        break;
      default:
        break;
    }
    return S_OK;
  });
}

void CToolbar::setAttached(bool attached) {
  if (bar_) bar_->setVisible(attached);
}

#include "CMessageView.h"

#include <Base/Boundary.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>

CMessageView::CMessageView(QLabel* icon, QLabel* title, QLabel* body)
    : CvObjectRoot(false), icon_(icon), title_(title), body_(body) {}

const CvInterfaceEntry* CMessageView::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CMessageView, IMessageView>(), CvEndEntry()};
  return table;
}

HRESULT CMessageView::SetTitleText(LPCOLESTR title) {
  return CvComBoundary([&]() -> HRESULT {
    if (!title_) return E_UNEXPECTED;
    title_->setText(title ? QString::fromUtf16(title) : QString());
    return S_OK;
  });
}

HRESULT CMessageView::SetBodyText(LPCOLESTR body) {
  return CvComBoundary([&]() -> HRESULT {
    if (!body_) return E_UNEXPECTED;
    body_->setText(body ? QString::fromUtf16(body) : QString());
    return S_OK;
  });
}

HRESULT CMessageView::SetIcon(IconIdentifier icon) {
  return CvComBoundary([&]() -> HRESULT {
    if (!icon_) return E_UNEXPECTED;
    QStyle::StandardPixmap kind;
    switch (icon) {
      case Icon_Error:
        kind = QStyle::SP_MessageBoxCritical;
        break;
      case Icon_Question:
        kind = QStyle::SP_MessageBoxQuestion;
        break;
      case Icon_Warning:
        kind = QStyle::SP_MessageBoxWarning;
        break;
      case Icon_Information:
        kind = QStyle::SP_MessageBoxInformation;
        break;
      default:
        icon_->clear();
        return S_OK;
    }
    icon_->setPixmap(QApplication::style()->standardIcon(kind).pixmap(32, 32));
    return S_OK;
  });
}

HRESULT CMessageView::Clear() {
  return CvComBoundary([&]() -> HRESULT {
    if (!title_ || !body_ || !icon_) return E_UNEXPECTED;
    title_->clear();
    body_->clear();
    icon_->clear();
    return S_OK;
  });
}

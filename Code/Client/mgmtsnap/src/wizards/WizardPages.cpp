#include "WizardPages.h"

#include "NodeImages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QString>

void WizardPages::SetHeader(CcPropertyPage* page, UINT titleId, UINT subTitleId) {
  if (titleId) {
    page->SetHeader(QString::fromUtf16(LoadSnapinString(titleId).GetString()),
                    QString::fromUtf16(LoadSnapinString(subTitleId).GetString()));
  } else {
    page->SetPageFlags(CcPropertyPage::kHideHeader);
  }
}

namespace {

// The side picture: the vault's picture on a band of the product's blue, in the platform's size for it.
QPixmap SidePicture() {
  constexpr int kWidth = 164, kHeight = 314, kIcon = 64;
  QPixmap picture(kWidth, kHeight);
  QPainter painter(&picture);
  QLinearGradient band(0, 0, 0, kHeight);
  band.setColorAt(0, QColor(0x1F, 0x3A, 0x5F));
  band.setColorAt(1, QColor(0x5B, 0x84, 0xB5));
  painter.fillRect(picture.rect(), band);
  painter.drawImage(QRect((kWidth - kIcon) / 2, kHeight / 4, kIcon, kIcon), NodeImagePicture(kImageVault, kIcon));
  return picture;
}

}  // namespace

std::unique_ptr<CcPropertySheet> WizardPages::WithSidePicture(std::unique_ptr<CcPropertySheet> sheet) {
  if (sheet) sheet->SetWatermark(SidePicture());
  return sheet;
}

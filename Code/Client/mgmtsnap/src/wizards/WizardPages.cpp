#include "WizardPages.h"

#include <QString>

void WizardPages::SetHeader(CcPropertyPage* page, UINT titleId, UINT subTitleId) {
  if (titleId) {
    page->SetHeader(QString::fromUtf16(LoadSnapinString(titleId).GetString()),
                    QString::fromUtf16(LoadSnapinString(subTitleId).GetString()));
  } else {
    page->SetPageFlags(CcPropertyPage::kHideHeader);
  }
}

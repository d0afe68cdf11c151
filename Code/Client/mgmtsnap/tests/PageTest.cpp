#include "PageTest.h"

#include "SnapinMessageBox.h"

#include <Ccl/DialogApi.h>

void PageTestSupport::KeepMessageBoxTexts(std::vector<std::string>* shown) {
  SnapinMessageBox::SetAnswer([shown](const CString& text, UINT) {
    shown->push_back(QString::fromUtf16(text.GetString()).toStdString());
    return kIdOk;
  });
}

void PageTestSupport::ForgetMessageBoxes() { SnapinMessageBox::SetAnswer(nullptr); }

CcPropertyPage* PageTestSupport::Show(const PageHandle& page, std::unique_ptr<QWidget>* host) {
  if (!page) return nullptr;
  *host = std::make_unique<QWidget>();
  page->Create(host->get());
  return static_cast<CcPropertyPage*>(page.Get());
}

std::u16string PageTestSupport::ItemText(CcPropertyPage* page, int id) {
  char16_t text[1024] = {};
  GetDlgItemTextW(page->handle(), id, text, 1024);
  return text;
}

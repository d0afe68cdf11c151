#include "NewShareWizard.h"

#include "SharePageContext.h"
#include "SnapinStrings.h"

#include <KsTools/KsToolsShares.h>

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <QString>

#include <new>

std::unique_ptr<CcPropertySheet> NewShareWizard::MakeSheet(QWidget* parent, const CString& computer, bool* stored) {
  CcPropertyPage* made = SharePageContext::CreateWizardPage(computer.IsEmpty() ? nullptr : computer.GetString(), stored);
  if (!made) return nullptr;
  ComPtr<CcPropertyPage> page;
  page.Attach(made);
  std::vector<ComPtr<CcPropertyPage>> pages;
  pages.push_back(std::move(page));
  return std::make_unique<CcPropertySheet>(QString::fromUtf16(LoadSnapinString(KS_IDS_NEW_SHARE).GetString()),
                                           std::move(pages), parent, 0, CcPropertySheet::kWizard);
}

int NewShareWizard::Run(QWidget* parent, const CString& computer) {
  bool stored = false;
  std::unique_ptr<CcPropertySheet> sheet = MakeSheet(parent, computer, &stored);
  if (!sheet) return -1;
  sheet->DoModal();
  return stored ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int KsToolsAddShareWizard(HWND parent, LPCWSTR computer) {
  try {
    return NewShareWizard::Run(reinterpret_cast<QWidget*>(parent), CString(computer));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

#include "TemporaryFilesPage.h"

#include "FileServiceIds.h"
#include "TemporaryLocation.h"

#include "PageUtilities.h"

#include <KsTools/KsToolsConnection.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>


PageHandle KsCreateFileSystemParametersPage(const char16_t* computer) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(TemporaryFilesPage::kTemplateId);
  return found ? PageHandle(new TemporaryFilesPage(std::move(*found), computer)) : PageHandle();
}

TemporaryFilesPage::TemporaryFilesPage(DialogTemplate dialogTemplate, const char16_t* computer)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, nullptr, 0, false) {}

BOOL TemporaryFilesPage::OnInitDialog() {
  Filling filling(this);
  LimitText(kFolder, TemporaryLocation::kMaxChars);
  const CString folder = TemporaryLocation::Read(computer());
  SetItemText(kFolder, std::u16string(folder.GetString()));
  CheckRadioButton(handle(), kSystemFolder, kOtherFolder, folder.IsEmpty() ? kSystemFolder : kOtherFolder);
  EnableFolder(!folder.IsEmpty());
  BStr display;
  display.Attach(KsGetComputerDisplayName(computer()));
  // The heading's own text is the template: its "%1!ws!" names the computer.
  std::u16string heading = ItemText(kHeading);
  const size_t insert = heading.find(u"%1!ws!");
  if (insert != std::u16string::npos) heading.replace(insert, 6, display.View());
  SetItemText(kHeading, heading);
  return TRUE;
}

void TemporaryFilesPage::EnableFolder(bool enable) {
  EnableItem(kFolder, enable);
  EnableItem(kBrowse, enable);
}

void TemporaryFilesPage::Browse() {
  if (KsBrowseFolderIntoEdit(handle(), kBrowse, nullptr)) MarkChanged();
}

BOOL TemporaryFilesPage::OnCommand(WORD id, WORD code, HWND) {
  if (id == kFolder && code == EN_CHANGE) {
    MarkChanged();
    return TRUE;
  }
  if ((id == kSystemFolder || id == kOtherFolder) && code == BN_CLICKED) {
    EnableFolder(id == kOtherFolder);
    MarkChanged();
    return TRUE;
  }
  if (id == kBrowse && code == BN_CLICKED) {
    Browse();
    return TRUE;
  }
  return FALSE;
}

bool TemporaryFilesPage::ApplyChanges() {
  // The system's folder is an empty text: the value stays, so the service knows the choice was made.
  const std::u16string folder = IsChecked(kOtherFolder) ? ItemText(kFolder) : std::u16string();
  const HRESULT hr = TemporaryLocation::Write(computer(), CString(folder));
  if (FAILED(hr)) {
    ShowPageError(kIdsRegistryFailed, hr, nullptr, nullptr);
    return false;
  }
  return true;
}

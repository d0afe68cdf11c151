#include "DrivePage.h"

#include "CKSFSDrive.h"
#include "DriveLetters.h"
#include "FileServiceIds.h"
#include "SnapinStrings.h"
#include "VaultLocationText.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsToolsUi/KsToolsBrowse.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include <Com/BStr.h>

PageHandle KsCreateDrivePage(const char16_t* computer, char16_t letter, IDataObject* data, LONG_PTR handle,
                             bool ownsHandle) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(DrivePage::kTemplateId);
  if (!found) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  return PageHandle(new DrivePage(std::move(*found), computer, letter, data, handle, ownsHandle));
}

DrivePage::DrivePage(DialogTemplate dialogTemplate, const char16_t* computer, char16_t letter, IDataObject* data,
                     LONG_PTR handle, bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, data, handle, ownsHandle), letter_(letter) {}

bool DrivePage::OnThisComputer() const { return KsIsSameComputer(computer(), nullptr); }

char16_t DrivePage::SelectedLetter() const {
  const LRESULT selected = SendDlgItemMessageW(handle(), kLetter, CB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  const LRESULT index = SendDlgItemMessageW(handle(), kLetter, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
  return index >= 0 && index < 26 ? static_cast<char16_t>(u'A' + index) : 0;
}

BOOL DrivePage::OnInitDialog() {
  Filling filling(this);
  KsFillDriveLetterCombo(GetDlgItem(handle(), kLetter), computer(), letter_);
  if (letter_) {
    HKEY key = nullptr;
    if (SUCCEEDED(KsOpenDriveConnectionsKey(computer(), TRUE, &key))) {
      BStr context;
      if (SUCCEEDED(KsReadDriveConnection(key, letter_, &context))) context_ = std::u16string(context.View());
      RegCloseKey(key);
    }
  }
  ShowContext(context_);
  // Drives are started and stopped only on the computer the console runs on.
  EnableItem(kStart, OnThisComputer());
  EnableItem(kStop, OnThisComputer());
  return TRUE;
}

void DrivePage::ShowContext(const std::u16string& context) {
  context_ = context;
  const std::optional<CString> described =
      context_.empty() ? std::nullopt : KsDescribeVaultLocation(context_.c_str(), computer(), nullptr, nullptr);
  SetItemText(kContext, described ? std::u16string(described->GetString()) : std::u16string());
  RefreshMappedTo();
}

void DrivePage::RefreshMappedTo() {
  const char16_t letter = SelectedLetter();
  if (!letter) return;
  const UINT id = OnThisComputer()
                      ? KsDriveKindStringId(KsGetDriveKind(computer(), letter, context_.empty() ? nullptr
                                                                                               : context_.c_str()))
                      : kIdsMappingNotAvailable;
  SetItemText(kMappedTo, std::u16string(LoadSnapinString(id).GetString()));
}

void DrivePage::EditContext() {
  BStr location(context_.empty() ? nullptr : context_.c_str());
  BStr shown;
  if (!KsEditVaultAddress(handle(), computer(), location.InOut(), &shown, nullptr, FALSE, FALSE)) return;
  ShowContext(std::u16string(location.View()));
  MarkChanged();
}

// Acts at once; the outcome shows in the Mapped to field.
void DrivePage::StartOrStop(bool start) {
  const char16_t letter = SelectedLetter();
  if (!letter) return;
  const char16_t* context = context_.empty() ? nullptr : context_.c_str();
  if (start)
    KsConnectVaultDrive(computer(), letter, context, TRUE);
  else
    KsDisconnectVaultDrive(computer(), letter, context, TRUE);
  PostPropertyChange();
  RefreshMappedTo();
}

BOOL DrivePage::OnCommand(WORD id, WORD code, HWND) {
  if (id == kLetter && code == CBN_SELCHANGE) {
    RefreshMappedTo();
    MarkChanged();
    return TRUE;
  }
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case kEditContext: EditContext(); return TRUE;
    case kStart: StartOrStop(true); return TRUE;
    case kStop: StartOrStop(false); return TRUE;
    default: return FALSE;
  }
}

bool DrivePage::ApplyChanges() {
  const char16_t letter = SelectedLetter();
  if (context_.empty() || !letter) return false;
  HKEY key = nullptr;
  HRESULT hr = KsOpenDriveConnectionsKey(computer(), FALSE, &key);
  if (SUCCEEDED(hr)) {
    hr = KsWriteDriveConnection(key, letter, context_.c_str());
    // The letter the drive had until now is forgotten only once the new one is stored.
    if (SUCCEEDED(hr) && letter_ && letter_ != letter) hr = KsDeleteDriveConnection(key, letter_);
    if (SUCCEEDED(hr)) letter_ = letter;
    RegCloseKey(key);
  }
  PostPropertyChange();
  if (FAILED(hr)) {
    ShowPageError(kIdsRegistryFailed, hr, nullptr, nullptr);
    return false;
  }
  return true;
}

#include "WebLocationPage.h"

#include "PageCreators.h"
#include "PageIds.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "VaultLocationText.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsVaultLocation.h>
#include <KsTools/KsToolsWebClient.h>
#include <KsToolsUi/KsToolsBrowse.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>

#include <QString>

#include <algorithm>

namespace {

enum : int {
  kTitle = 732,
  kName = 720,
  kVault = 943,
  kBrowse = 755,
  kScope = 1092,
  kDefaultName = 1045,
  kMakeDefault = 1046,
  kStartPage = 1044,
};
constexpr unsigned kIdsNoWebServerAddress = 830;
// "Unload the Webvane application from IIS (or restart IIS) for the new settings to take effect."
constexpr unsigned kIdsReloadWebApplication = 825;

std::u16string Trimmed(const std::u16string& text) {
  return QString::fromStdU16String(text).trimmed().toStdU16String();
}

// The data store and vault a vault address names, on its computer (the page's when it names none).
struct VaultOf {
  BStr computer, dataStore, vault;
  bool parsed = false;
  VaultOf(const std::u16string& address) {
    parsed = !address.empty() &&
             KsParseVaultLocation(address.c_str(), &computer, &dataStore, &vault, nullptr, nullptr, nullptr);
  }
  const char16_t* On(const char16_t* pageComputer) const { return computer.Empty() ? pageComputer : computer.Get(); }
};

bool SameVault(const std::u16string& a, const std::u16string& b) {
  return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

PageHandle KsCreateWebLocationPage(const char16_t* computer, const char16_t* key, IDataObject* data, LONG_PTR handle,
                                   bool ownsHandle) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(WebLocationPage::kTemplateId);
  if (!found) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  return PageHandle(new WebLocationPage(std::move(*found), computer, key, data, handle, ownsHandle));
}

WebLocationPage::WebLocationPage(DialogTemplate dialogTemplate, const char16_t* computer, const char16_t* key,
                                 IDataObject* data, LONG_PTR handle, bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, data, handle, ownsHandle),
      key_(key ? key : u"") {}

BOOL WebLocationPage::OnInitDialog() {
  Filling filling(this);
  BStr display;
  display.Attach(KsGetComputerDisplayName(computer()));
  SetItemText(kTitle, QString::fromStdU16String(ItemText(kTitle))
                          .replace(QStringLiteral("%1!ws!"), QString::fromUtf16(display.Get()))
                          .toStdU16String());
  BStr vault, name, startPage, scope;
  if (!key_.empty() && SUCCEEDED(KsGetPublishedLocation(computer(), key_.c_str(), &vault, &name, &startPage, &scope))) {
    if (!name.Empty()) SetItemText(kName, std::u16string(name.View()));
    if (!scope.Empty()) SetItemText(kScope, std::u16string(scope.View()));
    vaultAddress_ = std::u16string(vault.View());
  }
  ShowVault();
  ShowDefault();
  FillStartPages(std::u16string(startPage.View()));
  return TRUE;
}

void WebLocationPage::FillStartPages(const std::u16string& selected) {
  SendDlgItemMessageW(handle(), kStartPage, CB_RESETCONTENT, 0, 0);
  startPages_.clear();
  const VaultOf vault(vaultAddress_);
  VARIANT rows;
  VariantInit(&rows);
  if (vault.parsed &&
      SUCCEEDED(KsToolsGetListOfGSQ(vault.On(computer()), vault.dataStore.Get(), vault.vault.Get(), &rows)))
    startPages_ = StartPageList::FromRows(rows);
  VariantClear(&rows);
  for (const StartPageList::Entry& entry : startPages_)
    SendDlgItemMessageW(handle(), kStartPage, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text.c_str()));
  if (!vaultAddress_.empty() && !startPages_.empty())
    SendDlgItemMessageW(handle(), kStartPage, CB_SETCURSEL, std::max(0, StartPageList::Find(startPages_, selected)),
                        0);
  EnableItem(kStartPage, startPages_.size() >= 2);
}

const char16_t* WebLocationPage::ChosenStartPage() const {
  const LRESULT chosen = SendDlgItemMessageW(handle(), kStartPage, CB_GETCURSEL, 0, 0);
  if (chosen < 0 || static_cast<size_t>(chosen) >= startPages_.size()) return nullptr;
  return startPages_[static_cast<size_t>(chosen)].id.c_str();
}

void WebLocationPage::ShowVault() {
  const std::optional<CString> description = KsDescribeVaultLocation(vaultAddress_.c_str(), computer(), nullptr, nullptr);
  SetItemText(kVault, description ? std::u16string(description->GetString()) : std::u16string());
}

bool WebLocationPage::ReadDefault(std::u16string* id, std::u16string* name) {
  const VaultOf vault(vaultAddress_);
  if (!vault.parsed) return false;
  BStr directory, locationId, locationName;
  if (FAILED(KsToolsGetWebAccessParameters(vault.On(computer()), vault.dataStore.Get(), vault.vault.Get(), &directory,
                                           &locationId, &locationName, nullptr, nullptr)))
    return false;
  virtualDirectory_ = std::u16string(directory.View());
  *id = std::u16string(locationId.View());
  *name = std::u16string(locationName.View());
  return true;
}

// Reads only: a location becomes its vault's default when it is applied or made the default, never by being seen.
void WebLocationPage::ShowDefault() {
  name_ = Trimmed(ItemText(kName));
  std::u16string id, name;
  if (vaultAddress_.empty() || name_.empty() || !ReadDefault(&id, &name)) return;
  const bool other = !id.empty() && id != key_;
  SetItemText(kDefaultName, other ? name : name_);
  EnableItem(kMakeDefault, other);
  if (!other && defaultOf_.empty()) defaultOf_ = vaultAddress_;
}

bool WebLocationPage::WriteDefault(const std::u16string& vaultAddress, const char16_t* id, const char16_t* name) {
  const VaultOf vault(vaultAddress);
  return vault.parsed && SUCCEEDED(KsToolsPutWebAccessParameters(vault.On(computer()), vault.dataStore.Get(),
                                                                 vault.vault.Get(), nullptr, id, name, nullptr));
}

// The vault this location was the default of, when the location moved to another vault, has it no longer.
void WebLocationPage::ForgetOtherDefault() {
  if (defaultOf_.empty() || SameVault(defaultOf_, vaultAddress_)) return;
  WriteDefault(defaultOf_, u"", u"");
  defaultOf_.clear();
}

void WebLocationPage::Browse() {
  BStr address(vaultAddress_);
  if (!KsEditVaultAddress(handle(), computer(), address.InOut(), nullptr, nullptr, FALSE, FALSE)) return;
  vaultAddress_ = std::u16string(address.View());
  ShowVault();
  FillStartPages(std::u16string());
  ShowDefault();
  MarkChanged();
}

void WebLocationPage::MakeDefault() {
  WaitCursor wait;
  name_ = Trimmed(ItemText(kName));
  if (key_.empty() || !WriteDefault(vaultAddress_, key_.c_str(), name_.c_str())) return;
  SetItemText(kDefaultName, name_);
  EnableItem(kMakeDefault, false);
  ForgetOtherDefault();
  defaultOf_ = vaultAddress_;
  ShowDefault();
}

BOOL WebLocationPage::OnCommand(WORD id, WORD code, HWND) {
  if (id == kBrowse && code == BN_CLICKED) {
    Browse();
    return TRUE;
  }
  if (id == kMakeDefault && code == BN_CLICKED) {
    MakeDefault();
    return TRUE;
  }
  if (code == EN_CHANGE && id != kDefaultName) {
    MarkChanged();
    return TRUE;
  }
  return FALSE;
}

bool WebLocationPage::ApplyChanges() {
  WaitCursor wait;
  const std::u16string name = ItemText(kName);
  if (Trimmed(name).empty()) {
    SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsLocationNameMissing), kMbOk | kMbIconError);
    if (QWidget* edit = dialog()->item(kName)) edit->setFocus();
    return false;
  }
  const std::u16string scope = Trimmed(ItemText(kScope));
  const char16_t* startPage = ChosenStartPage();
  const HRESULT hr = KsModifyPublishedLocation(computer(), key_.c_str(), vaultAddress_.c_str(), name.c_str(),
                                               startPage, scope.c_str());
  if (FAILED(hr)) {
    DWORD style = 0;
    LPWSTR text = KsToolsFormatMessage(KSTOOLS_E_CANNOTMODIFYLOCATION, hr, nullptr, &style, computer(), name.c_str(),
                                       nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    SnapinMessageBox::Show(parentWidget(), CString(text ? text : u""), kMbOk | kMbIconError);
    LocalFree(text);
    if (QWidget* edit = dialog()->item(kName)) edit->setFocus();
    ShowDefault();
    return false;
  }
  ForgetOtherDefault();
  // A vault without a default location gets this one; the default's name follows this location's.
  std::u16string id, defaultName;
  if (ReadDefault(&id, &defaultName) && (id.empty() || (id == key_ && defaultName != Trimmed(name))))
    WriteDefault(vaultAddress_, key_.c_str(), Trimmed(name).c_str());
  if (!vaultAddress_.empty() && virtualDirectory_.empty())
    SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsNoWebServerAddress), kMbOk);
  if (startPage) SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsReloadWebApplication), kMbOk);
  PostPropertyChange();
  ShowDefault();
  return true;
}

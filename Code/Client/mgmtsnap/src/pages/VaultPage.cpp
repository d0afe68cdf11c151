#include "VaultPage.h"

#include "AccountDialog.h"
#include "AdvancedVaultDialog.h"
#include "AccountDomainDialog.h"
#include "OfflineStatusDialog.h"
#include "PageCreators.h"
#include "PageIds.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsWebClient.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

#include <QString>

#include <memory>

namespace {

enum : int {
  kName = 929,
  kDisplayName = 931,
  kEngine = 967,
  kSqlServer = 949,
  kInstance = 987,
  kAccount = 953,
  kDataPath = 935,
  kIndexPath = 941,
  kLogPath = 945,
  kRootPath = 938,
  kBackupPath = 1131,
  kDocuments = 997,
  kReadiness = 1059,
  kPublication = 1049,
  kHistory = 1007,
  kFiltering = 1009,
  kLocalWorkspace = 1012,
  kPassword = 910,
  kAdvanced = 911,
  kStatus = 1060,
};
constexpr LONG kAllGroups = 255;
constexpr LONG kTextParameter = 1, kNumberParameter = 4;
constexpr unsigned kIdsPublished = 829, kIdsReady = 1061, kIdsHistoryOff = 798, kIdsFilteringOn = 525;
constexpr char16_t kLocalPrefix[] = u"http://localhost/";

WORD TemplateOf(const VaultRecord& record) {
  if (record.IsQuarrystore()) return VaultPage::kQuarrystoreTemplateId;
  if (record.IsSqlServer()) return VaultPage::kSqlServerTemplateId;
  if (record.IsOracle()) return VaultPage::kOracleTemplateId;
  return 0;
}

std::u16string DisplayNameOf(const char16_t* computer) {
  BStr name;
  name.Attach(KsGetComputerDisplayName(computer));
  return std::u16string(name.View());
}

}  // namespace

PageHandle KsCreateVaultPage(const char16_t* computer, const char16_t* dataStore, const char16_t* vault,
                             IDataObject* data, LONG_PTR handle, bool ownsHandle) {
  auto record = std::make_unique<VaultRecord>(computer, dataStore, vault);
  const WORD id = record->Load() ? TemplateOf(*record) : 0;
  std::optional<DialogTemplate> found;
  if (id) found = KsPropertyPage::LoadTemplate(id);
  if (!found) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  return PageHandle(new VaultPage(std::move(*found), id, std::move(record), data, handle, ownsHandle));
}

VaultPage::VaultPage(DialogTemplate dialogTemplate, WORD id, std::unique_ptr<VaultRecord> record, IDataObject* data,
                     LONG_PTR handle, bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), id, record->computer(), data, handle, ownsHandle),
      record_(std::move(record)) {}

bool VaultPage::IsLocalAddress(const std::u16string& address) {
  return QString::fromStdU16String(address.substr(0, 17)).compare(QString::fromUtf16(kLocalPrefix), Qt::CaseInsensitive) == 0;
}

VaultPage::Readiness VaultPage::CheckReadiness(VaultRecord& record) {
  Readiness readiness;
  BStr address;
  readiness.address = KsGetWebClientSettings(record.computer(), &address, nullptr, nullptr, nullptr);
  readiness.webServerAddress = std::u16string(address.View());
  if (SUCCEEDED(readiness.address))
    readiness.address = readiness.webServerAddress.empty() || IsLocalAddress(readiness.webServerAddress) ? 1 : 0;
  LONG on = 0;
  readiness.localWorkspace =
      KsToolsGetUseLWS(record.computer(), record.dataStore().c_str(), record.vault().c_str(), &on, nullptr);
  if (SUCCEEDED(readiness.localWorkspace)) readiness.localWorkspace = on ? 0 : 1;
  BStr directory, locationId, locationName;
  readiness.published = KsToolsGetWebAccessParameters(record.computer(), record.dataStore().c_str(),
                                                      record.vault().c_str(), &directory, &locationId, &locationName,
                                                      nullptr, nullptr);
  if (SUCCEEDED(readiness.published)) readiness.published = directory.Empty() || locationName.Empty() ? 1 : 0;
  return readiness;
}

BOOL VaultPage::OnInitDialog() {
  publicationTemplate_ = ItemText(kPublication);
  readinessTemplate_ = ItemText(kReadiness);
  Fill();
  return TRUE;
}

void VaultPage::FillPublication() {
  BStr directory, locationId, locationName;
  const HRESULT hr = KsToolsGetWebAccessParameters(computer(), record_->dataStore().c_str(), record_->vault().c_str(),
                                                   &directory, &locationId, &locationName, nullptr, nullptr);
  if (FAILED(hr) || directory.Empty() || locationName.Empty())
    SetItemText(kPublication, publicationTemplate_);
  else
    SetItemText(kPublication,
                std::u16string(FormatSnapinString(kIdsPublished, {directory.Get(), locationName.Get()}).GetString()));
  SetItemText(kReadiness, CheckReadiness(*record_).Ready()
                              ? std::u16string(LoadSnapinString(kIdsReady).GetString())
                              : readinessTemplate_);
}

void VaultPage::Fill() {
  WaitCursor wait;
  Filling filling(this);
  VaultRecord& r = *record_;
  SetItemText(kName, r.dataStore());
  SetItemText(kDisplayName, r.displayName());
  SetItemText(kEngine, r.Text(u"EngineType"));
  const std::u16string server = r.Text(u"Servername");
  SetItemText(kSqlServer, server.empty() ? DisplayNameOf(computer()) : server);
  SetItemText(kInstance, r.Text(u"InstanceName"));
  SetItemText(kAccount, r.Text(u"AccountName"));
  const std::u16string data = r.Text(u"DataPath");
  SetItemText(kDataPath, data);
  const std::u16string index = r.Text(u"IndexPath"), log = r.Text(u"LogPath");
  SetItemText(kIndexPath, index.empty() ? data : index);
  SetItemText(kLogPath, log.empty() ? data : log);
  SetItemText(kRootPath, r.RootPath());
  SetItemText(kBackupPath, r.Text(u"BackupLocation"));
  SetItemText(kDocuments, QString::number(r.documents).toStdU16String());
  SetChecked(kHistory, r.history);
  EnableItem(kHistory, r.historyChangeable);
  SetChecked(kFiltering, r.filtering);
  EnableItem(kFiltering, r.filteringAvailable);
  SetChecked(kLocalWorkspace, r.localWorkspace);
  SetReadOnly(kAccount, r.Number(u"WindowsAuthentication") != 0);
  FillPublication();
}

BOOL VaultPage::OnCommand(WORD id, WORD code, HWND) {
  if (id == kPassword && code == BN_CLICKED) {
    ChangeEngineAccount();
    return TRUE;
  }
  if (id == kStatus && code == BN_CLICKED) {
    ShowOfflineStatus();
    return TRUE;
  }
  if (id == kAdvanced && code == BN_CLICKED) {
    std::unique_ptr<AdvancedVaultDialog> advanced(
        AdvancedVaultDialog::Create(record_.get(), KsToolsServerSupportsQuarrycache(computer()), parentWidget()));
    if (advanced && advanced->DoModal() == 1 && record_->parametersChanged()) MarkChanged();
    return TRUE;
  }
  if (code == EN_CHANGE || ((id == kHistory || id == kFiltering || id == kLocalWorkspace) && code == BN_CLICKED)) {
    MarkChanged();
    return TRUE;
  }
  return FALSE;
}

// The engine's account or password changes on the server at once, asked again until the server takes it or the
// administrator cancels; the passwords live only as long as the call.
void VaultPage::ChangeEngineAccount() {
  const bool windows = record_->Number(u"CanUseWindowsAuthentication") != 0;
  const std::u16string engine = record_->Text(u"EngineType");
  for (;;) {
    BStr first, password;
    if (windows) {
      if (record_->Number(u"WindowsAuthentication")) first = BStr(ItemText(kAccount));
      BStr domain;
      domain.Attach(KsGetComputerDisplayName(computer()));
      if (KsAskAccountAndDomain(parentWidget(), domain.Get(), first.InOut(), &password) != 0) return;
    } else if (KsAskPasswordChange(parentWidget(), &first, &password) != 0) {
      return;
    }
    VariantValue parameters;
    if (windows) {
      const LONG on = 1;
      KsToolsSetServiceParameter(parameters.Ptr(), u"WindowsAuthentication", kNumberParameter, &on);
      KsToolsSetServiceParameter(parameters.Ptr(), u"AccountName", kTextParameter, first.Get());
    } else {
      KsToolsSetServiceParameter(parameters.Ptr(), u"OldPassword", kTextParameter, first.Get());
    }
    KsToolsSetServiceParameter(parameters.Ptr(), u"Password", kTextParameter, password.Get());
    const HRESULT hr = KsToolsSetDatastoreInfo(computer(), record_->dataStore().c_str(), parameters.Ptr(), nullptr,
                                               kAllGroups, nullptr);
    if (SUCCEEDED(hr)) {
      if (windows) SetItemText(kAccount, std::u16string(first.View()));
      return;
    }
    ShowPageError(hr == E_INVALIDARG ? kIdsEnginePasswordInvalid : kIdsEnginePasswordFailed, hr, nullptr,
                  engine.c_str());
  }
}

// The status is read afresh; the page's unapplied entries stay as typed, only its status texts follow.
void VaultPage::ShowOfflineStatus() {
  WaitCursor wait;
  FillPublication();
  std::unique_ptr<OfflineStatusDialog> status(OfflineStatusDialog::Create(
      CheckReadiness(*record_), ItemText(kPublication), ItemText(kReadiness), parentWidget()));
  if (status) status->DoModal();
}

void VaultPage::CollectText(int id, const char16_t* name, const std::u16string& fallback) {
  if (!GetDlgItem(handle(), id)) return;
  const std::u16string field = ItemText(id);
  std::u16string current = record_->Text(name);
  if (current.empty()) current = fallback;
  if (field == current) return;
  record_->SetText(name, field);
}

void VaultPage::CollectFields() {
  const std::u16string data = record_->Text(u"DataPath");
  CollectText(kAccount, u"AccountName", u"");
  if (GetDlgItem(handle(), kRootPath) && ItemText(kRootPath) != record_->RootPath())
    record_->SetRootPath(ItemText(kRootPath));
  CollectText(kDataPath, u"DataPath", u"");
  CollectText(kBackupPath, u"BackupLocation", u"");
  CollectText(kIndexPath, u"IndexPath", data);
  CollectText(kLogPath, u"LogPath", data);
  CollectText(kSqlServer, u"Servername", DisplayNameOf(computer()));
}

// The first failure is the result: a later write that succeeds does not hide it.
HRESULT VaultPage::WriteSwitches() {
  VaultRecord& r = *record_;
  const char16_t* store = r.dataStore().c_str();
  const char16_t* vault = r.vault().c_str();
  HRESULT result = S_OK;
  auto keep = [&](HRESULT hr) {
    if (SUCCEEDED(result)) result = hr;
    return SUCCEEDED(hr);
  };
  const std::u16string name = ItemText(kDisplayName);
  if (!name.empty() && QString::fromStdU16String(name).compare(QString::fromStdU16String(r.displayName()),
                                                               Qt::CaseInsensitive) != 0)
    keep(KsToolsSetVaultDisplayName(computer(), store, vault, name.c_str(), nullptr));
  const bool history = IsChecked(kHistory);
  if (r.historyChangeable && history != r.historyLoaded &&
      keep(KsToolsSetMaintainHistory(computer(), store, vault, history, nullptr)) && !history)
    SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsHistoryOff), kMbOk | kMbIconWarning);
  const bool filtering = IsChecked(kFiltering);
  if (r.filteringAvailable && filtering != r.filteringLoaded &&
      keep(KsToolsSetFilterVisibility(computer(), store, vault, filtering, nullptr)) && filtering)
    SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsFilteringOn), kMbOk | kMbIconWarning);
  const bool lws = IsChecked(kLocalWorkspace);
  if (lws != r.localWorkspaceLoaded) keep(KsToolsSetUseLWS(computer(), store, vault, lws, nullptr));
  return result;
}

bool VaultPage::ApplyChanges() {
  WaitCursor wait;
  HRESULT result = WriteSwitches();
  bool changed = false;
  if (SUCCEEDED(result)) {
    CollectFields();
    if (record_->parametersChanged()) {
      result = KsToolsSetDatastoreInfo(computer(), record_->dataStore().c_str(), record_->parameters(),
                                       record_->rootParameters(), kAllGroups, nullptr);
      changed = true;
    }
  }
  if (changed || SUCCEEDED(result)) PostPropertyChange();
  if (FAILED(result)) ShowPageError(kIdsVaultPropertiesFailed, result, nullptr, nullptr);
  record_->Load();
  Fill();
  return SUCCEEDED(result);
}

#include "ServicePage.h"

#include "CServiceNode.h"
#include "PageCreators.h"
#include "PageIds.h"
#include "PageUtilities.h"
#include "ServiceControl.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <Services/Services.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/WideString.h>

#include <vector>

namespace {

enum : int {
  kDisplayName = 808,
  kDescriptionLabel = 810,
  kServiceName = 809,
  kPath = 811,
  kStatus = 812,
  kDescription = 813,
  kStartType = 814,
  kStartParameters = 815,
  kStartParametersNote = 816,
  kStartParametersLabel = 21110,
  kHideVaults = 1149,
  kStart = 32790,
  kStop = 32791,
};
constexpr int kDisplayNameChars = 256;
constexpr DWORD kStartFailed = 0xC1980018, kStopFailed = 0xC1980019;
constexpr UINT kStartTypeNames[] = {630, 632, 633};  // Automatic, Manual, Disabled

// The combo box's index of a start type: boot and system start show as Automatic.
int StartTypeIndex(DWORD startType) {
  return startType >= SERVICE_AUTO_START && startType <= SERVICE_DISABLED ? static_cast<int>(startType) - 2 : 0;
}

struct ServiceHandle {
  SC_HANDLE handle = nullptr;
  ~ServiceHandle() {
    if (handle) CloseServiceHandle(handle);
  }
};

bool ReadConfiguration(SC_HANDLE service, ServicePage::Configuration* configuration) {
  std::vector<BYTE> block(1024);
  DWORD needed = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
  if (!QueryServiceConfigW(service, config, static_cast<DWORD>(block.size()), &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    block.resize(needed);
    config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
    if (!QueryServiceConfigW(service, config, needed, &needed)) return false;
  }
  configuration->startType = config->dwStartType;
  configuration->path = config->lpBinaryPathName ? config->lpBinaryPathName : u"";
  configuration->displayName = config->lpDisplayName ? config->lpDisplayName : u"";
  return true;
}

}  // namespace

PageHandle KsCreateServicePage(const char16_t* computer, const char16_t* service, IDataObject* data, LONG_PTR handle,
                               bool ownsHandle) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(ServicePage::kTemplateId);
  if (!found) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  return PageHandle(new ServicePage(std::move(*found), computer, service, data, handle, ownsHandle));
}

ServicePage::ServicePage(DialogTemplate dialogTemplate, const char16_t* computer, const char16_t* service,
                         IDataObject* data, LONG_PTR handle, bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, data, handle, ownsHandle),
      service_(service ? service : u""),
      vaultServer_(_wcsicmp(service_.c_str(), u"DAV_Service") == 0) {}

bool ServicePage::ReadService(const char16_t* computer, const std::u16string& service,
                              std::optional<Configuration>* configuration, DWORD* state) {
  if (service.empty()) return false;
  SC_HANDLE manager = nullptr;
  if (FAILED(KsToolsOpenServiceManager(computer, &manager, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE)))
    return false;
  ServiceHandle managerHandle{manager};
  ServiceHandle serviceHandle{OpenServiceW(manager, service.c_str(), SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG)};
  if (!serviceHandle.handle) return false;
  Configuration read;
  if (ReadConfiguration(serviceHandle.handle, &read))
    *configuration = std::move(read);
  else
    configuration->reset();
  SERVICE_STATUS status{};
  if (QueryServiceStatus(serviceHandle.handle, &status)) *state = status.dwCurrentState;
  return true;
}

BOOL ServicePage::OnInitDialog() {
  Filling filling(this);
  SetItemText(kServiceName, service_);
  for (UINT id : kStartTypeNames)
    SendDlgItemMessageW(handle(), kStartType, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(LoadSnapinString(id).GetString()));
  LimitText(kDisplayName, kDisplayNameChars);
  for (int hidden : {kDescriptionLabel, kDescription, kStartParameters, kStartParametersNote, kStartParametersLabel})
    ShowItem(hidden, false);
  ShowItem(kHideVaults, vaultServer_);
  Refresh();
  return TRUE;
}

void ServicePage::Refresh() {
  WaitCursor wait;
  Filling filling(this);
  configuration_.reset();
  ReadService(computer(), service_, &configuration_, &state_);
  SetItemText(kPath, configuration_ ? configuration_->path : u"");
  SetItemText(kDisplayName, configuration_ ? configuration_->displayName : u"");
  shownStartIndex_ = configuration_ ? StartTypeIndex(configuration_->startType) : -1;
  SendDlgItemMessageW(handle(), kStartType, CB_SETCURSEL, static_cast<WPARAM>(shownStartIndex_), 0);
  SetItemText(kStatus, std::u16string(LoadSnapinString(KsServiceStateStringId(state_)).GetString()));
  if (vaultServer_) {
    ComPtr<DKSServer6> server;
    VARIANT_BOOL hide = VARIANT_FALSE;
    hideShown_ = SUCCEEDED(KsConnectServerSettings(computer(), &server)) &&
                 SUCCEEDED(server->get_HideVaultIfUserHasNoAccess(&hide)) && hide;
    SetChecked(kHideVaults, hideShown_);
  }
}

BOOL ServicePage::OnCommand(WORD id, WORD code, HWND) {
  if (id == kStart || id == kStop) {
    if (code == BN_CLICKED) StartOrStop(id == kStart);
    return TRUE;
  }
  if ((id == kHideVaults && code == BN_CLICKED) || (id == kStartType && code == CBN_SELCHANGE) ||
      code == EN_CHANGE) {
    MarkChanged();
    return TRUE;
  }
  return FALSE;
}

void ServicePage::StartOrStop(bool start) {
  if (service_.empty()) return;
  ServiceControl control(computer(), service_, start);
  const HRESULT hr = control.Run(parentWidget());
  if (FAILED(hr) && hr != E_ABORT) {
    DWORD style = 0;
    LPWSTR text = KsToolsFormatMessage(start ? kStartFailed : kStopFailed, hr, nullptr, &style, computer(), nullptr,
                                       nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    SnapinMessageBox::Show(parentWidget(), CString(text ? text : u""), kMbOk | kMbIconError);
    LocalFree(text);
  }
  Refresh();
  PostPropertyChange();
}

// The start type is written only when the administrator chose one: a boot or system start type, which the box
// shows as Automatic, stays as it is.
bool ServicePage::WriteConfiguration() {
  const int index = static_cast<int>(SendDlgItemMessageW(handle(), kStartType, CB_GETCURSEL, 0, 0));
  const DWORD startType = index >= 0 && index != shownStartIndex_ ? static_cast<DWORD>(index) + 2 : SERVICE_NO_CHANGE;
  const std::u16string displayName = ItemText(kDisplayName);
  const bool renamed = !displayName.empty() && displayName != configuration_->displayName;
  if (startType == SERVICE_NO_CHANGE && !renamed) return true;
  SC_HANDLE manager = nullptr;
  HRESULT hr = KsToolsOpenServiceManager(computer(), &manager, SC_MANAGER_CONNECT);
  if (SUCCEEDED(hr)) {
    ServiceHandle managerHandle{manager};
    ServiceHandle service{OpenServiceW(manager, service_.c_str(), SERVICE_CHANGE_CONFIG)};
    if (!service.handle ||
        !ChangeServiceConfigW(service.handle, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, renamed ? displayName.c_str() : nullptr))
      hr = HRESULT_FROM_WIN32(GetLastError());
  }
  if (SUCCEEDED(hr)) return true;
  ShowPageError(kIdsServiceChangeFailed, hr, nullptr, service_.c_str());
  return false;
}

// A service the manager could not show (one not installed, or of a computer whose manager cannot be reached) has no
// configuration to write, but the vault server's own switch is the server's and is written all the same.
bool ServicePage::ApplyChanges() {
  WaitCursor wait;
  if (configuration_ && !WriteConfiguration()) return false;
  if (vaultServer_ && IsChecked(kHideVaults) != hideShown_) {
    ComPtr<DKSServer6> server;
    HRESULT hr = KsConnectServerSettings(computer(), &server);
    if (SUCCEEDED(hr)) hr = server->put_HideVaultIfUserHasNoAccess(IsChecked(kHideVaults) ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) {
      ShowPageError(kIdsServerSettingFailed, hr, nullptr, nullptr);
      return false;
    }
  }
  Refresh();
  return true;
}

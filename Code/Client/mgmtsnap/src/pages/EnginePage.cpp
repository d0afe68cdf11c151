#include "EnginePage.h"

#include "AccountDialog.h"
#include "AccountDomainDialog.h"
#include "PageCreators.h"
#include "PageIds.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsUtilities.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>
#include <Registry/Registry.h>

namespace {

enum : int {
  kMultiUser = 998,
  kSingleUser = 999,
  kGlobalGroups = 1300,
  kLocalGroupsOnly = 1301,
  kProductGroupsButton = 1302,
  kSqlGroup = 960,
  kOracleGroup = 961,
  kNotAvailable = 962,
  kOracleRow1 = 963,
  kAccountLabel = 964,
  kAccount = 965,
  kSetPassword = 966,
  kOracleRow2 = 967,
  kOracleRow3 = 968,
  kOracleRow4 = 969,
};
constexpr DWORD kProductGroupsTimeout = 5, kWindowsGroupsTimeout = 60;

DWORD ReadDword(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return fallback;
  return value;
}

bool WriteDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

// The group's caption names the database engine for the administrator; the parameters object names its library
// file ("qs5sql.dll"), which says nothing to him, so a file name keeps the template's caption.
std::u16string EngineName(IKSMSSQLEngineParameters* sql) {
  BStr name;
  const bool named = sql && sql->get_EngineName(&name) == S_OK && !name.Empty();
  const std::u16string text = named ? std::u16string(name.View()) : std::u16string();
  const bool fileName = text.find(u'.') != std::u16string::npos;
  return named && !fileName ? text : std::u16string(u"MS SQL Server");
}

}  // namespace

PageHandle KsCreateEnginePage(const char16_t* computer) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(EnginePage::kTemplateId);
  return found ? PageHandle(new EnginePage(std::move(*found), computer)) : PageHandle();
}

EnginePage::EnginePage(DialogTemplate dialogTemplate, const char16_t* computer)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, nullptr, 0, false),
      engineName_(EngineName(nullptr)) {}

int EnginePage::ReadRoleAssignment(const char16_t* computer) {
  HKEY key = nullptr;
  if (FAILED(KsToolsOpenProductKey(computer, TRUE, u"OML", &key))) return kLocalGroups;
  int assignment = kLocalGroups;
  if (ReadDword(key, u"UseICSecurityGroups", 0))
    assignment = kProductGroups;
  else if (ReadDword(key, u"BrowseForGlobalGroups", 0))
    assignment = kGlobalAndLocalGroups;
  RegCloseKey(key);
  return assignment;
}

void EnginePage::Connect() {
  WaitCursor wait;
  Disconnect();
  const HRESULT connected = KsToolsConnectToServer(computer(), &server_);
  connected_ = connected == S_OK;
  engineMissing_ = connected_ ? S_OK : FAILED(connected) ? connected : E_FAIL;
  windowsSupport_ = false;
  if (connected_) {
    ComPtr<DKSServer6> tuning;
    if (SUCCEEDED(server_.As(&tuning)) && FAILED(tuning->get_BatchCallThreshold(&threshold_)))
      threshold_ = kMultiUserThreshold;
    ComPtr<IDispatch> parameters;
    const HRESULT got = server_->GetSQLEngineParameters(&parameters);
    if (SUCCEEDED(got) && parameters && SUCCEEDED(parameters.As(&sql_)))
      windowsSupport_ = SUCCEEDED(parameters.As(&sql2_));
    else
      engineMissing_ = FAILED(got) ? got : E_NOINTERFACE;
  }
  roleAssignment_ = ReadRoleAssignment(computer());
}

// The passwords stay in the page only until the apply that uses them.
void EnginePage::SetPassword() {
  BStr password;
  if (windowsSupport_) {
    // The dialog starts from the account the engine uses now.
    BStr account(windowsAuthentication_ ? ItemText(kAccount) : std::u16string());
    BStr domain;
    domain.Attach(KsGetComputerDisplayName(computer()));
    if (KsAskAccountAndDomain(parentWidget(), domain.Get(), account.InOut(), &password) != 0) return;
    windowsAuthentication_ = true;
    windowsAccount_ = std::u16string(account.View());
    oldPassword_.clear();
    newPassword_ = std::u16string(password.View());
    SetItemText(kAccount, windowsAccount_);
  } else {
    BStr oldPassword;
    if (KsAskPasswordChange(parentWidget(), &oldPassword, &password) != 0) return;
    oldPassword_ = std::u16string(oldPassword.View());
    newPassword_ = std::u16string(password.View());
  }
  passwordChanged_ = true;
  MarkChanged();
}

void EnginePage::Disconnect() {
  sql2_ = nullptr;
  sql_ = nullptr;
  server_ = nullptr;
}

BOOL EnginePage::OnInitDialog() {
  Connect();
  Fill();
  Disconnect();
  return TRUE;
}

void EnginePage::Fill() {
  Filling filling(this);
  for (int id : {kAccountLabel, kAccount, kSetPassword}) ShowItem(id, sql_ != nullptr);
  ShowItem(kNotAvailable, sql_ == nullptr);
  for (int id : {kOracleGroup, kOracleRow1, kOracleRow2, kOracleRow3, kOracleRow4}) ShowItem(id, false);
  accountShown_ = sql_ != nullptr;
  if (sql_) {
    engineName_ = EngineName(sql_.Get());
    SetItemText(kSqlGroup, engineName_);
    BStr account;
    const bool read = sql_->get_AccountName(BStr(computerText()).Get(), &account) == S_OK;
    shownAccount_ = read ? std::u16string(account.View()) : std::u16string();
    SetItemText(kAccount, shownAccount_);
    VARIANT_BOOL windows = VARIANT_FALSE;
    windowsAuthentication_ =
        sql2_ && SUCCEEDED(sql2_->get_WindowsAuthenticationMode(BStr(computerText()).Get(), &windows)) && windows;
    SetReadOnly(kAccount, windowsAuthentication_);
  }
  CheckRadioButton(handle(), kMultiUser, kSingleUser, threshold_ ? kMultiUser : kSingleUser);
  CheckRadioButton(handle(), kGlobalGroups, kProductGroupsButton, kGlobalGroups + roleAssignment_ - 1);
}

BOOL EnginePage::OnCommand(WORD id, WORD code, HWND) {
  if (id == kSetPassword && code == BN_CLICKED) {
    SetPassword();
    return TRUE;
  }
  if (code == EN_CHANGE || code == BN_CLICKED) {
    MarkChanged();
    return TRUE;
  }
  return FALSE;
}

// Undoes what the steps before a failure did: the account name written back, the password changed back.
UINT EnginePage::ApplyEngine(HRESULT* result, ComPtr<IUnknown>& failedObject) {
  const BStr server(computerText());
  if (sql2_ && windowsAuthentication_) {
    if (!passwordChanged_) return 0;
    *result = sql2_->SetWindowsAccount(server.Get(), BStr(windowsAccount_).Get(), BStr(newPassword_).Get());
    failedObject = sql2_;
    if (SUCCEEDED(*result)) return 0;
    return *result == E_INVALIDARG ? kIdsEnginePasswordInvalid : kIdsEnginePasswordFailed;
  }
  BStr current;
  sql_->get_AccountName(server.Get(), &current);
  const std::u16string account = ItemText(kAccount);
  const bool rename = std::u16string(current.View()) != account;
  failedObject = sql_;
  if (rename && FAILED(*result = sql_->put_AccountName(server.Get(), BStr(account).Get())))
    return kIdsEnginePropertiesFailed;
  if (!passwordChanged_) return 0;
  *result = sql_->ChangePassword(server.Get(), BStr(oldPassword_).Get(), BStr(newPassword_).Get());
  if (SUCCEEDED(*result)) return 0;
  if (rename) sql_->put_AccountName(server.Get(), current.Get());
  return *result == E_INVALIDARG ? kIdsEnginePasswordInvalid : kIdsEnginePasswordFailed;
}

bool EnginePage::ApplyThreshold() {
  ComPtr<DKSServer6> tuning;
  const bool multiUser = IsChecked(kMultiUser);
  if (!connected_ || multiUser == (threshold_ != 0) || FAILED(server_.As(&tuning))) return true;
  const LONG threshold = multiUser ? kMultiUserThreshold : 0;
  const HRESULT hr = tuning->put_BatchCallThreshold(threshold);
  if (FAILED(hr)) {
    ShowPageError(kIdsServerSettingFailed, hr, nullptr, nullptr);
    return false;
  }
  threshold_ = threshold;
  return true;
}

// A cache timeout set by hand (neither default) stays.
bool EnginePage::ApplyRoleAssignment() {
  const int chosen = IsChecked(kProductGroupsButton) ? kProductGroups
                     : IsChecked(kGlobalGroups)      ? kGlobalAndLocalGroups
                                                     : kLocalGroups;
  if (chosen == roleAssignment_) return true;
  HKEY key = nullptr;
  HRESULT hr = KsToolsOpenProductKey(computer(), FALSE, u"OML", &key);
  if (SUCCEEDED(hr)) {
    const DWORD timeout = chosen == kProductGroups ? kProductGroupsTimeout : kWindowsGroupsTimeout;
    const DWORD other = chosen == kProductGroups ? kWindowsGroupsTimeout : kProductGroupsTimeout;
    bool written = WriteDword(key, u"BrowseForGlobalGroups", chosen == kGlobalAndLocalGroups) &&
                   WriteDword(key, u"UseICSecurityGroups", chosen == kProductGroups);
    if (written && ReadDword(key, u"UserGroupCacheTimeout", other) == other)
      written = WriteDword(key, u"UserGroupCacheTimeout", timeout);
    RegCloseKey(key);
    if (!written) hr = E_ACCESSDENIED;
  }
  if (FAILED(hr)) {
    ShowPageError(kIdsServerSettingFailed, hr, nullptr, nullptr);
    return false;
  }
  roleAssignment_ = chosen;
  return true;
}

UINT EnginePage::PendingEngineChange() const {
  if (passwordChanged_) return kIdsEnginePasswordFailed;
  return accountShown_ && ItemText(kAccount) != shownAccount_ ? kIdsEnginePropertiesFailed : 0;
}

// An engine that was there when the page filled and is out of reach now fails the apply when the administrator
// changed its account or password: the change stays in the page for the next apply instead of being dropped.
bool EnginePage::ApplyChanges() {
  Connect();
  HRESULT result = S_OK;
  ComPtr<IUnknown> failedObject;
  const IID* failedFace =
      sql2_ && windowsAuthentication_ ? &IID_IKSMSSQLEngineParameters2 : &IID_IKSMSSQLEngineParameters;
  UINT failure = 0;
  if (sql_) {
    failure = ApplyEngine(&result, failedObject);
  } else if ((failure = PendingEngineChange()) != 0) {
    result = engineMissing_;
    failedObject = server_;
    failedFace = &IID_DKSServer;
  }
  const bool rest = ApplyThreshold() && ApplyRoleAssignment();
  if (!failure) {
    passwordChanged_ = false;
    oldPassword_.clear();
    newPassword_.clear();
    Fill();
  }
  if (failure) {
    ComPtr<IErrorInfo> error;
    KsToolsCheckError(failedObject.Get(), *failedFace, result, &error);
    ShowPageError(failure, result, error.Get(), engineName_.c_str());
  }
  Disconnect();
  return !failure && rest;
}

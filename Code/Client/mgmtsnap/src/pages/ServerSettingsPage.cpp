#include "ServerSettingsPage.h"

#include "MailServerProperties.h"
#include "PageCreators.h"
#include "PageIds.h"
#include "PageUtilities.h"
#include "PasswordMask.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsSettings.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcStaticLabel.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/ProductKey.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

namespace {

enum : int {
  kTaskServer = 820,
  kBrowseTaskServer = 821,
  kBrowseEnterprise = 823,
  kEnterprise = 824,
  kSollux = 1082,
  kMail = 1092,
  kMailLink = 1138,
  kUseForUsers = 1146,
  kUseForAudit = 1147,
  kRestartNote = 1148,
};
constexpr int kComputerChars = 262;
constexpr unsigned kIdsMailLinkTip = 21002, kIdsSolluxAddresses = 21003, kIdsNoEnterpriseAddress = 21004;
constexpr COLORREF kRed = 0x0000FF;

std::u16string Text(const BStr& text) { return std::u16string(text.View()); }

}  // namespace

PageHandle KsCreateServerSettingsPage(const char16_t* computer, IDataObject* data, LONG_PTR handle, bool ownsHandle) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(ServerSettingsPage::kTemplateId);
  if (!found) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  return PageHandle(new ServerSettingsPage(std::move(*found), computer, data, handle, ownsHandle));
}

ServerSettingsPage::ServerSettingsPage(DialogTemplate dialogTemplate, const char16_t* computer, IDataObject* data,
                                       LONG_PTR handle, bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, data, handle, ownsHandle) {}

BOOL ServerSettingsPage::OnInitDialog() {
  Filling filling(this);
  CcRegReadDword(nullptr, u"mgmtsnap", nullptr, u"NodesMask", &nodesMask_);
  LimitText(kTaskServer, kComputerChars);
  BStr machine;
  if (KsToolsGetTaskServerMachine(computer(), &machine, nullptr) == S_OK) taskServer_ = Text(machine);
  SetItemText(kTaskServer, taskServer_);
  auto* link = new CcStaticLabel;
  if (dialog()->subclassItem(kMailLink, link)) {
    const QString target;
    link->SetLink(&target, true);
    link->setToolTip(QString::fromUtf16(LoadSnapinString(kIdsMailLinkTip).GetString()));
    QObject::connect(link, &CcStaticLabel::notified, dialog(), [this](int) { EditMailParameters(); });
  } else {
    delete link;
  }
  auto* note = new CcStaticLabel;
  if (!dialog()->subclassItem(kRestartNote, note)) delete note;
  ReadServerSettings();
  return TRUE;
}

// The settings come through the server's automation face, the one that reaches a server in another process.
void ServerSettingsPage::ReadServerSettings() {
  WaitCursor wait;
  ComPtr<DKSServer6> server;
  if (FAILED(KsConnectServerSettings(computer(), &server))) return;
  BStr mail;
  if (SUCCEEDED(server->get_ServerMailParameters(&mail))) {
    mail_ = Text(mail);
    SetItemText(kMail, PasswordMask::Hide(mail_, &mailPassword_));
  }
  LimitText(kEnterprise, kComputerChars);
  BStr address;
  if (SUCCEEDED(server->get_EnterpriseServerAddress(&address))) enterprise_ = Text(address);
  SetItemText(kEnterprise, PasswordMask::Hide(enterprise_, &enterprisePassword_));
  VARIANT_BOOL use = VARIANT_FALSE;
  useForUsers_ = SUCCEEDED(server->get_UseEnterpriseServicesForUserManagement(&use)) && use;
  SetChecked(kUseForUsers, useForUsers_);
  if (useForUsers_) nodesMask_ &= ~kUserManagementBit;
  VARIANT_BOOL audit = VARIANT_FALSE;
  useForAudit_ = SUCCEEDED(server->get_UseEnterpriseServicesForAudit(&audit)) && audit;
  SetChecked(kUseForAudit, useForAudit_);
}

BOOL ServerSettingsPage::OnCommand(WORD id, WORD code, HWND) {
  switch (id) {
    case kBrowseTaskServer:
    case kBrowseEnterprise:
      if (code == BN_CLICKED && KsBrowseComputerIntoEdit(handle(), id)) MarkChanged();
      return TRUE;
    case kUseForUsers:
    case kUseForAudit:
      if (code != BN_CLICKED) return FALSE;
      if (auto* note = dynamic_cast<CcStaticLabel*>(dialog()->item(kRestartNote))) note->SetTextColor(kRed);
      MarkChanged();
      return TRUE;
    case kSollux:
      if (code == BN_CLICKED) ShowEnterpriseAddress();
      return TRUE;
    default:
      if (code != EN_CHANGE) return FALSE;
      MarkChanged();
      return TRUE;
  }
}

void ServerSettingsPage::EditMailParameters() {
  std::unique_ptr<MailServerProperties> editor(MailServerProperties::Create(parentWidget()));
  if (!editor) return;
  editor->SetParameters(PasswordMask::Reveal(ItemText(kMail), mailPassword_));
  if (editor->DoModal() != 1) return;
  SetItemText(kMail, PasswordMask::Hide(editor->Parameters(), &mailPassword_));
  MarkChanged();
}

// The addresses shown keep their password parts masked.
void ServerSettingsPage::ShowEnterpriseAddress() {
  WaitCursor wait;
  ComPtr<DKSServer6> server;
  ComPtr<DKSServer9> solluxFace;
  BStr address;
  HRESULT hr = KsConnectServerSettings(computer(), &server);
  if (SUCCEEDED(hr)) hr = server->get_EnterpriseServerAddress(&address);
  std::u16string ignored;
  if (SUCCEEDED(hr) && address.Empty()) {
    SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsNoEnterpriseAddress), kMbOk);
  } else if (SUCCEEDED(hr)) {
    // The Sollux address comes from an outside configuration component that the server asks.
    BStr sollux;
    hr = server.As(&solluxFace);
    if (SUCCEEDED(hr)) hr = solluxFace->get_SolluxServerAddress(&sollux);
    if (SUCCEEDED(hr)) {
      const std::u16string shown = PasswordMask::Hide(Text(address), &ignored);
      SnapinMessageBox::Show(parentWidget(),
                             FormatSnapinString(kIdsSolluxAddresses, {shown.c_str(), Text(sollux).c_str()}), kMbOk);
    }
  }
  if (FAILED(hr)) ShowPageError(kIdsServerSettingFailed, hr, nullptr, nullptr);
  MarkChanged();
}

void ServerSettingsPage::RefuseOn(int id, unsigned stringId) {
  SnapinMessageBox::Show(parentWidget(), LoadSnapinString(stringId), kMbOk | kMbIconError);
  if (QWidget* item = dialog()->item(id)) item->setFocus();
}

bool ServerSettingsPage::ApplyChanges() {
  if (!WriteServerSettings() || !WriteTaskServer()) return false;
  // The root shows or hides its user-management node by this choice; it is told now, while the sheet's notify
  // handle is sure to be alive (the page that owns it may be released first).
  if (IsChecked(kUseForUsers) == ((nodesMask_ & kUserManagementBit) != 0)) {
    nodesMask_ ^= kUserManagementBit;
    PostPropertyChange();
  }
  return true;
}

bool ServerSettingsPage::WriteServerSettings() {
  const std::u16string mail = PasswordMask::Reveal(ItemText(kMail), mailPassword_);
  const std::u16string enterprise = PasswordMask::Reveal(ItemText(kEnterprise), enterprisePassword_);
  const bool users = IsChecked(kUseForUsers), audit = IsChecked(kUseForAudit);
  if (mail == mail_ && enterprise == enterprise_ && users == useForUsers_ && audit == useForAudit_) return true;
  WaitCursor wait;
  ComPtr<DKSServer6> server;
  // A server that cannot be reached has not taken the changes: the page says so and stays open.
  HRESULT hr = KsConnectServerSettings(computer(), &server);
  if (FAILED(hr)) {
    ShowPageError(kIdsServerSettingFailed, hr, nullptr, nullptr);
    return false;
  }
  if (mail != mail_) {
    if (FAILED(hr = server->put_ServerMailParameters(BStr(mail).Get()))) {
      ShowPageError(kIdsServerSettingFailed, hr, nullptr, nullptr);
      return false;
    }
    mail_ = mail;
    SetItemText(kMail, PasswordMask::Hide(mail_, &mailPassword_));
  }
  if (enterprise != enterprise_) {
    if (FAILED(server->put_EnterpriseServerAddress(BStr(enterprise).Get()))) {
      RefuseOn(kEnterprise, kIdsEnterpriseServerUnavailable);
      return false;
    }
    enterprise_ = enterprise;
    SetItemText(kEnterprise, PasswordMask::Hide(enterprise_, &enterprisePassword_));
  }
  if (users != useForUsers_) {
    if (FAILED(hr = server->put_UseEnterpriseServicesForUserManagement(users ? VARIANT_TRUE : VARIANT_FALSE))) {
      ShowPageError(kIdsServerSettingFailed, hr, nullptr, nullptr);
      return false;
    }
    useForUsers_ = users;
  }
  if (audit != useForAudit_) {
    if (FAILED(hr = server->put_UseEnterpriseServicesForAudit(audit ? VARIANT_TRUE : VARIANT_FALSE))) {
      ShowPageError(kIdsServerSettingFailed, hr, nullptr, nullptr);
      return false;
    }
    useForAudit_ = audit;
  }
  return true;
}

bool ServerSettingsPage::WriteTaskServer() {
  const std::u16string machine = ItemText(kTaskServer);
  // An empty field does not clear the setting.
  if (machine.empty()) return true;
  if (!taskServer_.empty() && KsIsSameComputer(taskServer_.c_str(), machine.c_str())) return true;
  WaitCursor wait;
  if (FAILED(KsToolsSetTaskServerMachine(computer(), machine.c_str()))) {
    RefuseOn(kTaskServer, kIdsTaskServerUnavailable);
    return false;
  }
  taskServer_ = machine;
  return true;
}

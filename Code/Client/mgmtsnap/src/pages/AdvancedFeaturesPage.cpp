#include "AdvancedFeaturesPage.h"

#include "ConnectionStringDialog.h"
#include "PageCreators.h"
#include "PageIds.h"
#include "PasswordMask.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcStaticLabel.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <QString>

namespace {

enum : int {
  kAssetManagement = 765,
  kPublisher = 766,
  kAuditEdit = 1092,
  kNotificationsEdit = 1093,
  kAuditLabel = 1128,
  kNotificationsLabel = 1129,
  kWorkflow = 1132,
  kPackages = 1133,
  kRepositoryLabel = 1148,
  kRepository = 1149,
};
constexpr LONG kAuditAndNotificationGroups = 6;
constexpr LONG kText = 1, kNumber = 4;
constexpr const char16_t* kAuditTip = u"Click to show the audit trail connection string editor";
constexpr const char16_t* kNotificationsTip = u"Click to show the notification manager connection string editor";

// The switches of the extensions that have one.
struct Switch {
  VaultExtensions::Slot slot;
  int box;
};
constexpr Switch kSwitches[] = {{VaultExtensions::kAssetManagement, kAssetManagement},
                                {VaultExtensions::kPublisher, kPublisher},
                                {VaultExtensions::kPackages, kPackages}};

std::u16string Trimmed(const std::u16string& text) {
  return QString::fromStdU16String(text).trimmed().toStdU16String();
}

}  // namespace

PageHandle KsCreateAdvancedFeaturesPage(const char16_t* computer, const char16_t* dataStore, const char16_t* section,
                                        IDataObject* data, LONG_PTR handle, bool ownsHandle) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(AdvancedFeaturesPage::kTemplateId);
  if (!found) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  WaitCursor wait;
  auto* made = new AdvancedFeaturesPage(std::move(*found), computer, dataStore, section, data, handle, ownsHandle);
  PageHandle page(made);
  made->CreateExtensions();
  return made->ReadSettings() ? page : PageHandle();
}

AdvancedFeaturesPage::AdvancedFeaturesPage(DialogTemplate dialogTemplate, const char16_t* computer,
                                           const char16_t* dataStore, const char16_t* section, IDataObject* data,
                                           LONG_PTR handle, bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, data, handle, ownsHandle),
      dataStore_(dataStore ? dataStore : u""),
      section_(section ? section : u""),
      audit_{kAuditEdit, u"AuditConnectionString", {}, {}},
      notifications_{kNotificationsEdit, u"NotificationsConnectionString", {}, {}} {}

bool AdvancedFeaturesPage::ReadSettings() {
  WaitCursor wait;
  parameters_.Clear();
  if (FAILED(KsToolsGetDatastoreInfo(computer(), dataStore_.c_str(), parameters_.Ptr(), nullptr,
                                     kAuditAndNotificationGroups, nullptr)))
    return false;
  LONG type = 0;
  void* value = nullptr;
  auditEnabled_ = KsToolsGetNamedServiceParameter(parameters_.Ptr(), u"EnableAudit", &type, &value, nullptr) == 0 &&
                  type == kNumber && value && *static_cast<LONG*>(value) != 0;
  for (Connection* connection : {&audit_, &notifications_}) {
    std::u16string text;
    if (KsToolsGetNamedServiceParameter(parameters_.Ptr(), connection->parameter, &type, &value, nullptr) == 0 &&
        (type == 1 || type == 2) && value)
      text = std::u16string(static_cast<BSTR>(value), SysStringLen(static_cast<BSTR>(value)));
    connection->shown = PasswordMask::Hide(text, &connection->password);
  }
  BStr name, second;
  if (SUCCEEDED(KsToolsGetFirstSection(computer(), dataStore_.c_str(), &name, &second)) && !name.Empty())
    section_ = std::u16string(name.View());
  return true;
}

BOOL AdvancedFeaturesPage::OnInitDialog() {
  for (const auto& [id, tip] : {std::pair{kAuditLabel, kAuditTip}, std::pair{kNotificationsLabel, kNotificationsTip}}) {
    auto* label = new CcStaticLabel;
    if (!dialog()->subclassItem(id, label)) {
      delete label;
      continue;
    }
    const QString target;
    label->SetLink(&target, true);
    label->setToolTip(QString::fromUtf16(tip));
    Connection& connection = id == kAuditLabel ? audit_ : notifications_;
    QObject::connect(label, &CcStaticLabel::notified, dialog(), [this, &connection](int) { EditConnection(connection); });
  }
  Fill();
  return TRUE;
}

void AdvancedFeaturesPage::Fill() {
  Filling filling(this);
  SetItemText(kAuditEdit, audit_.shown);
  SetItemText(kNotificationsEdit, notifications_.shown);
  LONG workflow = 0;
  KsToolsGetEnableAPWF(computer(), dataStore_.c_str(), section_.c_str(), &workflow, nullptr);
  SetChecked(kWorkflow, workflow != 0);
  BStr repository;
  KsToolsGetEnableExtES(computer(), dataStore_.c_str(), section_.c_str(), &repository, nullptr);
  SetItemText(kRepository, std::u16string(repository.View()));
  for (const Switch& entry : kSwitches) {
    extensions_.Run(entry.slot, VaultExtensions::Operation::Query, computer(), dataStore_, section_);
    SetChecked(entry.box, extensions_.Registered(entry.slot));
    EnableItem(entry.box, extensions_.Available(entry.slot));
  }
  extensions_.Run(VaultExtensions::kExtensibility, VaultExtensions::Operation::Query, computer(), dataStore_,
                  section_);
  const bool packages = extensions_.Available(VaultExtensions::kPackages) &&
                        extensions_.Registered(VaultExtensions::kPackages);
  EnableItem(kRepositoryLabel, packages);
  EnableItem(kRepository, packages);
}

void AdvancedFeaturesPage::ShowPackages() {
  const bool on = IsChecked(kPackages);
  EnableItem(kRepositoryLabel, on);
  EnableItem(kRepository, on);
}

std::u16string AdvancedFeaturesPage::Entered(const Connection& connection) const {
  return PasswordMask::Reveal(Trimmed(ItemText(connection.edit)), connection.password);
}

void AdvancedFeaturesPage::ShowConnection(Connection& connection, const std::u16string& text) {
  connection.shown = PasswordMask::Hide(text, &connection.password);
  SetItemText(connection.edit, connection.shown);
}

void AdvancedFeaturesPage::EditConnection(Connection& connection) {
  BStr text(PasswordMask::Reveal(ItemText(connection.edit), connection.password));
  const HRESULT hr = KsEditConnectionString(parentWidget(), text.InOut(), 0);
  if (FAILED(hr)) return;
  ShowConnection(connection, std::u16string(text.View()));
}

BOOL AdvancedFeaturesPage::OnCommand(WORD id, WORD code, HWND) {
  if (code == BN_CLICKED && (id == kAssetManagement || id == kPublisher || id == kWorkflow || id == kPackages)) {
    if (id == kPackages) ShowPackages();
    MarkChanged();
    return TRUE;
  }
  if (code == EN_CHANGE && (id == kAuditEdit || id == kNotificationsEdit || id == kRepository)) {
    MarkChanged();
    return TRUE;
  }
  return FALSE;
}

bool AdvancedFeaturesPage::Follow(VaultExtensions::Slot slot, bool wanted) {
  if (!extensions_.Available(slot) || wanted == extensions_.Registered(slot)) return true;
  extensions_.Run(slot, wanted ? VaultExtensions::Operation::Register : VaultExtensions::Operation::Unregister,
                  computer(), dataStore_, section_);
  return wanted == extensions_.Registered(slot);
}

bool AdvancedFeaturesPage::ApplyChanges() {
  WaitCursor wait;
  const std::u16string audit = Entered(audit_);
  const std::u16string notifications = Entered(notifications_);
  const LONG auditOn = audit.empty() ? 0 : 1;
  KsToolsSetServiceParameter(parameters_.Ptr(), u"EnableAudit", kNumber, &auditOn);
  KsToolsSetServiceParameter(parameters_.Ptr(), u"AuditConnectionString", kText, audit.c_str());
  KsToolsSetServiceParameter(parameters_.Ptr(), u"NotificationsConnectionString", kText, notifications.c_str());
  ComPtr<IErrorInfo> error;
  const HRESULT written = KsToolsSetDatastoreInfo(computer(), dataStore_.c_str(), parameters_.Ptr(), nullptr,
                                                  kAuditAndNotificationGroups, &error);
  PostPropertyChange();
  if (!Follow(VaultExtensions::kExtensibility, auditOn || !notifications.empty()))
    SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsExtensibilityFailed), kMbOk | kMbIconError);
  KsToolsSetEnableAPWF(computer(), dataStore_.c_str(), section_.c_str(), IsChecked(kWorkflow) ? 1 : 0, nullptr);
  const std::u16string repository = ItemText(kRepository);
  KsToolsSetEnableExtES(computer(), dataStore_.c_str(), section_.c_str(),
                        IsChecked(kPackages) ? repository.c_str() : nullptr, nullptr);
  for (const Switch& entry : kSwitches) {
    // A registration that did not take shows as the state the extension reports afterwards.
    Follow(entry.slot, IsChecked(entry.box));
    SetChecked(entry.box, extensions_.Registered(entry.slot));
  }
  const bool ok = SUCCEEDED(written);
  if (!ok) ShowPageError(kIdsVaultPropertiesFailed, written, error.Get(), nullptr);
  if (ReadSettings()) Fill();
  return ok;
}

#include "CKsSharePermissionsPage.h"

#include <KsToolsUi/KsSharePage.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/Text.h>

#include <Com/OleAuto.h>
#include <Directory/Drives.h>

#include <QDir>
#include <QFileDialog>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

constexpr int kFewestUsers = 1;
constexpr int kMostUsers = 999;
constexpr int kUsersWithoutLimit = 10;  // what the number shows while the share has no limit

// The Linux folder that drive letter stands for, when it is a fixed drive of this computer; empty otherwise.
QString FixedDriveFolder(char16_t letter) {
  const char16_t root[] = {letter, u':', u'\\', 0};
  if (GetDriveTypeW(root) != DRIVE_FIXED) return {};
  const char16_t device[] = {letter, u':', 0};
  WCHAR targets[1024] = {};
  if (!QueryDosDeviceW(device, targets, 1024)) return letter == u'C' ? QStringLiteral("/") : QString();
  const QString target = QString::fromUtf16(targets);
  return target.startsWith(u'/') ? QDir::cleanPath(target) : QString();
}

// "X:\rest" of the fixed drive whose folder holds hostFolder most closely; empty when none does.
QString DrivePathOf(const QString& hostFolder) {
  const QString folder = QDir::cleanPath(hostFolder);
  QString best;
  qsizetype bestLength = -1;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const QString root = FixedDriveFolder(letter);
    if (root.isEmpty() || root.size() <= bestLength) continue;
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (folder != root && !folder.startsWith(prefix)) continue;
    const QString rest = folder == root ? QString() : folder.mid(prefix.size());
    best = QString(QChar(letter)) + QStringLiteral(":\\") + QString(rest).replace(u'/', u'\\');
    bestLength = root.size();
  }
  return best;
}

// The Linux folder of a drive path of this computer; empty when its drive is no fixed one.
QString HostFolderOf(const QString& drivePath) {
  if (drivePath.size() < 3 || drivePath[1] != u':') return {};
  const QString root = FixedDriveFolder(drivePath[0].toUpper().unicode());
  if (root.isEmpty()) return {};
  return QDir::cleanPath(root + u'/' + QString(drivePath.mid(3)).replace(u'\\', u'/'));
}

// The folder chooser of the browse button: it closes only on a folder of a fixed drive of this computer, and
// gives that folder as a drive path.
class FixedDriveFolderDialog : public QFileDialog {
 public:
  FixedDriveFolderDialog(QWidget* parent, const QString& start) : QFileDialog(parent) {
    setFileMode(QFileDialog::Directory);
    setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!start.isEmpty()) setDirectory(start);
  }
  const QString& chosen() const { return chosen_; }

 protected:
  void accept() override {
    const QStringList folders = selectedFiles();
    const QString path = folders.isEmpty() ? QString() : DrivePathOf(folders.first());
    if (path.isEmpty()) return;  // a folder no share may hold: the chooser stays open
    chosen_ = path;
    QFileDialog::accept();
  }

 private:
  QString chosen_;
};

}  // namespace

CcPropertyPage* KsCreateSharePermissionsPage(WORD templateId, LPCWSTR server, KS_SHARE_INFO* record,
                                             KS_SHARE_PAGE_CALLBACK callback, void* userData) {
  return KsCreateSharePermissionsPageIn(nullptr, templateId, server, record, callback, userData);
}

CcPropertyPage* KsCreateSharePermissionsPageIn(HMODULE module, WORD templateId, LPCWSTR server, KS_SHARE_INFO* record,
                                               KS_SHARE_PAGE_CALLBACK callback, void* userData) {
  if (!record) return nullptr;
  std::optional<DialogTemplate> found;
  if (module) found = DialogTemplate::Load(module, templateId);
  if (!found) found = DialogTemplate::Load(CcGetResourceModule(), templateId);
  if (!found) found = DialogTemplate::Load(nullptr, templateId);
  if (!found) return nullptr;
  auto* page = new CKsSharePermissionsPage(std::move(*found), templateId, server, record, callback, userData);
  page->AddRef();
  return page;
}

CKsSharePermissionsPage::CKsSharePermissionsPage(DialogTemplate dialogTemplate, WORD templateId, LPCWSTR server,
                                                 KS_SHARE_INFO* record, KS_SHARE_PAGE_CALLBACK callback,
                                                 void* userData)
    : CcPropertyPage(std::move(dialogTemplate), templateId),
      server_(server ? server : u""),
      record_(record),
      callback_(callback),
      userData_(userData),
      lastApplied_(record->netname ? record->netname : u""),
      edited_(record->securityDescriptor) {}

CKsSharePermissionsPage::~CKsSharePermissionsPage() {
  // The owner may free the record when it hears of the release: the page is done with it first.
  setEdited(record_->securityDescriptor);
  if (callback_) callback_(nullptr, 2, 0, lastApplied_.c_str(), record_, userData_);
}

HRESULT CKsSharePermissionsPage::GetTitle(BSTR* title) {
  if (!title || !record_->path || !*record_->path) return CcPropertyPage::GetTitle(title);
  *title = SysAllocString(record_->path);
  return *title ? S_OK : E_OUTOFMEMORY;
}

std::u16string CKsSharePermissionsPage::text(int id) const {
  HWND control = GetDlgItem(handle(), id);
  std::u16string value(static_cast<size_t>(std::max(GetWindowTextLengthW(control), 0)) + 1, u'\0');
  value.resize(static_cast<size_t>(std::max(GetWindowTextW(control, value.data(), static_cast<int>(value.size())), 0)));
  return value;
}

BOOL CKsSharePermissionsPage::OnInitDialog() {
  CcDialog* page = dialog();
  HWND window = handle();
  // The number's up-down control: arrows over the range of the number, beside it.
  spin_ = new QScrollBar(Qt::Vertical);
  spin_->setRange(kFewestUsers, kMostUsers);
  spin_->setInvertedAppearance(true);
  spin_->setInvertedControls(false);
  if (!page->subclassItem(KS_SHARE_PAGE_USERS_SPIN, spin_)) {
    delete spin_;
    spin_ = nullptr;
  }
  page->quietly([&] {
    SetDlgItemTextW(window, KS_SHARE_PAGE_NAME, record_->netname ? record_->netname : u"");
    SetDlgItemTextW(window, KS_SHARE_PAGE_COMMENT, record_->remark ? record_->remark : u"");
    SetDlgItemTextW(window, KS_SHARE_PAGE_PATH, record_->path ? record_->path : u"");
    const bool unlimited = record_->maxUses < 0;
    const int users = unlimited ? kUsersWithoutLimit : std::clamp<int>(record_->maxUses, kFewestUsers, kMostUsers);
    if (spin_) spin_->setValue(users);
    SetDlgItemInt(window, KS_SHARE_PAGE_USERS, static_cast<UINT>(users), FALSE);
    CheckRadioButton(window, KS_SHARE_PAGE_LIMITED, KS_SHARE_PAGE_UNLIMITED,
                     unlimited ? KS_SHARE_PAGE_UNLIMITED : KS_SHARE_PAGE_LIMITED);
  });
  if (spin_) {
    QObject::connect(spin_, &QScrollBar::valueChanged, page, [window](int value) {
      SetDlgItemInt(window, KS_SHARE_PAGE_USERS, static_cast<UINT>(value), FALSE);
    });
  }
  validate();
  if (callback_) callback_(window, 3, 0, lastApplied_.c_str(), record_, userData_);
  return TRUE;
}

int CKsSharePermissionsPage::validate() {
  const std::u16string path = text(KS_SHARE_PAGE_PATH);
  const std::u16string name = text(KS_SHARE_PAGE_NAME);
  const int invalid = KsValidateSharePage(path.c_str(), name.c_str(), record_, callback_, userData_);
  SetModified(true);
  const BOOL limited = IsDlgButtonChecked(handle(), KS_SHARE_PAGE_LIMITED) == BST_CHECKED;
  EnableWindow(GetDlgItem(handle(), KS_SHARE_PAGE_USERS), limited);
  EnableWindow(GetDlgItem(handle(), KS_SHARE_PAGE_USERS_SPIN), limited);
  return invalid;
}

// A number typed into the field moves the arrows' position when it is in their range.
void CKsSharePermissionsPage::userNumberChanged() {
  BOOL translated = FALSE;
  const UINT number = GetDlgItemInt(handle(), KS_SHARE_PAGE_USERS, &translated, FALSE);
  if (translated && number >= kFewestUsers && number <= kMostUsers && spin_) {
    const QSignalBlocker block(spin_);
    spin_->setValue(static_cast<int>(number));
  }
}

// The up-down control's position: the typed number kept inside the range, or the arrows' last position when the
// field holds no number.
int CKsSharePermissionsPage::userLimit() const {
  BOOL translated = FALSE;
  const UINT number = GetDlgItemInt(handle(), KS_SHARE_PAGE_USERS, &translated, FALSE);
  if (!translated) return spin_ ? spin_->value() : kUsersWithoutLimit;
  return static_cast<int>(std::clamp<UINT>(number, kFewestUsers, kMostUsers));
}

BOOL CKsSharePermissionsPage::OnCommand(WORD id, WORD code, HWND control) {
  (void)control;
  switch (id) {
    case KS_SHARE_PAGE_PATH:
    case KS_SHARE_PAGE_NAME:
      if (code == EN_CHANGE) validate();
      return TRUE;
    case KS_SHARE_PAGE_LIMITED:
    case KS_SHARE_PAGE_UNLIMITED:
      if (code == BN_CLICKED) validate();
      return TRUE;
    case KS_SHARE_PAGE_USERS:
      if (code == EN_CHANGE) userNumberChanged();
      [[fallthrough]];
    case KS_SHARE_PAGE_COMMENT:
    case KS_SHARE_PAGE_USERS_SPIN:
      if (code == EN_CHANGE) SetModified(true);
      return TRUE;
    case KS_SHARE_PAGE_BROWSE:
      if (code == BN_CLICKED) browse();
      return TRUE;
    case KS_SHARE_PAGE_PERMISSIONS:
      if (code == BN_CLICKED) editPermissions();
      return TRUE;
    default:
      if (code == EN_CHANGE) SetModified(true);
      if (callback_) callback_(handle(), 4, id, lastApplied_.c_str(), record_, userData_);
      return TRUE;
  }
}

void CKsSharePermissionsPage::browse() {
  FixedDriveFolderDialog chooser(dialog(), HostFolderOf(QString::fromStdU16String(text(KS_SHARE_PAGE_PATH))));
  if (chooser.exec() != QDialog::Accepted || chooser.chosen().isEmpty()) return;
  SetDlgItemTextW(handle(), KS_SHARE_PAGE_PATH, reinterpret_cast<LPCWSTR>(chooser.chosen().utf16()));
  validate();
}

void CKsSharePermissionsPage::editPermissions() {
  void* copy = edited_ ? KsCopySecurityDescriptor(edited_) : KsCreateDefaultShareSecurity();
  if (!copy) return;
  const std::u16string name = text(KS_SHARE_PAGE_NAME);
  if (KsEditShareSecurity(handle(), server_.c_str(), name.c_str(), &copy)) {
    setEdited(copy);
  } else {
    std::free(copy);
  }
  validate();
}

// Makes descriptor the edited one, freeing the page's own before it.
void CKsSharePermissionsPage::setEdited(void* descriptor) {
  if (edited_ != descriptor && edited_ != record_->securityDescriptor) std::free(edited_);
  edited_ = descriptor;
}

bool CKsSharePermissionsPage::store() {
  const std::u16string comment = text(KS_SHARE_PAGE_COMMENT);
  const std::u16string name = text(KS_SHARE_PAGE_NAME);
  const std::u16string path = text(KS_SHARE_PAGE_PATH);
  const LONG limit = IsDlgButtonChecked(handle(), KS_SHARE_PAGE_UNLIMITED) == BST_CHECKED ? -1 : userLimit();
  KS_SHARE_INFO stored{};
  stored.maxUses = -1;
  if (FAILED(KsCopyShareInfo(&stored, name.c_str(), record_->type, comment.c_str(), record_->permissions, limit,
                             path.empty() ? nullptr : path.c_str(), record_->password, edited_))) {
    return false;
  }
  // The record's descriptor is now a copy of the edited one; the page edits the record's from here on.
  setEdited(nullptr);
  KsClearShareInfo(record_);
  *record_ = stored;
  edited_ = record_->securityDescriptor;
  return true;
}

bool CKsSharePermissionsPage::apply() {
  if (const int invalid = validate()) {
    if (QWidget* control = CcDialog::WidgetOf(GetDlgItem(handle(), invalid))) control->setFocus();
    return false;
  }
  const std::u16string before = lastApplied_;
  if (!store()) return false;
  const std::u16string named = before.empty() && record_->netname ? record_->netname : before;
  if (callback_ && !callback_(handle(), 1, 0, named.c_str(), record_, userData_)) {
    if (QWidget* control = CcDialog::WidgetOf(GetDlgItem(handle(), KS_SHARE_PAGE_NAME))) control->setFocus();
    return false;
  }
  lastApplied_ = record_->netname ? record_->netname : u"";
  SetModified(false);
  return true;
}

BOOL CKsSharePermissionsPage::OnSetActive() {
  SetWizardButtons(kWizardBack | kWizardFinish);
  return TRUE;
}

// The sheet applies every page after a wizard's finish and after OK; a page applied since its last change has
// nothing new to tell its owner.
BOOL CKsSharePermissionsPage::OnApply() { return !IsModified() || apply(); }

LONG CKsSharePermissionsPage::OnWizardNext() { return apply() ? 0 : -1; }

LONG CKsSharePermissionsPage::OnWizardBack() {
  store();
  return 0;
}

BOOL CKsSharePermissionsPage::OnWizardFinish() { return !IsModified() || apply(); }

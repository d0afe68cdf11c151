#include "CSharePermissionEditor.h"

#include <KsTools/KsToolsShares.h>

#include <Ccl/DialogApi.h>

#include <Base/LocalMemory.h>
#include <Resources/Resources.h>
#include <Security/Accounts.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Sid.h>

#include <QApplication>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The editor's own text in the tools library's string table: "No account is named '%1'."
constexpr UINT kUnknownAccountText = 540;

DialogTemplate EditorTemplate(const CShareSecInfo& info) {
  HMODULE resources = nullptr;
  info.GetObjectInformation(nullptr, &resources, nullptr, nullptr);
  std::optional<DialogTemplate> found = DialogTemplate::Load(resources, CSharePermissionEditor::kTemplateId);
  return found ? *found : DialogTemplate{};
}

std::u16string ResourceText(HMODULE module, UINT id) {
  WCHAR text[256] = {};
  const int length = LoadStringW(module, id, text, 256);
  return std::u16string(text, length > 0 ? length : 0);
}

bool Includes(DWORD mask, DWORD right) { return (mask & right) == right; }

// mask without the right at index which and without every right that includes it; the other rights offered and
// the bits of no right offered stay.
DWORD WithoutRight(DWORD mask, const std::vector<CShareAccessRight>& rights, size_t which) {
  DWORD offered = 0;
  for (const CShareAccessRight& right : rights) offered |= right.mask;
  DWORD kept = mask & ~offered;
  for (const CShareAccessRight& right : rights) {
    if (Includes(mask, right.mask) && !Includes(right.mask, rights[which].mask)) kept |= right.mask;
  }
  return kept;
}

std::vector<BYTE> SidBytes(PSID sid) {
  if (!sid || !IsValidSid(sid)) return {};
  const auto* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// The editor of every program that loads the console's dialogs.
const bool kEditorInstalled = (KsSetShareSecurityEditor(&CSharePermissionEditor::Edit), true);

}  // namespace

CSharePermissionEditor::CSharePermissionEditor(CShareSecInfo& info, QWidget* parent)
    : CcDialog(EditorTemplate(info), parent), info_(info) {}

BOOL CSharePermissionEditor::Edit(HWND owner, LPCWSTR server, LPCWSTR shareName, void** descriptor) {
  (void)kEditorInstalled;
  if (!descriptor || !QApplication::instance()) return FALSE;
  void* made = *descriptor ? nullptr : KsCreateDefaultShareSecurity();
  void* start = *descriptor ? *descriptor : made;
  if (!start) return FALSE;
  void* edited = nullptr;
  {
    CShareSecInfo info(server, shareName, start);
    CSharePermissionEditor editor(info, CcDialog::WidgetOf(owner));
    // Without its template (the tools library's resources) there is no editor to show.
    if (!editor.dialogTemplate().items.empty() && editor.DoModal() == IDOK) edited = info.TakeEdited();
  }
  std::free(made);
  if (!edited) return FALSE;
  std::free(*descriptor);
  *descriptor = edited;
  return TRUE;
}

BOOL CSharePermissionEditor::OnInitDialog() {
  HMODULE resources = nullptr;
  std::u16string title;
  info_.GetObjectInformation(nullptr, &resources, &server_, &title);
  setWindowTitle(QString::fromStdU16String(dialogTemplate().caption).replace(QStringLiteral("%1"),
                                                                              QString::fromStdU16String(title)));
  SetDlgItemTextW(handle(), kHeading, ResourceText(resources, KS_IDS_SHARE_ACCESS).c_str());
  info_.GetAccessRights(&rights_, &defaultRight_);
  for (size_t i = 0; i < rights_.size(); ++i) {
    SetDlgItemTextW(handle(), kRightName + static_cast<int>(i), rights_[i].name.c_str());
  }
  readEntries();
  fillList(entries_.empty() ? -1 : 0);
  return CcDialog::OnInitDialog();
}

void CSharePermissionEditor::readEntries() {
  void* descriptor = nullptr;
  if (FAILED(info_.GetSecurity(&descriptor))) return;
  PSID sid = nullptr;
  BOOL defaulted = FALSE;
  if (GetSecurityDescriptorOwner(descriptor, &sid, &defaulted)) owner_ = SidBytes(sid);
  if (GetSecurityDescriptorGroup(descriptor, &sid, &defaulted)) group_ = SidBytes(sid);
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present && dacl) {
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
      void* raw = nullptr;
      if (!GetAce(dacl, index, &raw)) break;
      auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
      if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE && ace->Header.AceType != ACCESS_DENIED_ACE_TYPE) continue;
      auto* aceSid = static_cast<PSID>(&ace->SidStart);
      DWORD mask = ace->Mask;
      info_.MapGeneric(&mask);
      auto at = std::find_if(entries_.begin(), entries_.end(),
                             [&](Entry& entry) { return EqualSid(entry.sid.data(), aceSid); });
      if (at == entries_.end()) at = entries_.insert(entries_.end(), Entry{SidBytes(aceSid), accountName(aceSid)});
      (ace->Header.AceType == ACCESS_DENIED_ACE_TYPE ? at->deny : at->allow) |= mask;
    }
  }
  LocalFree(descriptor);
}

std::u16string CSharePermissionEditor::accountName(void* sid) const {
  WCHAR name[257] = {};
  WCHAR domain[257] = {};
  DWORD nameLength = 257;
  DWORD domainLength = 257;
  SID_NAME_USE use{};
  if (LookupAccountSidW(server_.c_str(), sid, name, &nameLength, domain, &domainLength, &use)) {
    return domain[0] ? std::u16string(domain) + u"\\" + name : std::u16string(name);
  }
  // An account the server no longer knows is still listed, by its SID.
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return u"?";
  std::u16string copy(text);
  LocalFree(text);
  return copy;
}

void CSharePermissionEditor::fillList(int select) {
  SendDlgItemMessageW(handle(), kAccounts, LB_RESETCONTENT, 0, 0);
  for (const Entry& entry : entries_) {
    SendDlgItemMessageW(handle(), kAccounts, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.name.c_str()));
  }
  SendDlgItemMessageW(handle(), kAccounts, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
  showRights();
}

int CSharePermissionEditor::selected() const {
  const auto index = static_cast<int>(SendDlgItemMessageW(handle(), kAccounts, LB_GETCURSEL, 0, 0));
  return index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
}

void CSharePermissionEditor::showRights() {
  const int index = selected();
  EnableWindow(GetDlgItem(handle(), kRemove), index >= 0);
  quietly([&] {
    for (size_t i = 0; i < rights_.size(); ++i) {
      const int offset = static_cast<int>(i);
      for (const int column : {kAllow, kDeny}) {
        const DWORD mask = index < 0 ? 0 : column == kAllow ? entries_[index].allow : entries_[index].deny;
        EnableWindow(GetDlgItem(handle(), column + offset), index >= 0);
        CheckDlgButton(handle(), column + offset, Includes(mask, rights_[i].mask) ? BST_CHECKED : BST_UNCHECKED);
      }
    }
  });
}

// Allowing a right grants the rights it includes and takes back its denial; clearing one takes back the rights
// that include it, so the boxes always show what the entry's masks give.
void CSharePermissionEditor::setRight(size_t right, bool deny, bool checked) {
  const int index = selected();
  if (index < 0 || right >= rights_.size()) return;
  Entry& entry = entries_[index];
  DWORD& mine = deny ? entry.deny : entry.allow;
  DWORD& other = deny ? entry.allow : entry.deny;
  if (checked) {
    mine |= rights_[right].mask;
    other = WithoutRight(other, rights_, right);
  } else {
    mine = WithoutRight(mine, rights_, right);
  }
  changed_ = true;
  showRights();
}

void CSharePermissionEditor::addAccount() {
  WCHAR typed[257] = {};
  GetDlgItemTextW(handle(), kAccountName, typed, 257);
  if (!typed[0]) return;
  BYTE sid[SECURITY_MAX_SID_SIZE] = {};
  DWORD sidLength = sizeof sid;
  WCHAR domain[257] = {};
  DWORD domainLength = 257;
  SID_NAME_USE use{};
  if (!LookupAccountNameW(server_.c_str(), typed, sid, &sidLength, domain, &domainLength, &use) ||
      use == SidTypeDomain) {
    HMODULE resources = nullptr;
    info_.GetObjectInformation(nullptr, &resources, nullptr, nullptr);
    const QString text = QString::fromStdU16String(ResourceText(resources, kUnknownAccountText))
                             .replace(QStringLiteral("%1"), QString::fromUtf16(typed));
    SetDlgItemTextW(handle(), kStatus, reinterpret_cast<LPCWSTR>(text.utf16()));
    return;
  }
  SetDlgItemTextW(handle(), kStatus, u"");
  SetDlgItemTextW(handle(), kAccountName, u"");
  auto at = std::find_if(entries_.begin(), entries_.end(),
                         [&](Entry& entry) { return EqualSid(entry.sid.data(), sid); });
  if (at == entries_.end()) {
    at = entries_.insert(entries_.end(), Entry{SidBytes(sid), accountName(sid), rights_[defaultRight_].mask, 0});
    changed_ = true;
  }
  fillList(static_cast<int>(at - entries_.begin()));
}

void CSharePermissionEditor::removeAccount() {
  const int index = selected();
  if (index < 0) return;
  entries_.erase(entries_.begin() + index);
  changed_ = true;
  fillList(index < static_cast<int>(entries_.size()) ? index : static_cast<int>(entries_.size()) - 1);
}

BOOL CSharePermissionEditor::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kAccounts && code == LBN_SELCHANGE) {
    showRights();
  } else if (id == kAdd && code == BN_CLICKED) {
    addAccount();
  } else if (id == kRemove && code == BN_CLICKED) {
    removeAccount();
  } else if (code == BN_CLICKED && id >= kAllow && id < kDeny + static_cast<int>(rights_.size()) &&
             (id < kAllow + static_cast<int>(rights_.size()) || id >= kDeny)) {
    const bool deny = id >= kDeny;
    setRight(static_cast<size_t>(id - (deny ? kDeny : kAllow)), deny, IsDlgButtonChecked(handle(), id) == BST_CHECKED);
  } else {
    return CcDialog::OnCommand(id, code, control);
  }
  return TRUE;
}

// On OK: the list as a new descriptor, denials before grants, with the owner and group it had.
bool CSharePermissionEditor::UpdateData(bool save) {
  if (!save || !changed_) return true;
  void* descriptor = makeDescriptor();
  const bool stored = descriptor && SUCCEEDED(info_.SetSecurity(descriptor));
  std::free(descriptor);
  return stored;
}

void* CSharePermissionEditor::makeDescriptor() const {
  DWORD length = sizeof(ACL);
  for (const Entry& entry : entries_) {
    const DWORD ace = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(entry.sid.size());
    length += (entry.allow ? ace : 0) + (entry.deny ? ace : 0);
  }
  std::vector<BYTE> acl((length + 3) & ~3u);
  auto* list = reinterpret_cast<PACL>(acl.data());
  if (!InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION)) return nullptr;
  for (const bool deny : {true, false}) {
    for (const Entry& entry : entries_) {
      const DWORD mask = deny ? entry.deny : entry.allow;
      auto* sid = const_cast<BYTE*>(entry.sid.data());
      if (mask && !(deny ? AddAccessDeniedAce : AddAccessAllowedAce)(list, ACL_REVISION, mask, sid)) return nullptr;
    }
  }
  SECURITY_DESCRIPTOR absolute{};
  if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&absolute, TRUE, list, FALSE)) {
    return nullptr;
  }
  if (!owner_.empty()) SetSecurityDescriptorOwner(&absolute, const_cast<BYTE*>(owner_.data()), FALSE);
  if (!group_.empty()) SetSecurityDescriptorGroup(&absolute, const_cast<BYTE*>(group_.data()), FALSE);
  return KsCopySecurityDescriptor(&absolute);
}

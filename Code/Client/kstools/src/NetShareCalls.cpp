// The platform's share calls on a share record: names of servers with their two backslashes, level 502, and the
// check that only a folder of a local fixed drive is shared.
#include <KsTools/KsToolsShares.h>

#include <Base/Errors.h>
#include <Directory/Drives.h>
#include <Directory/NetShare.h>

#include <string>

namespace {

HRESULT FromNet(NET_API_STATUS status) {
  return status == NERR_Success ? S_OK : HRESULT_FROM_WIN32(status);
}

// Null for this computer; otherwise the name with "\\" in front.
class ServerName {
 public:
  explicit ServerName(LPCWSTR server) {
    if (!server || !*server) return;
    const std::u16string_view name(server);
    text_ = name.starts_with(u"\\\\") ? std::u16string(name) : u"\\\\" + std::u16string(name);
    given_ = true;
  }
  LPCWSTR get() const { return given_ ? text_.c_str() : nullptr; }

 private:
  std::u16string text_;
  bool given_ = false;
};

// A folder the share page would accept, on a drive of this computer that holds files (a vault drive is shared by
// the vault file-system service, not here).
bool IsLocalFixedFolder(LPCWSTR path) {
  if (!KsIsShareablePath(path)) return false;
  const char16_t root[] = {path[0], u':', u'\\', u'\0'};
  return GetDriveTypeW(root) == DRIVE_FIXED;
}

}  // namespace

HRESULT KsNetShareAdd(LPCWSTR server, const KS_SHARE_INFO* record) {
  if (!record) return E_POINTER;
  if (!IsLocalFixedFolder(record->path)) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
  SHARE_INFO_502 info{};
  info.shi502_netname = record->netname;
  info.shi502_type = record->type;
  info.shi502_remark = record->remark;
  info.shi502_permissions = record->permissions;
  info.shi502_max_uses = static_cast<DWORD>(record->maxUses);
  info.shi502_current_uses = record->currentUses;
  info.shi502_path = record->path;
  info.shi502_passwd = record->password;
  info.shi502_security_descriptor = record->securityDescriptor;
  const ServerName name(server);
  return FromNet(NetShareAdd(name.get(), 502, reinterpret_cast<LPBYTE>(&info), nullptr));
}

HRESULT KsNetShareDel(LPCWSTR server, const KS_SHARE_INFO* record) {
  if (!record) return E_POINTER;
  const ServerName name(server);
  return FromNet(NetShareDel(name.get(), record->netname, 0));
}

HRESULT KsNetShareGetInfo(LPCWSTR server, LPCWSTR shareName, KS_SHARE_INFO* record) {
  if (!record) return E_POINTER;
  KsClearShareInfo(record);
  const ServerName name(server);
  LPBYTE buffer = nullptr;
  if (NET_API_STATUS status = NetShareGetInfo(name.get(), shareName, 502, &buffer)) return FromNet(status);
  const auto* info = reinterpret_cast<const SHARE_INFO_502*>(buffer);
  const HRESULT hr = KsCopyShareInfo(record, info->shi502_netname, info->shi502_type, info->shi502_remark,
                                     info->shi502_permissions, static_cast<LONG>(info->shi502_max_uses),
                                     info->shi502_path, info->shi502_passwd, info->shi502_security_descriptor);
  if (SUCCEEDED(hr)) record->currentUses = info->shi502_current_uses;
  NetApiBufferFree(buffer);
  return hr;
}

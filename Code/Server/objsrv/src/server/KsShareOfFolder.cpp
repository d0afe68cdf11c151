#include "KsShareOfFolder.h"

#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>

#include <Directory/NetShare.h>

namespace {

// The path of the share; a failure is the share call's code.
DWORD SharePath(const OLECHAR* name, std::u16string& path) {
  LPBYTE buffer = nullptr;
  const NET_API_STATUS status = NetShareGetInfo(nullptr, name, 2, &buffer);
  if (status != NERR_Success) return status;
  const auto* info = reinterpret_cast<const SHARE_INFO_2*>(buffer);
  path = info->shi2_path ? info->shi2_path : u"";
  NetApiBufferFree(buffer);
  return NERR_Success;
}

}  // namespace

HRESULT KsFindShareOfFolder(CKSError& error, const std::u16string& folder, std::u16string& share) {
  share.clear();
  const std::u16string wanted = CvToLower(folder);
  LPBYTE buffer = nullptr;
  DWORD read = 0;
  DWORD total = 0;
  NET_API_STATUS status = NetShareEnum(nullptr, 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
  if (status != NERR_Success) return error.Raise(HRESULT_FROM_WIN32(status));
  const auto* shares = reinterpret_cast<const SHARE_INFO_1*>(buffer);
  for (DWORD i = 0; i < read && share.empty(); ++i) {
    if (shares[i].shi1_type != STYPE_DISKTREE) continue;
    std::u16string path;
    status = SharePath(shares[i].shi1_netname, path);
    if (status != NERR_Success) break;
    if (CvToLower(path) == wanted) share = shares[i].shi1_netname;
  }
  NetApiBufferFree(buffer);
  if (status != NERR_Success) return error.Raise(HRESULT_FROM_WIN32(status));
  return share.empty() ? error.Raise(KSOM_E_FOLDERNOTSHARED, 0, folder.c_str()) : S_OK;
}

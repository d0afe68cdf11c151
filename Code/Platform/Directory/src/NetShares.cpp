// The share calls over the share table, while the server service runs. "IPC$" is not stored: it is always there.
#include <Directory/NetShare.h>

#include "NetRecords.h"
#include "ShareServer.h"
#include "ShareTable.h"

#include <Files/Files.h>

#include <cstddef>

using namespace cvdir;
using cvsec::PackedBlock;

static_assert(sizeof(SHARE_INFO_1) == 24 && sizeof(SHARE_INFO_2) == 56 && sizeof(SHARE_INFO_502) == 72,
              "x64 layout");

namespace {

constexpr size_t kMaxShareName = 80;
constexpr DWORD kShareNameType = 9;

ShareRecord IpcShare() {
  ShareRecord ipc;
  ipc.name = u"IPC$";
  ipc.type = STYPE_IPC | STYPE_SPECIAL;
  ipc.remark = u"Remote IPC";
  ipc.maxUses = SHI_USES_UNLIMITED;
  return ipc;
}

bool IsIpc(const std::u16string& name) {
  return name.size() == 4 && (name[0] == u'I' || name[0] == u'i') && (name[1] == u'P' || name[1] == u'p') &&
         (name[2] == u'C' || name[2] == u'c') && name[3] == u'$';
}

bool ValidShareName(const std::u16string& name) {
  if (name.empty() || name.size() > kMaxShareName) return false;
  for (char16_t c : name) {
    if (c < 32 || std::u16string_view(u"\"/\\[]:|<>+=;,?*").find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void FillLevel1(PackedBlock& b, size_t at, const ShareRecord& share) {
  PutText(b, at + offsetof(SHARE_INFO_1, shi1_netname), share.name);
  b.Put<DWORD>(at + offsetof(SHARE_INFO_1, shi1_type), share.type);
  PutText(b, at + offsetof(SHARE_INFO_1, shi1_remark), share.remark);
}

void FillLevel2(PackedBlock& b, size_t at, const ShareRecord& share) {
  PutText(b, at + offsetof(SHARE_INFO_2, shi2_netname), share.name);
  b.Put<DWORD>(at + offsetof(SHARE_INFO_2, shi2_type), share.type);
  PutText(b, at + offsetof(SHARE_INFO_2, shi2_remark), share.remark);
  b.Put<DWORD>(at + offsetof(SHARE_INFO_2, shi2_permissions), share.permissions);
  b.Put<DWORD>(at + offsetof(SHARE_INFO_2, shi2_max_uses), share.maxUses);
  b.Put<DWORD>(at + offsetof(SHARE_INFO_2, shi2_current_uses), share.currentUses);
  PutText(b, at + offsetof(SHARE_INFO_2, shi2_path), share.path);
}

void FillLevel502(PackedBlock& b, size_t at, const ShareRecord& share) {
  FillLevel2(b, at, share);  // level 502 begins with the fields of level 2
  if (!share.security.empty()) {
    b.Append(at + offsetof(SHARE_INFO_502, shi502_security_descriptor), share.security.data(), share.security.size());
  }
}

// The caller's descriptor in self-relative form: empty for none, false when it is not a valid descriptor.
bool SelfRelativeCopy(PSECURITY_DESCRIPTOR sd, std::vector<BYTE>* bytes) {
  bytes->clear();
  if (!sd) return true;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!IsValidSecurityDescriptor(sd) || !GetSecurityDescriptorControl(sd, &control, &revision)) return false;
  if (control & SE_SELF_RELATIVE) {
    const auto* first = static_cast<const BYTE*>(sd);
    bytes->assign(first, first + GetSecurityDescriptorLength(sd));
    return true;
  }
  DWORD length = 0;
  MakeSelfRelativeSD(sd, nullptr, &length);
  if (length == 0) return false;
  bytes->resize(length);
  return MakeSelfRelativeSD(sd, bytes->data(), &length) != FALSE;
}

}  // namespace

extern "C" NET_API_STATUS NetShareEnum(LPCWSTR server, DWORD level, LPBYTE* buffer, DWORD prefMaxLength,
                                       LPDWORD entriesRead, LPDWORD totalEntries, LPDWORD resumeHandle) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!buffer || !entriesRead || !totalEntries) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = *totalEntries = 0;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (NET_API_STATUS status = ShareServer::CheckStarted()) return status;
    if (level != 1) return ERROR_INVALID_LEVEL;
    std::vector<ShareRecord> shares{IpcShare()};
    std::vector<ShareRecord> stored;
    if (DWORD status = ShareTable::List(&stored)) return status;
    shares.insert(shares.end(), stored.begin(), stored.end());
    const size_t first = resumeHandle ? *resumeHandle : 0;
    if (first > shares.size()) return ERROR_INVALID_PARAMETER;
    const NET_API_STATUS status = HandOutRecords(
        sizeof(SHARE_INFO_1), first, shares.size(),
        [&](PackedBlock& b, size_t at, size_t index) { FillLevel1(b, at, shares[index]); }, prefMaxLength, buffer,
        entriesRead, totalEntries);
    if (resumeHandle && (status == NERR_Success || status == ERROR_MORE_DATA)) {
      *resumeHandle = static_cast<DWORD>(first + *entriesRead);
    }
    return status;
  });
}

extern "C" NET_API_STATUS NetShareGetInfo(LPCWSTR server, LPCWSTR name, DWORD level, LPBYTE* buffer) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!buffer || !name) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (NET_API_STATUS status = ShareServer::CheckStarted()) return status;
    if (level != 1 && level != 2 && level != 502) return ERROR_INVALID_LEVEL;
    ShareRecord share;
    if (IsIpc(name)) {
      share = IpcShare();
    } else if (DWORD status = ShareTable::Find(name, &share)) {
      return status;
    }
    if (level == 1) {
      return HandOutRecord(sizeof(SHARE_INFO_1), [&](PackedBlock& b, size_t at, size_t) { FillLevel1(b, at, share); },
                           buffer);
    }
    if (level == 2) {
      return HandOutRecord(sizeof(SHARE_INFO_2), [&](PackedBlock& b, size_t at, size_t) { FillLevel2(b, at, share); },
                           buffer);
    }
    return HandOutRecord(sizeof(SHARE_INFO_502),
                         [&](PackedBlock& b, size_t at, size_t) { FillLevel502(b, at, share); }, buffer);
  });
}

extern "C" NET_API_STATUS NetShareAdd(LPCWSTR server, DWORD level, LPBYTE buffer, LPDWORD parmErr) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (parmErr) *parmErr = 0;
    if (!buffer) return ERROR_INVALID_PARAMETER;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (NET_API_STATUS status = ShareServer::CheckStarted()) return status;
    if (level != 2 && level != 502) return ERROR_INVALID_LEVEL;
    const auto* info = reinterpret_cast<const SHARE_INFO_2*>(buffer);
    ShareRecord share;
    share.name = info->shi2_netname ? info->shi2_netname : u"";
    if (!ValidShareName(share.name)) return ERROR_INVALID_NAME;
    if (IsIpc(share.name)) return NERR_DuplicateShare;
    share.type = info->shi2_type;
    share.remark = info->shi2_remark ? info->shi2_remark : u"";
    share.permissions = info->shi2_permissions;
    share.maxUses = info->shi2_max_uses;
    share.path = info->shi2_path ? info->shi2_path : u"";
    if (share.type != STYPE_DISKTREE) return ERROR_INVALID_PARAMETER;
    if (!IsFolder(share.path)) return NERR_UnknownDevDir;
    if (level == 502 && !SelfRelativeCopy(reinterpret_cast<const SHARE_INFO_502*>(buffer)->shi502_security_descriptor,
                                          &share.security)) {
      return ERROR_INVALID_SECURITY_DESCR;
    }
    return ShareTable::Add(share);
  });
}

extern "C" NET_API_STATUS NetShareDel(LPCWSTR server, LPCWSTR name, DWORD) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!name) return ERROR_INVALID_PARAMETER;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (NET_API_STATUS status = ShareServer::CheckStarted()) return status;
    if (IsIpc(name)) return ERROR_ACCESS_DENIED;
    return ShareTable::Remove(name);
  });
}

extern "C" NET_API_STATUS I_NetNameValidate(LPCWSTR server, LPCWSTR name, DWORD type, DWORD flags) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!name) return ERROR_INVALID_PARAMETER;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    // The server service judges names by its own rules: stopped, it cannot.
    if (NET_API_STATUS status = ShareServer::CheckStarted()) return status;
    if (type != kShareNameType || flags != 0) return ERROR_INVALID_PARAMETER;
    return ValidShareName(name) ? NERR_Success : ERROR_INVALID_NAME;
  });
}

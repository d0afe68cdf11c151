#include "CShareSecInfo.h"

#include <KsTools/KsToolsShares.h>

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Modules/Modules.h>
#include <Resources/Resources.h>
#include <Security/SecurityDescriptor.h>

#include <cstdlib>
#include <cstring>

namespace {

// The texts live in the tools library's resources, beside the share calls themselves.
HMODULE ToolsModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&KsCreateDefaultShareSecurity), &module);
  return module;
}

std::u16string ToolsText(UINT id) {
  WCHAR text[128] = {};
  const int length = LoadStringW(ToolsModule(), id, text, 128);
  return std::u16string(text, length > 0 ? length : 0);
}

}  // namespace

CShareSecInfo::CShareSecInfo(LPCWSTR server, LPCWSTR shareName, void* descriptor)
    : server_(server ? server : u""), shareName_(shareName ? shareName : u""), descriptor_(descriptor) {}

CShareSecInfo::~CShareSecInfo() { std::free(edited_); }

void CShareSecInfo::GetObjectInformation(DWORD* flags, HMODULE* resources, std::u16string* server,
                                         std::u16string* name) const {
  if (flags) *flags = kEditOwner | kEditAudit | kNoAclProtect;
  if (resources) *resources = ToolsModule();
  if (server) *server = server_;
  if (name) *name = shareName_.empty() ? ToolsText(KS_IDS_NEW_SHARE) : shareName_;
}

HRESULT CShareSecInfo::GetSecurity(void** descriptor) const {
  if (!descriptor) return E_POINTER;
  *descriptor = nullptr;
  void* source = edited_ ? edited_ : descriptor_;
  void* copy = KsCopySecurityDescriptor(source);
  if (!copy) return source ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(ERROR_INVALID_SECURITY_DESCR);
  const DWORD length = GetSecurityDescriptorLength(copy);
  *descriptor = LocalAlloc(LMEM_FIXED, length);
  if (*descriptor) std::memcpy(*descriptor, copy, length);
  std::free(copy);
  return *descriptor ? S_OK : E_OUTOFMEMORY;
}

HRESULT CShareSecInfo::SetSecurity(void* descriptor) {
  void* copy = KsCopySecurityDescriptor(descriptor);
  if (!copy) return descriptor ? E_OUTOFMEMORY : E_INVALIDARG;
  std::free(edited_);
  edited_ = copy;
  return S_OK;
}

void CShareSecInfo::GetAccessRights(std::vector<CShareAccessRight>* rights, ULONG* defaultIndex) const {
  if (rights) {
    *rights = {{KS_SHARE_FULL_CONTROL, ToolsText(KS_IDS_SHARE_FULL_CONTROL)},
               {KS_SHARE_CHANGE, ToolsText(KS_IDS_SHARE_CHANGE)},
               {KS_SHARE_READ, ToolsText(KS_IDS_SHARE_READ)}};
  }
  if (defaultIndex) *defaultIndex = 2;
}

void CShareSecInfo::MapGeneric(DWORD* mask) const {
  if (!mask) return;
  GENERIC_MAPPING mapping{KS_SHARE_GENERIC_READ, KS_SHARE_GENERIC_WRITE, KS_SHARE_GENERIC_EXECUTE,
                          KS_SHARE_GENERIC_ALL};
  MapGenericMask(mask, &mapping);
}

void* CShareSecInfo::TakeEdited() {
  void* edited = edited_;
  edited_ = nullptr;
  return edited;
}

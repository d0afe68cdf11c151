// The owned share record: texts and descriptor on the C heap, freed before new values are taken.
#include <KsTools/KsToolsShares.h>

#include <Base/Errors.h>
#include <Security/SecurityDescriptor.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A C-heap copy of text; true when there was none to copy or the copy was made.
bool CopyText(LPCWSTR text, LPWSTR* copy) {
  *copy = nullptr;
  if (!text) return true;
  const size_t bytes = (std::u16string_view(text).size() + 1) * sizeof(char16_t);
  *copy = static_cast<LPWSTR>(std::malloc(bytes));
  if (*copy) std::memcpy(*copy, text, bytes);
  return *copy != nullptr;
}

}  // namespace

void KsClearShareInfo(KS_SHARE_INFO* record) {
  if (!record) return;
  std::free(record->netname);
  std::free(record->remark);
  std::free(record->path);
  std::free(record->password);
  std::free(record->securityDescriptor);
  *record = KS_SHARE_INFO{};
  record->maxUses = -1;
}

HRESULT KsCopyShareInfo(KS_SHARE_INFO* record, LPCWSTR netname, DWORD type, LPCWSTR remark, DWORD permissions,
                        LONG maxUses, LPCWSTR path, LPCWSTR password, void* securityDescriptor) {
  if (!record) return E_POINTER;
  KsClearShareInfo(record);
  KS_SHARE_INFO copy{};
  copy.type = type;
  copy.permissions = permissions;
  copy.maxUses = maxUses;
  HRESULT hr = CopyText(netname, &copy.netname) && CopyText(remark, &copy.remark) && CopyText(path, &copy.path) &&
                       CopyText(password, &copy.password)
                   ? S_OK
                   : E_OUTOFMEMORY;
  if (SUCCEEDED(hr) && securityDescriptor) {
    copy.securityDescriptor = KsCopySecurityDescriptor(securityDescriptor);
    if (!copy.securityDescriptor) {
      hr = IsValidSecurityDescriptor(securityDescriptor) ? E_OUTOFMEMORY
                                                         : HRESULT_FROM_WIN32(ERROR_INVALID_SECURITY_DESCR);
    }
  }
  if (FAILED(hr)) {
    KsClearShareInfo(&copy);
    return hr;
  }
  *record = copy;
  return S_OK;
}

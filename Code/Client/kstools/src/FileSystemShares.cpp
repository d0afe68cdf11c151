// The shares of the vault file-system service, one REG_BINARY share record per share: the path, the remark, the
// user limit and the share's security descriptor, each only as far as something follows it.
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsUtilities.h>

#include "RegistryValue.h"

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Security/SecurityDescriptor.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char16_t kSharesKey[] = u"\\File System\\Shares";
constexpr char16_t kSharePathKey[] = u"OML\\KSFSSharePath";
constexpr size_t kShortestRecord = 7;
constexpr size_t kShortestDescriptor = 40;
constexpr DWORD kLongestValueName = 260;

// A NUL-terminated text at *at; false when the data ends before its NUL.
bool ReadText(const std::vector<BYTE>& data, size_t* at, std::u16string* text) {
  text->clear();
  for (; *at + sizeof(char16_t) <= data.size(); *at += sizeof(char16_t)) {
    char16_t c;
    std::memcpy(&c, data.data() + *at, sizeof c);
    if (c == u'\0') {
      *at += sizeof(char16_t);
      return true;
    }
    *text += c;
  }
  return false;
}

void AppendText(std::vector<BYTE>* data, LPCWSTR text) {
  const size_t bytes = (text ? std::u16string_view(text).size() + 1 : 1) * sizeof(char16_t);
  const auto* first = reinterpret_cast<const BYTE*>(text ? text : u"");
  data->insert(data->end(), first, first + bytes);
}

// The descriptor in the rest of a record, when it is a valid self-relative one that fits.
std::vector<BYTE> DescriptorIn(const std::vector<BYTE>& data, size_t at) {
  std::vector<BYTE> descriptor(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!RtlValidRelativeSecurityDescriptor(descriptor.data(), static_cast<ULONG>(descriptor.size()), 0) ||
      !GetSecurityDescriptorControl(descriptor.data(), &control, &revision) || !(control & SE_SELF_RELATIVE) ||
      GetSecurityDescriptorLength(descriptor.data()) > descriptor.size()) {
    return {};
  }
  return descriptor;
}

}  // namespace

HRESULT KsOpenSharesKey(LPCWSTR computer, BOOL readOnly, HKEY* key) {
  return KsToolsOpenProductKey(computer, readOnly, kSharesKey, key);
}

HRESULT KsEnumRegistryValueName(HKEY key, DWORD index, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  char16_t text[kLongestValueName + 1] = {};
  DWORD length = kLongestValueName + 1;
  const LONG status = RegEnumValueW(key, index, text, &length, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_NO_MORE_ITEMS) return S_FALSE;
  if (status != ERROR_SUCCESS) return kstools::HresultOf(status);
  *name = SysAllocString(text);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsReadShareRecord(HKEY key, LPCWSTR shareName, KS_SHARE_INFO* record) {
  if (!record) return E_POINTER;
  DWORD type = 0;
  std::vector<BYTE> data;
  if (LONG status = kstools::ReadRegistryValue(key, shareName, &type, &data)) return kstools::HresultOf(status);
  if (type != REG_BINARY || data.size() < kShortestRecord) return E_UNEXPECTED;
  size_t at = 0;
  std::u16string path, remark;
  if (!ReadText(data, &at, &path)) return E_UNEXPECTED;
  LONG limit = -1;
  std::vector<BYTE> descriptor;
  const bool remarkEnds = data.size() - at >= sizeof(char16_t) && ReadText(data, &at, &remark);
  if (!remarkEnds) remark.clear();  // no remark, or one cut short: the record ends there
  if (remarkEnds && data.size() - at >= sizeof limit) {
    std::memcpy(&limit, data.data() + at, sizeof limit);
    at += sizeof limit;
    if (data.size() - at >= kShortestDescriptor) descriptor = DescriptorIn(data, at);
  }
  return KsCopyShareInfo(record, shareName, 0, remark.empty() ? nullptr : remark.c_str(), 0, limit, path.c_str(),
                         nullptr, descriptor.empty() ? nullptr : descriptor.data());
}

HRESULT KsWriteShareRecord(HKEY key, LPCWSTR previousName, const KS_SHARE_INFO* record) {
  if (!record) return E_POINTER;
  const LPCWSTR name = record->netname ? record->netname : previousName;
  if (!name || !*name || !record->path || !*record->path) return E_INVALIDARG;
  const bool withDescriptor = record->securityDescriptor != nullptr;
  const bool withLimit = record->maxUses != -1 || withDescriptor;
  std::vector<BYTE> data;
  AppendText(&data, record->path);
  if (record->remark && *record->remark) {
    AppendText(&data, record->remark);
  } else if (withLimit) {
    AppendText(&data, nullptr);
  }
  if (withLimit) {
    const auto* limit = reinterpret_cast<const BYTE*>(&record->maxUses);
    data.insert(data.end(), limit, limit + sizeof record->maxUses);
  }
  if (withDescriptor) {
    const auto* descriptor = static_cast<const BYTE*>(record->securityDescriptor);
    data.insert(data.end(), descriptor, descriptor + GetSecurityDescriptorLength(record->securityDescriptor));
  }
  if (LONG status = RegSetValueExW(key, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()))) {
    return kstools::HresultOf(status);
  }
  // The old name goes only once the share is stored under its new one, so a failed rename loses nothing.
  if (previousName && record->netname && CvICompare(previousName, record->netname) != 0) {
    const LONG status = RegDeleteValueW(key, previousName);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return kstools::HresultOf(status);
  }
  return S_OK;
}

HRESULT KsDeleteRegistryValue(HKEY key, LPCWSTR valueName) {
  return kstools::HresultOf(RegDeleteValueW(key, valueName));
}

HRESULT KsGetKsfsSharePath(LPCWSTR computer, BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  HKEY key = nullptr;
  if (HRESULT hr = KsToolsOpenProductKey(computer, TRUE, kSharePathKey, &key); FAILED(hr)) return hr;
  DWORD type = 0;
  std::vector<BYTE> data;
  const LONG status = kstools::ReadRegistryValue(key, nullptr, &type, &data);
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && type != REG_SZ)) return E_UNEXPECTED;
  if (status != ERROR_SUCCESS) return kstools::HresultOf(status);
  const std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / sizeof(char16_t));
  *path = SysAllocString(text.c_str());
  return *path ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsSetKsfsSharePath(LPCWSTR computer, LPCWSTR path) {
  HKEY key = nullptr;
  if (HRESULT hr = KsToolsOpenProductKey(computer, FALSE, kSharePathKey, &key); FAILED(hr)) return hr;
  const LONG status = kstools::WriteRegistryText(key, nullptr, path ? path : u"");
  RegCloseKey(key);
  return kstools::HresultOf(status);
}

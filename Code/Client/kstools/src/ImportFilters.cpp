// The import filters of the vault file-system service: file-name masks with descriptions in one REG_MULTI_SZ
// value, and the test of a file name against a mask.
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsUtilities.h>

#include "RegistryValue.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Com/OleAuto.h>

#include <fnmatch.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kParametersKey[] = u"\\File System\\Parameters";
constexpr char16_t kFiltersValue[] = u"NoImportFilters";

using Filters = std::vector<std::pair<std::u16string, std::u16string>>;

// The stored list as read (S_FALSE when there is none); other errors of opening the key are returned.
HRESULT ReadList(LPCWSTR computer, std::u16string* list) {
  list->clear();
  HKEY key = nullptr;
  const HRESULT opened = KsToolsOpenProductKey(computer, TRUE, kParametersKey, &key);
  if (opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_FALSE;
  if (FAILED(opened)) return opened;
  DWORD type = 0;
  std::vector<BYTE> data;
  const LONG status = kstools::ReadRegistryValue(key, kFiltersValue, &type, &data);
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND) return S_FALSE;
  if (status != ERROR_SUCCESS) return kstools::HresultOf(status);
  if ((type != REG_MULTI_SZ && type != REG_BINARY) || data.size() % sizeof(char16_t)) return S_FALSE;
  list->assign(reinterpret_cast<const char16_t*>(data.data()), data.size() / sizeof(char16_t));
  return S_OK;
}

// The pairs of a list, up to its first empty mask.
Filters Parse(const std::u16string& list) {
  Filters filters;
  size_t at = 0;
  auto next = [&]() {
    const size_t end = std::min(list.find(u'\0', at), list.size());
    std::u16string text = list.substr(at, end - at);
    at = end + 1;
    return text;
  };
  while (at < list.size()) {
    std::u16string mask = next();
    if (mask.empty()) break;
    std::u16string description = at < list.size() ? next() : std::u16string();
    filters.emplace_back(std::move(mask), std::move(description));
  }
  return filters;
}

HRESULT WriteList(LPCWSTR computer, const Filters& filters) {
  std::u16string list;
  for (const auto& [mask, description] : filters) {
    list += mask + u'\0';
    list += (description.empty() ? std::u16string(u" ") : description) + u'\0';
  }
  list += u'\0';
  if (filters.empty()) list += u'\0';  // an empty list still ends with two NULs
  HKEY key = nullptr;
  if (HRESULT hr = KsToolsOpenProductKey(computer, FALSE, kParametersKey, &key); FAILED(hr)) return hr;
  const LONG status = RegSetValueExW(key, kFiltersValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                                     static_cast<DWORD>(list.size() * sizeof(char16_t)));
  RegCloseKey(key);
  return kstools::HresultOf(status);
}

void RemoveMask(Filters* filters, const std::u16string& mask) {
  std::erase_if(*filters, [&](const auto& filter) { return filter.first == mask; });
}

}  // namespace

HRESULT KsReadImportFilters(LPCWSTR computer, BSTR* list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  std::u16string text;
  const HRESULT hr = ReadList(computer, &text);
  if (hr != S_OK) return hr;
  text += std::u16string(2, u'\0');
  *list = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *list ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsAddImportFilter(LPCWSTR computer, LPCWSTR mask, LPCWSTR description) {
  if (!mask || !*mask) return E_INVALIDARG;
  std::u16string list;
  const HRESULT hr = ReadList(computer, &list);
  if (FAILED(hr)) return hr;
  Filters filters = Parse(list);
  RemoveMask(&filters, mask);
  filters.emplace_back(mask, description ? description : u"");
  return WriteList(computer, filters);
}

HRESULT KsRemoveImportFilter(LPCWSTR computer, LPCWSTR mask) {
  std::u16string list;
  const HRESULT hr = ReadList(computer, &list);
  if (hr != S_OK) return hr;
  Filters filters = Parse(list);
  RemoveMask(&filters, mask ? mask : u"");
  return WriteList(computer, filters);
}

int KsMatchFilterMask(LPCWSTR mask, LPCWSTR fileName) {
  if (!mask || !fileName) return FNM_NOMATCH;
  return fnmatch(WideToUtf8(mask).c_str(), WideToUtf8(fileName).c_str(), FNM_CASEFOLD | FNM_EXTMATCH);
}

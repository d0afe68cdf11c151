#include "KsDefaultRegisterBehaviors.h"

#include "CKSError.h"
#include "KsProductRoot.h"

#include <objsrv/KsomErrors.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr DWORD kNameChars = 520;   // names up to 519 characters
constexpr DWORD kDataBytes = 520;
constexpr size_t kWrittenChars = 259;

std::u16string KeyPath() { return std::u16string(KsGetProductRoot()) + u"\\OML\\DefaultRegisterBehaviors"; }

std::vector<std::pair<std::u16string, std::u16string>> ReadValues(HKEY key) {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  for (DWORD i = 0;; ++i) {
    OLECHAR name[kNameChars];
    DWORD nameSize = kNameChars;
    OLECHAR data[kDataBytes / sizeof(OLECHAR) + 1] = {};
    DWORD dataSize = kDataBytes;
    DWORD type = 0;
    const LSTATUS status =
        RegEnumValueW(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    std::u16string text(data, dataSize / sizeof(OLECHAR));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    values.emplace_back(std::u16string(name, nameSize), std::move(text));
  }
  return values;
}

HRESULT PutText(SAFEARRAY* array, LONG row, LONG column, const std::u16string& text) {
  BStr value(text);
  if (!value.Get()) return E_OUTOFMEMORY;
  LONG index[2] = {row, column};
  return SafeArrayPutElement(array, index, value.Get());
}

LONG Extent(SAFEARRAY* array, UINT dimension) {
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, dimension, &lower)) || FAILED(SafeArrayGetUBound(array, dimension, &upper))) {
    return -1;
  }
  return upper - lower + 1;
}

bool IsTable(const VARIANT& value) {
  if (value.vt != (VT_ARRAY | VT_BSTR) || !value.parray || SafeArrayGetDim(value.parray) != 2) return false;
  return Extent(value.parray, 2) == 2;
}

std::u16string TextAt(SAFEARRAY* array, LONG row, LONG column) {
  LONG lower[2] = {};
  SafeArrayGetLBound(array, 1, &lower[0]);
  SafeArrayGetLBound(array, 2, &lower[1]);
  LONG index[2] = {lower[0] + row, lower[1] + column};
  BStr text;
  if (FAILED(SafeArrayGetElement(array, index, &text))) return std::u16string();
  return std::u16string(text.View()).substr(0, kWrittenChars);
}

HRESULT WriteRows(CKSError& error, const std::u16string& path, SAFEARRAY* rows) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return error.Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  }
  HRESULT hr = S_OK;
  const LONG count = Extent(rows, 1);
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    const std::u16string name = TextAt(rows, i, 0);
    const std::u16string data = TextAt(rows, i, 1);
    if (RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(OLECHAR))) != ERROR_SUCCESS) {
      hr = error.Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
    }
  }
  RegCloseKey(key);
  return hr;
}

}  // namespace

HRESULT KsReadDefaultRegisterBehaviors(CKSError& error, VARIANT* behaviors) {
  VariantInit(behaviors);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return S_OK;
  const auto values = ReadValues(key);
  RegCloseKey(key);
  if (values.empty()) return S_OK;
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(values.size()), 0}, {2, 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
  if (!array) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = S_OK;
  for (LONG i = 0; i < static_cast<LONG>(values.size()) && SUCCEEDED(hr); ++i) {
    hr = PutText(array, i, 0, values[i].first);
    if (SUCCEEDED(hr)) hr = PutText(array, i, 1, values[i].second);
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return error.Raise(hr);
  }
  behaviors->vt = VT_ARRAY | VT_BSTR;
  behaviors->parray = array;
  return S_OK;
}

HRESULT KsWriteDefaultRegisterBehaviors(CKSError& error, const VARIANT& behaviors) {
  const bool empty = behaviors.vt == VT_EMPTY;
  if (!empty && !IsTable(behaviors)) return error.Raise(E_INVALIDARG);
  const std::u16string path = KeyPath();
  HKEY existing = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
    RegCloseKey(existing);
    if (RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()) != ERROR_SUCCESS) {
      return error.Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
    }
  }
  return empty ? S_OK : WriteRows(error, path, behaviors.parray);
}

#include "KeyEnumeration.h"

#include <Base/Errors.h>

namespace {

constexpr DWORD kFirstNameBuffer = 256;
// Past this a name buffer stops growing: the registry refuses names far shorter, so a call that still asks for
// more is answering something else.
constexpr size_t kLargestNameBuffer = 1u << 20;

// ERROR_MORE_DATA does not say how long the name is: the buffer doubles until it fits.
bool GrowName(std::u16string* buffer) {
  if (buffer->size() >= kLargestNameBuffer) return false;
  buffer->resize(buffer->size() * 2);
  return true;
}

}  // namespace

LONG EnumValueAt(HKEY key, DWORD index, std::u16string* name, DWORD* type, std::string* data) {
  std::u16string buffer(kFirstNameBuffer, u'\0');
  std::string bytes;
  for (;;) {
    DWORD cch = static_cast<DWORD>(buffer.size()), cb = static_cast<DWORD>(bytes.size());
    LONG status = RegEnumValueW(key, index, buffer.data(), &cch, nullptr, type,
                                data ? reinterpret_cast<BYTE*>(bytes.data()) : nullptr, data ? &cb : nullptr);
    if (status == ERROR_SUCCESS) {
      name->assign(buffer.data(), cch);
      if (data) *data = bytes.substr(0, cb);
      return status;
    }
    if (status != ERROR_MORE_DATA) return status;
    // Either part may be short: the data buffer takes the size asked for, the name buffer grows in case.
    bool dataShort = data && cb > bytes.size();
    if (dataShort) bytes.resize(cb);
    if (!GrowName(&buffer) && !dataShort) return status;
  }
}

LONG EnumKeyAt(HKEY key, DWORD index, std::u16string* name) {
  std::u16string buffer(kFirstNameBuffer, u'\0');
  for (;;) {
    DWORD cch = static_cast<DWORD>(buffer.size());
    LONG status = RegEnumKeyExW(key, index, buffer.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) name->assign(buffer.data(), cch);
    if (status != ERROR_MORE_DATA || !GrowName(&buffer)) return status;
  }
}

LONG ReadValue(HKEY key, const std::u16string& name, DWORD* type, std::string* data) {
  data->clear();
  for (;;) {
    DWORD cb = static_cast<DWORD>(data->size());
    LONG status = RegQueryValueExW(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data->data()), &cb);
    if (status == ERROR_SUCCESS) data->resize(cb);
    if (status != ERROR_MORE_DATA) return status;
    data->resize(cb);  // the value may grow again before the next call: loop until it fits
  }
}

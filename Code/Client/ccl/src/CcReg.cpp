#include <Ccl/CcReg.h>

#include <Ccl/CcBitArray.h>
#include <Ccl/ProductKey.h>
#include <Ccl/Text.h>

#include <Registry/Registry.h>

#include <algorithm>
#include <cstring>
#include <vector>

CcReg::CcReg(bool forWriting) : access_(forWriting ? KEY_ALL_ACCESS : KEY_READ) {}

CcReg::~CcReg() { Close(); }

bool CcReg::Open(HKEY root, const char16_t* subKey) {
  reserved_ = 0;
  path_ = subKey;
  status_ = RegOpenKeyExW(root, subKey, 0, access_, &key_);
  if (status_ != ERROR_SUCCESS && (access_ & KEY_CREATE_SUB_KEY)) {
    status_ = RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr, &key_, nullptr);
  }
  if (status_ != ERROR_SUCCESS) key_ = nullptr;
  return status_ == ERROR_SUCCESS;
}

bool CcReg::OpenMachineKey(const char16_t* section, const char16_t* productKey, const char16_t* subKey) {
  return Open(HKEY_LOCAL_MACHINE, CcRegKeyPath(productKey, section, subKey));
}

bool CcReg::OpenUserKey(const char16_t* section, const char16_t* productKey, const char16_t* subKey) {
  return Open(HKEY_CURRENT_USER, CcRegKeyPath(productKey, section, subKey));
}

bool CcReg::OpenMachineSettings(const char16_t* component) {
  return Open(HKEY_LOCAL_MACHINE, CcRegKeyPath(nullptr, component, u"Settings"));
}

bool CcReg::OpenUserSettings(const char16_t* component) {
  return Open(HKEY_CURRENT_USER, CcRegKeyPath(nullptr, component, u"Settings"));
}

void CcReg::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

bool CcReg::Query(const char16_t* name, void* data, DWORD bytes) {
  size_ = bytes;
  status_ = key_ ? RegQueryValueExW(key_, name, nullptr, &type_, static_cast<BYTE*>(data), &size_)
                 : ERROR_INVALID_HANDLE;
  return status_ == ERROR_SUCCESS;
}

bool CcReg::ReadDword(const char16_t* name, DWORD* value) {
  DWORD data = 0;
  bool read = Query(name, &data, sizeof(data));
  if (!read && status_ == ERROR_MORE_DATA) {
    // A longer value (a string, binary data) gives its first four bytes.
    std::vector<BYTE> whole(size_);
    read = Query(name, whole.data(), size_) && size_ >= sizeof(data);
    if (read) std::memcpy(&data, whole.data(), sizeof(data));
  }
  if (!read) return false;
  *value = data;
  return true;
}

bool CcReg::ReadBool(const char16_t* name, bool* value) {
  DWORD data = 0;
  if (!ReadDword(name, &data)) return false;
  *value = data != 0;
  return true;
}

bool CcReg::ReadString(const char16_t* name, CString* value, bool expand) {
  std::vector<char16_t> buffer(257, u'\0');
  bool read = Query(name, buffer.data(), 512);
  if (!read && status_ == ERROR_MORE_DATA) {
    buffer.assign(size_ / 2 + 1, u'\0');
    read = Query(name, buffer.data(), size_);
  }
  if (!read) return false;
  buffer.back() = u'\0';
  // The value's units up to its first NUL; a value stored without a terminator ends with its data.
  CString text(buffer.data(), static_cast<int>(std::min<size_t>(size_ / 2, buffer.size() - 1)));
  text = CString(text.GetString());
  *value = expand ? CcExpandEnvStrings(text) : text;
  return true;
}

bool CcReg::ReadRaw(const char16_t* name, char16_t* buffer, DWORD length) {
  return Query(name, buffer, length * 2);
}

bool CcReg::WriteDword(const char16_t* name, DWORD value) {
  type_ = REG_DWORD;
  size_ = sizeof(value);
  status_ = key_ ? RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), size_)
                 : ERROR_INVALID_HANDLE;
  return status_ == ERROR_SUCCESS;
}

bool CcReg::WriteString(const char16_t* name, const char16_t* text) {
  CString value(text);
  type_ = REG_SZ;
  size_ = static_cast<DWORD>((value.GetLength() + 1) * sizeof(char16_t));
  status_ = key_ ? RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()), size_)
                 : ERROR_INVALID_HANDLE;
  return status_ == ERROR_SUCCESS;
}

bool CcReg::ReadFeatures(CcBitArray* features) {
  CString text;
  if (!ReadString(u"Features", &text, false)) return false;
  features->FromHexString(text);
  return true;
}

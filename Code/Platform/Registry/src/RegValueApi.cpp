// Values: query, set, get (typed and expanded), delete.
#include "CallerMemory.h"
#include "KeyTable.h"
#include "KeyView.h"
#include "RegistryName.h"

#include <Base/Boundary.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Registry/RemoteRegistryHooks.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

extern char** environ;

namespace {

// The longest value name the platform accepts, in characters.
constexpr size_t kMaxValueName = 16383;

LONG ResolveView(HKEY hKey, std::shared_ptr<const KeyView>* view) {
  return KeyTable::Instance().Resolve(hKey, view);
}

// An environment variable by name: exact spelling first, then ignoring ASCII case (the platform's names are
// case-insensitive). False when unset.
bool LookupEnvironment(const std::string& name, std::string* value) {
  if (const char* v = std::getenv(name.c_str())) {
    *value = v;
    return true;
  }
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq && static_cast<size_t>(eq - *e) == name.size() && strncasecmp(*e, name.c_str(), name.size()) == 0) {
      *value = eq + 1;
      return true;
    }
  }
  return false;
}

// %NAME% replaced by the variable's value; unknown names and a lone % stay as written.
std::u16string ExpandEnvironment(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find(u'%', i);
    size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(i, open - i));
    std::string value;
    if (close > open + 1 && LookupEnvironment(WideToUtf8(text.substr(open + 1, close - open - 1)), &value)) {
      out += Utf8ToWide(value);
      i = close + 1;
    } else {
      out += u'%';
      i = open + 1;
    }
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::u16string_view AsText(const std::string& bytes) {
  return {reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2};
}

// The string forms come back terminated even when stored without a terminator.
void Terminate(DWORD type, std::string* bytes) {
  if (bytes->size() % 2) bytes->push_back('\0');
  auto endsWithNul = [&](size_t back) {
    return bytes->size() >= 2 * back && bytes->compare(bytes->size() - 2, 2, std::string(2, '\0')) == 0;
  };
  if (!endsWithNul(1)) bytes->append(2, '\0');
  if (type == REG_MULTI_SZ && bytes->size() > 2 && bytes->compare(bytes->size() - 4, 4, std::string(4, '\0')) != 0) {
    bytes->append(2, '\0');
  }
}

// A string written without its terminator gains one only as on the platform: when the character right after
// the data in the caller's memory is a zero (a size counted without the terminator of a terminated string).
// Otherwise the bytes stay as written; odd sizes are not UTF-16 text and stay too. The platform reads that one
// character past the given size, and so does this, where it can be read.
bool NeedsTerminator(DWORD type, const BYTE* data, const std::string& bytes) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return false;
  size_t cb = bytes.size();
  if (cb < 2 || cb % 2) return false;
  bool terminated = bytes[cb - 1] == 0 && bytes[cb - 2] == 0;
  std::string next;
  return !terminated && CopyCallerMemory(data + cb, 2, &next) && next == std::string(2, '\0');
}

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

// Whether a value of this type and size satisfies the RRF_RT_* mask: ERROR_SUCCESS, ERROR_UNSUPPORTED_TYPE, or
// ERROR_DATATYPE_MISMATCH for binary data asked for as a number of another size.
LONG CheckType(DWORD mask, DWORD type, size_t size) {
  if (mask == RRF_RT_ANY) return ERROR_SUCCESS;
  if (!(mask & TypeFlag(type))) return ERROR_UNSUPPORTED_TYPE;
  if (type == REG_BINARY && mask == RRF_RT_DWORD && size != 4) return ERROR_DATATYPE_MISMATCH;
  if (type == REG_BINARY && mask == RRF_RT_QWORD && size != 8) return ERROR_DATATYPE_MISMATCH;
  return ERROR_SUCCESS;
}

LONG ReadTyped(HKEY hkey, LPCWSTR sub, LPCWSTR name, DWORD flags, DWORD* type, std::string* bytes) {
  std::shared_ptr<const KeyView> view;
  if (LONG status = ResolveView(hkey, &view); status != ERROR_SUCCESS) return status;
  if (sub && *sub) {
    std::shared_ptr<KeyView> child;
    if (LONG status = view->Open(sub, KEY_QUERY_VALUE, &child); status != ERROR_SUCCESS) return status;
    view = std::move(child);
  }
  if (LONG status = view->GetValue(RegistryName(name), type, bytes); status != ERROR_SUCCESS) return status;
  if (*type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    std::u16string_view text = AsText(*bytes);
    text = text.substr(0, text.find(u'\0'));
    std::u16string expanded = ExpandEnvironment(text);
    expanded += u'\0';
    bytes->assign(reinterpret_cast<const char*>(expanded.data()), expanded.size() * 2);
    *type = REG_SZ;
  }
  if (LONG status = CheckType(flags & RRF_RT_ANY, *type, bytes->size()); status != ERROR_SUCCESS) {
    // The caller still learns the type and size of what is there.
    if (status == ERROR_UNSUPPORTED_TYPE) return status;
    bytes->clear();
    return status;
  }
  if (*type == REG_SZ || *type == REG_EXPAND_SZ || *type == REG_MULTI_SZ) Terminate(*type, bytes);
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                    LPDWORD lpcbData) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (lpData && !lpcbData) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (const CvRemoteRegistryHooks* remote = CvRemoteRegistryHooksFor(hKey)) {
      return remote->queryValue(hKey, lpValueName, lpType, lpData, lpcbData);
    }
    std::shared_ptr<const KeyView> view;
    if (LONG status = ResolveView(hKey, &view); status != ERROR_SUCCESS) return status;
    return view->QueryValue(RegistryName(lpValueName), lpType, lpData, lpcbData);
  });
}

// Data that cannot be read (a null pointer with a size, or memory without read access) gives ERROR_NOACCESS
// and changes nothing; the bytes are copied once and stored from the copy.
extern "C" LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                                  DWORD cbData) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    std::string bytes;
    if (!CopyCallerMemory(lpData, cbData, &bytes)) return static_cast<LONG>(ERROR_NOACCESS);
    if (RegistryName(lpValueName).size() > kMaxValueName) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (const CvRemoteRegistryHooks* remote = CvRemoteRegistryHooksFor(hKey)) {
      return remote->setValue(hKey, lpValueName, dwType, lpData, cbData);
    }
    std::shared_ptr<const KeyView> view;
    if (LONG status = ResolveView(hKey, &view); status != ERROR_SUCCESS) return status;
    if (NeedsTerminator(dwType, lpData, bytes)) bytes.append(2, '\0');
    return view->SetValue(RegistryName(lpValueName), dwType, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  });
}

extern "C" LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (const CvRemoteRegistryHooks* remote = CvRemoteRegistryHooksFor(hKey)) {
      return remote->deleteValue(hKey, lpValueName);
    }
    std::shared_ptr<const KeyView> view;
    if (LONG status = ResolveView(hKey, &view); status != ERROR_SUCCESS) return status;
    return view->DeleteValue(RegistryName(lpValueName));
  });
}

extern "C" LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                                PVOID pvData, LPDWORD pcbData) {
  DWORD given = pcbData ? *pcbData : 0;
  LONG status = CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if ((pvData && !pcbData) || !(dwFlags & RRF_RT_ANY)) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if ((dwFlags & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND) && (dwFlags & RRF_RT_ANY) != RRF_RT_ANY) {
      return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    }
    DWORD type = REG_NONE;
    std::string bytes;
    LONG s = ReadTyped(hkey, lpSubKey, lpValue, dwFlags, &type, &bytes);
    if (s == ERROR_UNSUPPORTED_TYPE) {
      if (pdwType) *pdwType = type;
      if (pcbData) *pcbData = static_cast<DWORD>(bytes.size());
      return s;
    }
    if (s != ERROR_SUCCESS) return s;
    if (pdwType) *pdwType = type;
    DWORD size = static_cast<DWORD>(bytes.size());
    if (pvData && *pcbData < size) s = ERROR_MORE_DATA;
    else if (pvData && size) std::memcpy(pvData, bytes.data(), size);
    if (pcbData) *pcbData = size;
    return s;
  });
  if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA && status != ERROR_UNSUPPORTED_TYPE && pdwType) {
    *pdwType = REG_NONE;
  }
  if (status != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData && pcbData) std::memset(pvData, 0, given);
  return status;
}

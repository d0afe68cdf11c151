#include "KsDataStoreIni.h"

#include "KsDataStoreRegistry.h"
#include "KsRegistryKey.h"
#include "KsTextFileLines.h"

#include <objsrv/KsomErrors.h>

#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Files/Files.h>
#include <Registry/Registry.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr char16_t kFileName[] = u"DataStore.ini";
constexpr char16_t kNameSection[] = u"DataStore";
constexpr char16_t kReservedPrefix[] = u"..##Reserved##..";
constexpr char16_t kDefaultValue[] = u"<default>";
constexpr size_t kMaxName = 259;
// Names that are sections of their own in the file: a data store of such a name gets the reserved form.
constexpr const char16_t* kReservedNames[] = {u"CompoundItemService", u"Services",     u"DataServer",
                                              u"RegisterBehaviors",   u"StreamService", kNameSection};

bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && _wcsicmp(std::u16string(a).c_str(), std::u16string(b).c_str()) == 0;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool HasLineEnd(std::u16string_view text) {
  return text.find_first_of(u"\r\n") != std::u16string_view::npos || text.find(u'\0') != std::u16string_view::npos;
}

// A value name the file reads back as itself: no "=", no line end, no blank at either end, not taken for a
// comment or a section line, and not the stand-in of the unnamed value.
bool IsCarriedName(std::u16string_view name) {
  if (name.empty()) return true;
  if (HasLineEnd(name) || name.find(u'=') != std::u16string_view::npos) return false;
  if (IsBlank(name.front()) || IsBlank(name.back())) return false;
  if (name.front() == u';' || name.front() == u'[') return false;
  return !SameText(name, kDefaultValue);
}

bool IsValidDataStoreName(std::u16string_view name) {
  if (name.empty() || name == u"*" || name.size() > kMaxName) return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u'[' || c == u']') return false;
  }
  return !IsBlank(name.front()) && !IsBlank(name.back());
}

std::u16string Hex(uint64_t number) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(number));
  return Utf8ToWide(buffer);
}

HRESULT Malformed(CKSError& error, const std::u16string& detail) {
  error.Raise(HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  error.AppendDescription(detail.c_str());
  error.Publish();
  return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

HRESULT SystemError(CKSError& error, DWORD code) {
  return error.Raise(HRESULT_FROM_WIN32(code ? code : ERROR_GEN_FAILURE));
}

// ---- Writing

// The lines of one key's values, in enumeration order; values of other types or sizes are left out.
HRESULT AppendValues(CKSError& error, HKEY key, const std::u16string& keyPath, std::u16string& lines) {
  std::vector<OLECHAR> name(16384);
  std::vector<BYTE> data(4096);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    LSTATUS status = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (status == ERROR_MORE_DATA) {
      data.resize(dataSize + sizeof(OLECHAR));
      nameSize = static_cast<DWORD>(name.size());
      dataSize = static_cast<DWORD>(data.size());
      status = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    }
    if (status == ERROR_NO_MORE_ITEMS) return S_OK;
    if (status != ERROR_SUCCESS) return error.Raise(KSOM_E_CANNOT_READ_KEY, 0, keyPath.c_str());
    const std::u16string valueName(name.data(), nameSize);
    std::u16string text;
    if (type == REG_SZ) {
      size_t units = dataSize / sizeof(OLECHAR);
      const auto* chars = reinterpret_cast<const OLECHAR*>(data.data());
      while (units > 0 && chars[units - 1] == u'\0') --units;
      text = u"S_" + std::u16string(chars, units);
    } else if (type == REG_DWORD && dataSize == 4) {
      DWORD number = 0;
      std::memcpy(&number, data.data(), 4);
      text = u"D_" + Hex(number);
    } else if (type == REG_BINARY && dataSize == 8) {
      uint64_t number = 0;
      for (int i = 7; i >= 0; --i) number = (number << 8) | data[i];
      text = u"B_" + Hex(number);
    } else {
      continue;
    }
    if (!IsCarriedName(valueName) || HasLineEnd(text)) {
      return Malformed(error, u"The value '" + valueName + u"' of registry key '" + keyPath +
                                  u"' cannot be carried by the backup file.");
    }
    lines += (valueName.empty() ? std::u16string(kDefaultValue) : valueName) + u"=" + text + u"\r\n";
  }
}

std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  std::vector<OLECHAR> name(512);
  for (DWORD index = 0;; ++index) {
    DWORD size = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name.data(), size);
  }
  return names;
}


// ---- Reading

std::u16string Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

bool ParseHex(std::u16string_view digits, size_t maxDigits, uint64_t* number) {
  if (digits.empty() || digits.size() > maxDigits) return false;
  uint64_t value = 0;
  for (char16_t c : digits) {
    int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
              : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  *number = value;
  return true;
}

struct Section {
  size_t line;
  std::u16string name;
  std::vector<std::pair<KsTextLine, std::u16string>> entries;  // (key line, key); the line's text is the value
};

std::u16string At(const std::u16string& path, size_t line) {
  return u"'" + path + u"', line " + Utf8ToWide(std::to_string(line));
}

HRESULT SplitSections(CKSError& error, const std::u16string& path, const std::vector<KsTextLine>& lines,
                      std::vector<Section>* sections) {
  for (const KsTextLine& line : lines) {
    const std::u16string text = Trimmed(line.text);
    if (text.empty() || text.front() == u';') continue;
    if (text.front() == u'[') {
      if (text.back() != u']' || text.size() < 3) return Malformed(error, u"Bad section line in " + At(path, line.number) + u".");
      const std::u16string name = text.substr(1, text.size() - 2);
      for (const Section& seen : *sections) {
        if (SameText(seen.name, name)) return Malformed(error, u"Section repeated in " + At(path, line.number) + u".");
      }
      sections->push_back({line.number, name, {}});
      continue;
    }
    const size_t equals = text.find(u'=');
    if (equals == std::u16string::npos || sections->empty()) {
      return Malformed(error, u"Line outside the file's layout in " + At(path, line.number) + u".");
    }
    std::u16string key = Trimmed(std::u16string_view(text).substr(0, equals));
    std::u16string_view value = std::u16string_view(line.text).substr(line.text.find(u'=') + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    for (const auto& entry : sections->back().entries) {
      if (SameText(entry.second, key)) return Malformed(error, u"Key repeated in " + At(path, line.number) + u".");
    }
    sections->back().entries.push_back({KsTextLine{line.number, std::u16string(value)}, key});
  }
  return S_OK;
}

std::u16string Unquoted(std::u16string text) {
  text = Trimmed(text);
  if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

HRESULT ParseValues(CKSError& error, const std::u16string& path, const Section& section, KsIniKey* key) {
  for (const auto& [line, name] : section.entries) {
    const std::u16string& text = line.text;
    KsIniValue value;
    value.name = SameText(name, kDefaultValue) ? std::u16string() : name;
    const std::u16string_view rest = text.size() >= 2 ? std::u16string_view(text).substr(2) : std::u16string_view();
    const std::u16string_view prefix = std::u16string_view(text).substr(0, 2);
    if (prefix == u"S_") {
      value.type = REG_SZ;
      value.text = std::u16string(rest);
    } else if (prefix == u"D_") {
      value.type = REG_DWORD;
      if (!ParseHex(Trimmed(rest), 8, &value.number)) return Malformed(error, u"Bad number in " + At(path, line.number) + u".");
    } else if (prefix == u"B_") {
      value.type = REG_BINARY;
      if (!ParseHex(Trimmed(rest), 16, &value.number)) return Malformed(error, u"Bad number in " + At(path, line.number) + u".");
    } else {
      continue;  // a value of a kind the file does not carry
    }
    key->values.push_back(std::move(value));
  }
  return S_OK;
}

// ---- Applying

bool WriteValue(HKEY key, const KsIniValue& value) {
  const OLECHAR* name = value.name.empty() ? nullptr : value.name.c_str();
  if (value.type == REG_SZ) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>((value.text.size() + 1) * sizeof(OLECHAR))) == ERROR_SUCCESS;
  }
  if (value.type == REG_DWORD) {
    const DWORD number = static_cast<DWORD>(value.number);
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4) == ERROR_SUCCESS;
  }
  BYTE bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<BYTE>(value.number >> (8 * i));
  return RegSetValueExW(key, name, 0, REG_BINARY, bytes, 8) == ERROR_SUCCESS;
}

HRESULT WriteKeys(CKSError& error, HKEY root, const std::u16string& rootPath, const KsDataStoreIniContent& content) {
  for (const KsIniKey& key : content.keys) {
    const std::u16string path = key.subkey.empty() ? rootPath : rootPath + u"\\" + key.subkey;
    KsRegistryKey below;
    if (!key.subkey.empty() && !below.CreateBelow(root, key.subkey, KEY_ALL_ACCESS)) {
      return error.Raise(KSOM_E_CANNOT_WRITE_KEY, 0, rootPath.c_str());
    }
    const HKEY target = key.subkey.empty() ? root : below.Get();
    for (const KsIniValue& value : key.values) {
      if (!WriteValue(target, value)) return error.Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
    }
  }
  return S_OK;
}

}  // namespace

std::u16string KsDataStoreIniPath(const std::u16string& folder) {
  std::u16string path = folder;
  if (path.empty() || (path.back() != u'\\' && path.back() != u'/')) path += u'\\';
  return path + kFileName;
}

std::u16string KsDataStoreOwnSection(const std::u16string& name) {
  for (const char16_t* reserved : kReservedNames) {
    if (SameText(name, reserved)) return kReservedPrefix + name;
  }
  return name;
}

HRESULT KsWriteDataStoreIni(CKSError& error, const std::u16string& name, const std::u16string& folder) {
  const std::u16string keyPath = KsDataStoreKeyPath(name);
  KsRegistryKey key;
  if (!key.Open(keyPath, KEY_READ)) return error.Raise(KSOM_E_CANNOT_READ_KEY, 0, keyPath.c_str());
  const std::vector<std::u16string> subkeys = SubkeyNames(key.Get());
  std::u16string own = KsDataStoreOwnSection(name);
  for (const std::u16string& subkey : subkeys) {
    if (SameText(subkey, own)) own = kReservedPrefix + name;
  }
  std::u16string text = std::u16string(u"[") + kNameSection + u"]\r\nName=\"" + name + u"\"\r\n";
  text += u"[" + own + u"]\r\n";
  HRESULT hr = AppendValues(error, key.Get(), keyPath, text);
  for (size_t i = 0; SUCCEEDED(hr) && i < subkeys.size(); ++i) {
    const std::u16string subPath = keyPath + u"\\" + subkeys[i];
    KsRegistryKey sub;
    if (!sub.Open(subPath, KEY_READ)) return error.Raise(KSOM_E_CANNOT_READ_KEY, 0, subPath.c_str());
    if (HasLineEnd(subkeys[i]) || subkeys[i].find_first_of(u"[]") != std::u16string::npos) {
      return Malformed(error, u"The registry key '" + subPath + u"' cannot be carried by the backup file.");
    }
    text += u"[" + subkeys[i] + u"]\r\n";
    hr = AppendValues(error, sub.Get(), subPath, text);
  }
  if (FAILED(hr)) return hr;
  return KsWriteWholeFile(error, KsDataStoreIniPath(folder), WideToUtf8(text));
}

HRESULT KsReadDataStoreIni(CKSError& error, const std::u16string& folder, KsDataStoreIniContent* content) {
  const std::u16string path = KsDataStoreIniPath(folder);
  std::vector<KsTextLine> lines;
  HRESULT hr = KsReadTextLines(error, path, &lines);
  std::vector<Section> sections;
  if (SUCCEEDED(hr)) hr = SplitSections(error, path, lines, &sections);
  if (FAILED(hr)) return hr;
  const Section* nameSection = nullptr;
  for (const Section& section : sections) {
    if (SameText(section.name, kNameSection)) nameSection = &section;
  }
  std::u16string name;
  if (nameSection) {
    for (const auto& [line, key] : nameSection->entries) {
      if (SameText(key, u"Name")) name = Unquoted(line.text);
    }
  }
  if (name.empty() || name == u"*") return error.Raise(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  if (!IsValidDataStoreName(name)) return Malformed(error, u"The data store name of '" + path + u"' is not valid.");
  content->name = name;
  content->keys.clear();
  bool ownSeen = false;
  for (const Section& section : sections) {
    if (&section == nameSection) continue;
    KsIniKey key;
    const bool reserved = section.name.size() > 16 && section.name.compare(0, 16, kReservedPrefix) == 0;
    if (!ownSeen && (SameText(section.name, name) || (reserved && SameText(section.name.substr(16), name)))) {
      ownSeen = true;
    } else if (reserved || section.name.find_first_of(u"\\/") != std::u16string::npos) {
      // Only direct subkeys of the data store key are carried: a section may not reach elsewhere.
      return Malformed(error, u"The section [" + section.name + u"] of " + At(path, section.line) + u" names no subkey of the data store.");
    } else {
      key.subkey = section.name;
    }
    hr = ParseValues(error, path, section, &key);
    if (FAILED(hr)) return hr;
    if (key.subkey.empty()) {
      content->keys.insert(content->keys.begin(), std::move(key));
    } else {
      content->keys.push_back(std::move(key));
    }
  }
  return S_OK;
}

HRESULT KsApplyDataStoreIni(CKSError& error, const KsDataStoreIniContent& content, bool* created) {
  *created = false;
  const std::u16string path = KsDataStoreKeyPath(content.name);
  KsRegistryKey root;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, root.Out(),
                      &disposition) != ERROR_SUCCESS) {
    return error.Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  }
  if (disposition == REG_OPENED_EXISTING_KEY) return S_OK;
  *created = true;
  const HRESULT hr = WriteKeys(error, root.Get(), path, content);
  if (FAILED(hr)) {
    KsDeleteRegistryTree(path);
    *created = false;
  }
  return hr;
}

HRESULT KsWriteWholeFile(CKSError& error, const std::u16string& path, const std::string& bytes) {
  const std::u16string temporary = path + u".new";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SystemError(error, GetLastError());
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size() && FlushFileBuffers(file);
  const DWORD code = GetLastError();
  CloseHandle(file);
  if (!wrote || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD failure = wrote ? GetLastError() : code;
    DeleteFileW(temporary.c_str());
    return SystemError(error, failure);
  }
  return S_OK;
}

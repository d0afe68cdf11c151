#include "EnvironmentTemplateFile.h"

#include <Base/Errors.h>
#include <Files/Files.h>
#include <Files/Profile.h>

#include <algorithm>

namespace {

constexpr char16_t kHeader[] = u"Environment template";
constexpr char16_t kVersionKey[] = u"Version";
constexpr UINT kVersion = 1;

struct PartName {
  EnvironmentTemplateFile::Part part;
  const char16_t* section;
};
constexpr PartName kParts[] = {
    {EnvironmentTemplateFile::Part::VaultSettings, u"Vault settings"},
    {EnvironmentTemplateFile::Part::WorkAreas, u"Work areas"},
    {EnvironmentTemplateFile::Part::FileAccess, u"File access"},
};

// The keys of one section, in file order (the profile functions' double-zero list).
std::vector<std::u16string> Keys(const char16_t* section, const std::u16string& file) {
  std::u16string buffer(32 * 1024, u'\0');
  const DWORD length = GetPrivateProfileStringW(section, nullptr, u"", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), file.c_str());
  std::vector<std::u16string> keys;
  for (size_t at = 0; at < length;) {
    std::u16string key(buffer.c_str() + at);
    if (key.empty()) break;
    at += key.size() + 1;
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

HRESULT EnvironmentTemplateFile::Read(const std::u16string& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  if (GetPrivateProfileIntW(kHeader, kVersionKey, 0, file.c_str()) != kVersion) {
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }
  std::vector<Setting> read;
  for (const PartName& p : kParts) {
    for (const std::u16string& key : Keys(p.section, file)) {
      read.push_back({p.part, key, GetPrivateProfileIntW(p.section, key.c_str(), 0, file.c_str()) != 0});
    }
  }
  settings_ = std::move(read);
  return S_OK;
}

HRESULT EnvironmentTemplateFile::Write(const std::u16string& file) const {
  DeleteFileW(file.c_str());
  auto write = [&](const char16_t* section, const char16_t* key, const char16_t* value) {
    return WritePrivateProfileStringW(section, key, value, file.c_str()) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  };
  HRESULT hr = write(kHeader, kVersionKey, u"1");
  for (const PartName& p : kParts) {
    for (const Setting& s : settings_) {
      if (SUCCEEDED(hr) && s.part == p.part) hr = write(p.section, s.name.c_str(), s.on ? u"1" : u"0");
    }
  }
  return hr;
}

bool EnvironmentTemplateFile::Has(Part part) const {
  return std::any_of(settings_.begin(), settings_.end(), [&](const Setting& s) { return s.part == part; });
}

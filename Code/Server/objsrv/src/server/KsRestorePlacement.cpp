#include "KsRestorePlacement.h"

#include "KsDataStoreRegistry.h"
#include "KsRecoveryLogFolder.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>

#include <algorithm>
#include <initializer_list>
#include <filesystem>
#include <string>

namespace {

bool SameText(const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

bool IsOneOf(const std::u16string& name, std::initializer_list<const char16_t*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char16_t* n) { return SameText(name, n); });
}

// The values that name a file or folder of the data store, by the subkey that holds them.
bool IsFileValue(const KsIniKey& key, const KsIniValue& value) {
  if (value.type != REG_SZ || value.text.empty()) return false;
  if (SameText(key.subkey, u"StreamService")) {
    return IsOneOf(value.name, {u"RootPath", u"FTIRootPath"}) && value.text != u"*";
  }
  return SameText(key.subkey, u"CompoundItemService") &&
         IsOneOf(value.name, {u"Databasename", u"TraceName", u"DataPath", u"LocalDataPath", u"IndexPath", u"LogPath",
                              u"BackupLocation"});
}

std::u16string FileNameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The value's text in the data store's new place, written as a data store created there writes it; false when the
// value is to go (its default serves).
bool Relocated(const KsIniKey& key, KsIniValue* value, const std::u16string& place) {
  const std::u16string data = place + u"/data";
  if (SameText(key.subkey, u"StreamService")) {
    value->text = SameText(value->name, u"RootPath") ? place + u"/streams" : u"*";
  } else if (IsOneOf(value->name, {u"Databasename", u"TraceName"})) {
    value->text = KsStoredFilePath(data, FileNameOf(value->text));
  } else if (SameText(value->name, u"BackupLocation")) {
    return false;
  } else {
    value->text = data;
  }
  return true;
}

void Relocate(KsDataStoreIniContent* content, const std::u16string& place) {
  for (KsIniKey& key : content->keys) {
    std::vector<KsIniValue> kept;
    for (KsIniValue& value : key.values) {
      if (!IsFileValue(key, value) || Relocated(key, &value, place)) kept.push_back(std::move(value));
    }
    key.values = std::move(kept);
  }
}

// The data store key's own folder for recovery work, in place of the one the backup names (or added).
void NameRecoveryFolder(KsDataStoreIniContent* content, const std::u16string& folder) {
  auto own = std::find_if(content->keys.begin(), content->keys.end(),
                          [](const KsIniKey& key) { return key.subkey.empty(); });
  if (own == content->keys.end()) own = content->keys.insert(content->keys.begin(), KsIniKey{});
  const auto named = [](const KsIniValue& value) { return SameText(value.name, kKsRecoveryLogFolderValue); };
  own->values.erase(std::remove_if(own->values.begin(), own->values.end(), named), own->values.end());
  own->values.push_back(KsIniValue{kKsRecoveryLogFolderValue, REG_SZ, folder, 0});
}

// The new place's database file when one is there already ("" when none).
std::u16string PresentDatabase(const KsDataStoreIniContent& content) {
  for (const KsIniKey& key : content.keys) {
    for (const KsIniValue& value : key.values) {
      std::string path;
      std::error_code ec;
      if (IsFileValue(key, value) && SameText(value.name, u"Databasename") &&
          CvResolvePath(value.text.c_str(), &path) == ERROR_SUCCESS && std::filesystem::exists(path, ec)) {
        return value.text;
      }
    }
  }
  return {};
}

}  // namespace

HRESULT KsPlaceRestoredDataStore(CKSError& error, KsDataStoreIniContent* content, std::u16string* recoveryFolder) {
  std::string stateRoot;
  if (CvStateRoot(&stateRoot) != ERROR_SUCCESS) return error.Raise(E_UNEXPECTED);
  while (stateRoot.size() > 1 && stateRoot.back() == '/') stateRoot.pop_back();
  BStr configured;
  KsReadInstalledValue(u"DefaultDataPath", &configured);
  const std::u16string chosen = configured.Get() ? std::u16string(configured.View()) : std::u16string();
  if (content->name == u"." || content->name == u"..") return error.Raise(E_INVALIDARG);
  const std::u16string base = chosen.empty() ? Utf8ToWide(stateRoot) + u"/datastores" : chosen;
  const std::u16string place = base + u"/" + content->name;
  Relocate(content, place);
  *recoveryFolder = KsRecoveryLogFolderIn(place);
  NameRecoveryFolder(content, *recoveryFolder);
  const std::u16string present = PresentDatabase(*content);
  if (present.empty()) return S_OK;
  const HRESULT hr = error.Raise(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  error.AppendDescription(
      (u"The database file '" + present + u"' that the restored data store would use exists already.").c_str());
  error.Publish();
  return hr;
}

#include "ResourceDirectory.h"

#include <Base/Errors.h>
#include <Base/Locale.h>
#include <Modules/Modules.h>
#include <Resources/Resources.h>

#include <cstring>

namespace {

constexpr DWORD kMagic = 0x53525643;  // "CVRS"
constexpr DWORD kNameFlag = 0x80000000;

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

void AddUnique(std::vector<WORD>& list, WORD language) {
  for (WORD l : list) {
    if (l == language) return;
  }
  list.push_back(language);
}

}  // namespace

ResourceDirectory::Key ResourceDirectory::Key::From(LPCWSTR name) {
  Key key;
  if (IS_INTRESOURCE(name)) {
    key.id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(name));
    return key;
  }
  if (name[0] == u'#' && name[1] != u'\0') {
    DWORD id = 0;
    const char16_t* p = name + 1;
    while (*p >= u'0' && *p <= u'9' && id < 0x10000) id = id * 10 + static_cast<DWORD>(*p++ - u'0');
    if (*p == u'\0' && id < 0x10000) {
      key.id = id;
      return key;
    }
  }
  for (const char16_t* p = name; *p; ++p) key.text.push_back(Upper(*p));
  return key;
}

ResourceDirectory ResourceDirectory::Of(HMODULE module) {
  const BYTE* data = nullptr;
  SIZE_T size = 0;
  if (!CvGetModuleResources(module, &data, &size)) return {};
  return ResourceDirectory(data, size);
}

ResourceDirectory::ResourceDirectory(const BYTE* data, SIZE_T size) {
  DWORD header[4];
  if (!data || size < sizeof header) return;
  memcpy(header, data, sizeof header);
  if (header[0] != kMagic || header[1] != 1 || header[2] > (size - sizeof header) / sizeof(Entry)) return;
  if (reinterpret_cast<ULONG_PTR>(data) % alignof(Entry) != 0) return;
  data_ = data;
  size_ = size;
  entries_ = reinterpret_cast<const Entry*>(data + sizeof header);
  count_ = header[2];
}

bool ResourceDirectory::Matches(DWORD stored, const Key& key) const {
  if (!(stored & kNameFlag)) return key.text.empty() && stored == key.id;
  if (key.text.empty()) return false;
  SIZE_T offset = stored & ~kNameFlag;
  SIZE_T chars = key.text.size() + 1;
  if (offset > size_ || chars * 2 > size_ - offset) return false;
  return memcmp(data_ + offset, key.text.c_str(), chars * 2) == 0;
}

const ResourceDirectory::Entry* ResourceDirectory::Find(const Key& type, const Key& name, WORD language) const {
  bool typeSeen = false, nameSeen = false;
  for (DWORD i = 0; i < count_; ++i) {
    const Entry& e = entries_[i];
    if (!Matches(e.type, type)) continue;
    typeSeen = true;
    if (!Matches(e.name, name)) continue;
    nameSeen = true;
    if (e.language == language) return &e;
  }
  SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                         : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_LANG_NOT_FOUND);
  return nullptr;
}

std::vector<WORD> ResourceDirectory::Languages(const Key& type, const Key& name) const {
  std::vector<WORD> out;
  for (DWORD i = 0; i < count_; ++i) {
    if (Matches(entries_[i].type, type) && Matches(entries_[i].name, name)) out.push_back(entries_[i].language);
  }
  return out;
}

std::vector<WORD> ResourceDirectory::DefaultLanguages() {
  std::vector<WORD> order;
  LANGID thread = GetThreadUILanguage();
  AddUnique(order, thread);
  AddUnique(order, MAKELANGID(PRIMARYLANGID(thread), SUBLANG_NEUTRAL));
  AddUnique(order, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  AddUnique(order, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  return order;
}

const ResourceDirectory::Entry* ResourceDirectory::FindDefault(const Key& type, const Key& name) const {
  std::vector<WORD> present = Languages(type, name);
  if (present.empty()) return Find(type, name, 0);  // sets the type or name error
  for (WORD language : DefaultLanguages()) {
    for (WORD p : present) {
      if (p == language) return Find(type, name, language);
    }
  }
  return Find(type, name, present.front());
}

bool ResourceDirectory::Owns(const void* entry) const {
  auto address = reinterpret_cast<ULONG_PTR>(entry);
  auto first = reinterpret_cast<ULONG_PTR>(entries_);
  return entries_ && address >= first && address < first + count_ * sizeof(Entry) &&
         (address - first) % sizeof(Entry) == 0;
}

const BYTE* ResourceDirectory::Data(const Entry* entry) const {
  if (!Owns(entry) || entry->offset > size_ || entry->size > size_ - entry->offset) return nullptr;
  return data_ + entry->offset;
}

// A view of a module's resource directory (layout in Code/Tools/rc.py). Every offset and size read from
// the block is checked, so a damaged or hostile block yields "not found", never a read outside it.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class ResourceDirectory {
 public:
  struct Entry {  // as stored in the block
    DWORD type;
    DWORD name;
    WORD language;
    WORD reserved;
    DWORD offset;
    DWORD size;
    DWORD reserved2;
  };
  // A type or name to look for: an id (text empty) or an upper-case text.
  struct Key {
    DWORD id = 0;
    std::u16string text;
    static Key From(LPCWSTR name);  // MAKEINTRESOURCEW id, "#123", or a text
  };

  // The directory of a loaded module (null: the program); empty when it has none or the handle is bad
  // (the last error then tells which).
  static ResourceDirectory Of(HMODULE module);
  ResourceDirectory() = default;
  ResourceDirectory(const BYTE* data, SIZE_T size);

  bool empty() const { return count_ == 0; }
  // The entry for (type, name) in the given language, or null with the last error set to
  // ERROR_RESOURCE_TYPE_NOT_FOUND / NAME / LANG_NOT_FOUND.
  const Entry* Find(const Key& type, const Key& name, WORD language) const;
  // The same with the module's language choice (thread UI language, neutral, English (US), any).
  const Entry* FindDefault(const Key& type, const Key& name) const;
  // Languages present for (type, name), in directory order.
  std::vector<WORD> Languages(const Key& type, const Key& name) const;
  // The entry's bytes, or null when the entry does not belong to this directory or its range is bad.
  const BYTE* Data(const Entry* entry) const;
  bool Owns(const void* entry) const;
  static std::vector<WORD> DefaultLanguages();

 private:
  bool Matches(DWORD stored, const Key& key) const;

  const BYTE* data_ = nullptr;
  SIZE_T size_ = 0;
  const Entry* entries_ = nullptr;
  DWORD count_ = 0;
};

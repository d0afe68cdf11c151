// The resource functions with the platform's names. No exception leaves them.
#include "ResourceDirectory.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Locale.h>
#include <Resources/Resources.h>

#include <algorithm>
#include <cstring>

namespace {

thread_local LANGID threadUILanguage = 0;  // 0: the user's default

using Entry = ResourceDirectory::Entry;
using Key = ResourceDirectory::Key;

// The text of string `index` inside a string-table block (16 counted strings); false when the block is
// too short for it.
bool StringInBlock(const BYTE* data, DWORD size, UINT index, const WCHAR** text, DWORD* length) {
  DWORD offset = 0;
  for (UINT i = 0;; ++i) {
    WORD count = 0;
    if (offset + 2 > size) return false;
    memcpy(&count, data + offset, 2);
    offset += 2;
    if (static_cast<DWORD>(count) * 2 > size - offset) return false;
    if (i == index) {
      *text = reinterpret_cast<const WCHAR*>(data + offset);
      *length = count;
      return true;
    }
    offset += count * 2u;
  }
}

const Entry* FindIn(const ResourceDirectory& directory, LPCWSTR type, LPCWSTR name, WORD language, bool exact) {
  if (directory.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  Key t = Key::From(type), n = Key::From(name);
  return exact ? directory.Find(t, n, language) : directory.FindDefault(t, n);
}

}  // namespace

extern "C" {

LANGID GetThreadUILanguage() { return threadUILanguage ? threadUILanguage : GetUserDefaultUILanguage(); }

LANGID SetThreadUILanguage(LANGID language) {
  threadUILanguage = language;
  return GetThreadUILanguage();
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int count) {
  return CvLastErrorBoundary<int>(0, ERROR_INVALID_FUNCTION, [&]() -> int {
    if (!buffer || count < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    ResourceDirectory directory = ResourceDirectory::Of(module);
    const Entry* entry = FindIn(directory, RT_STRING, MAKEINTRESOURCEW(static_cast<WORD>((id >> 4) + 1)), 0, false);
    const BYTE* data = entry ? directory.Data(entry) : nullptr;
    const WCHAR* text = nullptr;
    DWORD length = 0;
    if (!data || !StringInBlock(data, entry->size, id & 15, &text, &length) || length == 0) {
      if (data) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      if (count > 0) buffer[0] = u'\0';
      return 0;
    }
    if (count == 0) {
      *reinterpret_cast<const WCHAR**>(buffer) = text;
      return static_cast<int>(length);
    }
    DWORD copied = std::min<DWORD>(length, static_cast<DWORD>(count - 1));
    memcpy(buffer, text, copied * sizeof(WCHAR));
    buffer[copied] = u'\0';
    return static_cast<int>(copied);
  });
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CvLastErrorBoundary<HRSRC>(nullptr, ERROR_INVALID_FUNCTION, [&]() -> HRSRC {
    return reinterpret_cast<HRSRC>(const_cast<Entry*>(FindIn(ResourceDirectory::Of(module), type, name, 0, false)));
  });
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CvLastErrorBoundary<HRSRC>(nullptr, ERROR_INVALID_FUNCTION, [&]() -> HRSRC {
    ResourceDirectory directory = ResourceDirectory::Of(module);
    return reinterpret_cast<HRSRC>(const_cast<Entry*>(FindIn(directory, type, name, language, language != 0)));
  });
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  ResourceDirectory directory = ResourceDirectory::Of(module);
  const BYTE* data = directory.Data(reinterpret_cast<const Entry*>(resource));
  if (!data) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return const_cast<BYTE*>(data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  ResourceDirectory directory = ResourceDirectory::Of(module);
  const auto* entry = reinterpret_cast<const Entry*>(resource);
  if (!directory.Data(entry)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return entry->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"

// FormatMessageW: finds the message text (string, module table, system table), expands it, and hands it
// out in the caller's buffer or in LocalAlloc memory.
#include "MessageFormatter.h"
#include "MessageTable.h"
#include "ResourceDirectory.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/Locale.h>
#include <Modules/Modules.h>
#include <Resources/FormatMessage.h>
#include <Resources/Resources.h>

#include <algorithm>
#include <cstring>

namespace {

using Key = ResourceDirectory::Key;

// Languages tried for language 0, in order.
std::vector<WORD> LanguagesForZero() {
  std::vector<WORD> order{MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), GetThreadUILanguage(),
                          GetUserDefaultUILanguage(), GetSystemDefaultLangID(),
                          MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};
  return order;
}

// The message id's text in module's message table (id 1). Sets ERROR_RESOURCE_TYPE_NOT_FOUND (no table),
// ERROR_RESOURCE_LANG_NOT_FOUND (explicit language absent) or ERROR_MR_MID_NOT_FOUND.
bool FindInModule(HMODULE module, DWORD id, DWORD language, std::u16string& text) {
  ResourceDirectory directory = ResourceDirectory::Of(module);
  if (directory.empty()) {
    if (GetLastError() != ERROR_INVALID_HANDLE) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  Key type = Key::From(RT_MESSAGETABLE), name = Key::From(MAKEINTRESOURCEW(1));
  std::vector<WORD> present = directory.Languages(type, name);
  if (present.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  std::vector<WORD> tries = language ? std::vector<WORD>{static_cast<WORD>(language)} : LanguagesForZero();
  bool anyTable = false;
  for (WORD l : tries) {
    const ResourceDirectory::Entry* entry = directory.Find(type, name, l);
    const BYTE* data = entry ? directory.Data(entry) : nullptr;
    if (!data) continue;
    anyTable = true;
    if (MessageTable(data, entry->size).Find(id, text)) return true;
  }
  SetLastError(anyTable || !language ? ERROR_MR_MID_NOT_FOUND : ERROR_RESOURCE_LANG_NOT_FOUND);
  return false;
}

bool FindText(DWORD flags, LPCVOID source, DWORD id, DWORD language, std::u16string& text) {
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    text = static_cast<LPCWSTR>(source);
    return true;
  }
  if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
    if (FindInModule(static_cast<HMODULE>(const_cast<void*>(source)), id, language, text)) return true;
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) return false;
  }
  if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    HMODULE system = GetModuleHandleW(u"kernel32.dll");
    if (FindInModule(system, id, language, text)) return true;
    // An HRESULT of facility Win32 has the text of its Win32 code.
    bool win32 = (id & 0xFFFF0000u) == 0x80070000u;
    return win32 && GetLastError() == ERROR_MR_MID_NOT_FOUND && FindInModule(system, id & 0xFFFF, language, text);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// The arguments as pointer-sized values: the array itself, or as many as the text reads from the va_list
// (every variadic argument takes one pointer-sized slot on this platform).
std::vector<DWORD_PTR> Arguments(DWORD flags, va_list* args, const std::u16string& text) {
  size_t needed = MessageFormatter::ArgumentsNeeded(text);
  std::vector<DWORD_PTR> values;
  if (!args) return values;
  if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
    const auto* array = reinterpret_cast<const DWORD_PTR*>(args);
    values.assign(array, array + needed);
    return values;
  }
  for (size_t i = 0; i < needed; ++i) values.push_back(va_arg(*args, DWORD_PTR));
  return values;
}

DWORD Deliver(DWORD flags, const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    SIZE_T units = std::max<SIZE_T>(text.size() + 1, size);
    auto* memory = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    if (!memory) return 0;
    memcpy(memory, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(buffer) = memory;
    return static_cast<DWORD>(text.size());
  }
  if (text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(text.size());
}

}  // namespace

extern "C" DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPWSTR buffer, DWORD size,
                                va_list* args) {
  return CvLastErrorBoundary<DWORD>(0, ERROR_INVALID_FUNCTION, [&]() -> DWORD {
    if (!buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) *reinterpret_cast<LPWSTR*>(buffer) = nullptr;
    std::u16string text;
    if (!FindText(flags, source, id, language, text)) return 0;
    bool ignoreInserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
    std::vector<DWORD_PTR> values = ignoreInserts ? std::vector<DWORD_PTR>() : Arguments(flags, args, text);
    std::u16string out;
    if (!MessageFormatter::Expand(text, values, flags & FORMAT_MESSAGE_MAX_WIDTH_MASK, ignoreInserts, out)) {
      return 0;
    }
    return Deliver(flags, out, buffer, size);
  });
}

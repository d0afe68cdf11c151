#include "SnapinStrings.h"

#include "MgmtsnapResIds.h"

#include <Ksl/ProductText.h>

#include <Base/LocalMemory.h>
#include <Com/ComBase.h>
#include <Modules/Modules.h>
#include <Resources/FormatMessage.h>
#include <Resources/Resources.h>

#include <cstring>
#include <vector>

HMODULE SnapinModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&SnapinModule), &module);
  return module;
}

CString SnapinModulePath() {
  char16_t path[1024] = {};
  const DWORD length = GetModuleFileNameW(SnapinModule(), path, 1024);
  return CString(path, static_cast<int>(length));
}

CString LoadSnapinString(UINT id) {
  const char16_t* text = nullptr;
  const int length = LoadStringW(SnapinModule(), id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? CString(text, length) : CString();
}

CString SnapinTitle() { return KSL::ExpandProductName(LoadSnapinString(kIdsSnapinTitle)); }

CString FormatSnapinString(UINT id, std::initializer_list<const char16_t*> texts) {
  const CString pattern = LoadSnapinString(id);
  std::vector<DWORD_PTR> inserts;
  for (const char16_t* text : texts) inserts.push_back(reinterpret_cast<DWORD_PTR>(text ? text : u""));
  LPWSTR text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     pattern.GetString(), 0, 0, reinterpret_cast<LPWSTR>(&text), 0,
                     reinterpret_cast<va_list*>(inserts.data()));
  CString result = length ? CString(text, static_cast<int>(length)) : CString();
  LocalFree(text);
  return result;
}

DialogTemplate LoadSnapinDialog(WORD id) {
  return DialogTemplate::Load(SnapinModule(), id).value_or(DialogTemplate());
}

LPOLESTR TaskMemoryText(const CString& text) {
  const size_t bytes = (static_cast<size_t>(text.GetLength()) + 1) * sizeof(OLECHAR);
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (out) std::memcpy(out, text.GetString(), bytes);
  return out;
}

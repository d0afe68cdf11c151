#include "KsErrorTableCore.h"

#include <Com/OleAuto.h>
#include <Modules/Modules.h>
#include <Resources/Resources.h>

#include <new>

namespace {

bool Contains(const int32_t* codes, uint32_t count, HRESULT hr) {
  for (uint32_t i = 0; i < count; ++i) {
    if (codes[i] == hr) return true;
  }
  return false;
}

// Without a module only the fallback is asked: a null module would stand for the program's own resources.
BSTR LoadOrFallback(HMODULE module, int32_t id, KsFallbackText fallback) {
  if (module) {
    if (BSTR text = KsLoadStringBstr(module, static_cast<UINT>(id))) return text;
  }
  const OLECHAR* builtIn = fallback ? fallback(id) : nullptr;
  return builtIn ? SysAllocString(builtIn) : nullptr;
}

}  // namespace

HRESULT KsLoadErrorTableTexts(KsErrorTable* table, HMODULE resourceModule, KsFallbackText fallback) {
  if (!table) return E_INVALIDARG;
  KsFreeErrorTableTexts(table);
  table->resourceModule = resourceModule;
  table->helpFile = LoadOrFallback(resourceModule, table->helpFileStringId, fallback);
  table->source = LoadOrFallback(resourceModule, table->sourceStringId, fallback);
  table->messageTexts = new (std::nothrow) BSTR[table->messageRowCount]();
  if (!table->messageTexts) return E_OUTOFMEMORY;
  for (uint32_t i = 0; i < table->messageRowCount; ++i) {
    table->messageTexts[i] = LoadOrFallback(resourceModule, table->messageRows[i].stringId, fallback);
  }
  return S_OK;
}

void KsFreeErrorTableTexts(KsErrorTable* table) {
  if (!table) return;
  SysFreeString(table->helpFile);
  SysFreeString(table->source);
  table->helpFile = nullptr;
  table->source = nullptr;
  if (table->messageTexts) {
    for (uint32_t i = 0; i < table->messageRowCount; ++i) SysFreeString(table->messageTexts[i]);
    delete[] table->messageTexts;
    table->messageTexts = nullptr;
  }
}

const KsErrorRow* KsFindMessageRow(const KsErrorTable* table, HRESULT hr, uint32_t* index) {
  if (!table || !table->messageRows) return nullptr;
  for (uint32_t i = 0; i < table->messageRowCount; ++i) {
    if (table->messageRows[i].hr == hr) {
      if (index) *index = i;
      return &table->messageRows[i];
    }
  }
  return nullptr;
}

bool KsIsKeptCode(const KsErrorTable* table, HRESULT hr) {
  return table && Contains(table->keptCodes, table->keptCodeCount, hr);
}

bool KsIsLoggedCode(const KsErrorTable* table, HRESULT hr) {
  return table && Contains(table->loggedCodes, table->loggedCodeCount, hr);
}

HMODULE KsGetOwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&KsGetOwnModule), &module);
  return module;
}

BSTR KsLoadStringBstr(HMODULE module, UINT id) {
  WCHAR buffer[512];
  int length = LoadStringW(module, id, buffer, 512);
  if (length <= 0) return nullptr;
  return SysAllocStringLen(buffer, static_cast<UINT>(length));
}

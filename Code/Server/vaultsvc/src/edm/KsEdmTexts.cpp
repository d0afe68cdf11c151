#include "edm/KsEdmTexts.h"

#include "CKSError.h"
#include "edm/KsEdmErrorTable.h"

#include <Com/OleAuto.h>
#include <Resources/Resources.h>

namespace edm {

namespace {

constexpr int kMaxTextChars = 511;

}  // namespace

HRESULT KsLoadEdmString(CKSError& error, UINT id, BSTR* out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  const KsErrorTable* table = KsGetEdmErrorTable();
  if (table && table->resourceModule) {
    WCHAR buffer[kMaxTextChars + 1];
    const int length = LoadStringW(table->resourceModule, id, buffer, kMaxTextChars + 1);
    if (length > 0) {
      *out = SysAllocStringLen(buffer, static_cast<UINT>(length));
      return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
    }
  }
  const OLECHAR* builtIn = KsEdmBuiltInText(static_cast<int32_t>(id));
  if (!builtIn) return error.Raise(E_UNEXPECTED);
  UINT length = 0;
  while (builtIn[length] && length < kMaxTextChars) ++length;
  *out = SysAllocStringLen(builtIn, length);
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

}  // namespace edm

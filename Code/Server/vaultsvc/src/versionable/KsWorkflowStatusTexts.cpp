#include "KsWorkflowStatusTexts.h"

#include "CKSError.h"

namespace edm {

HRESULT KsGetWorkflowStatusText(CKSError& error, LONG, BOOL, LONG, BSTR* text, BOOL) {
  if (!text) return error.Raise(E_POINTER);
  *text = nullptr;
  return error.Raise(E_NOTIMPL);
}

}  // namespace edm

#include "PageCreators.h"

HRESULT KsAddPage(IPropertySheetCallback* callback, const PageHandle& page) {
  if (!page) return S_FALSE;
  return callback ? callback->AddPage(page.Get()) : E_POINTER;
}

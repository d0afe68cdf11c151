#include "CKSSectionContextTexts.h"

#include "CKSError.h"

#include <Com/BStr.h>
#include <objsrv/KsomSchema.h>

namespace edm {

std::u16string_view CKSSectionContextTexts::WithoutLastElement(std::u16string_view path) {
  const size_t last = path.rfind(u'\\');
  return last == std::u16string_view::npos ? path : path.substr(0, last);
}

HRESULT CKSSectionContextTexts::WorkAreaName(CKSError& error, std::u16string* text) {
  text->clear();
  return error.Raise(E_NOTIMPL);
}

HRESULT CKSSectionContextTexts::RepositoryContextPath(CKSError& error, std::u16string* text) {
  if (!section_) return error.Raise(E_UNEXPECTED);
  BStr path;
  HRESULT hr = section_->get_ContextPath(&path);
  if (FAILED(hr)) return error.TakeOver(hr, section_.Get());
  *text = path.View();
  return S_OK;
}

HRESULT CKSSectionContextTexts::WorkPackageContextPath(CKSError& error, std::u16string* text) {
  HRESULT hr = RepositoryContextPath(error, text);
  if (FAILED(hr)) return hr;
  ComPtr<IKSContext> context;
  if (FAILED(hr = section_->get_Context(&context))) return error.TakeOver(hr, section_.Get());
  VARIANT_BOOL user = VARIANT_FALSE;
  if (context && FAILED(hr = context->get_IsUserMode(&user))) return error.TakeOver(hr, context.Get());
  if (user != VARIANT_FALSE) *text = std::u16string(WithoutLastElement(*text));
  return S_OK;
}

}  // namespace edm

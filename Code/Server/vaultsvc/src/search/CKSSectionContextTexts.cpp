#include "CKSSectionContextTexts.h"

#include "CKSError.h"
#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>

namespace edm {

std::u16string_view CKSSectionContextTexts::WithoutLastElement(std::u16string_view path) {
  const size_t last = path.rfind(u'\\');
  return last == std::u16string_view::npos ? path : path.substr(0, last);
}

HRESULT CKSSectionContextTexts::WorkAreaName(CKSError& error, std::u16string* text) {
  text->clear();
  if (!section_) return error.Raise(KSEDM_E_NOREPOSITORYOPENED);
  ComPtr<IKSContext> context;
  HRESULT hr = section_->get_Context(&context);
  if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section_.Get());
  VARIANT_BOOL user = VARIANT_FALSE;
  if (FAILED(hr = context->get_IsUserMode(&user))) return error.TakeOver(hr, context.Get());
  if (user != VARIANT_FALSE) {
    // A user's own context belongs to the work package above it.
    ComPtr<IKSContext> parent;
    if (FAILED(hr = context->get_ParentContext(&parent))) return error.TakeOver(hr, context.Get());
    context = parent;
  }
  ComPtr<IKSContext> above;
  hr = context->get_ParentContext(&above);
  BStr name;
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    // The main area: the repository stands for it, under the vault's name.
    error.ClearErrorInfo();
    ComPtr<IKSObject> root;
    if (FAILED(hr = section_->get_RootObject(&root))) return error.TakeOver(hr, section_.Get());
    if (FAILED(hr = root->GetDisplayName(&name))) return error.TakeOver(hr, root.Get());
  } else if (FAILED(hr)) {
    return error.TakeOver(hr, context.Get());
  } else if (FAILED(hr = context->get_DisplayName(&name))) {
    return error.TakeOver(hr, context.Get());
  }
  *text = name.View();
  return S_OK;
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

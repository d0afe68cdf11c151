#include "versionable/KsContextPaths.h"

#include "CKSError.h"
#include "KsObjectId.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <new>
#include <string>

namespace edm {

namespace {

constexpr size_t kContextIdDigits = 32;

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The name the walk takes for the first context: the internal name of the section's current context.
HRESULT CurrentContextName(CKSError& error, IKSSection* section, BStr& name) {
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<IKSContext> current;
  HRESULT hr = section->get_Context(&current);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  hr = current->get_Name(&name);
  return FAILED(hr) ? error.TakeOver(hr, current.Get()) : S_OK;
}

}  // namespace

HRESULT KsParseContextId(std::u16string_view element, GUID* id) {
  if (!id) return E_POINTER;
  if (element.size() != kContextIdDigits) return E_FAIL;
  // Signs, blanks and "0x" are no digits: each of the four words is exactly eight digits.
  for (char16_t c : element) {
    if (!IsHexDigit(c)) return E_FAIL;
  }
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  text[0] = u'X';
  element.copy(text + 1, kContextIdDigits);
  text[KS_OBJECT_ID_TEXT_LENGTH] = 0;
  return KsParseObjectId(text, id);
}

size_t KsLastPathSeparator(std::u16string_view path) { return path.rfind(u'\\'); }

HRESULT KsBuildWorkPackagePath(CKSError& error, IKSSection* section, IKSContext* context, bool startWithCurrent,
                               BSTR* path) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  if (!context) return error.Raise(E_INVALIDARG);
  try {
    std::u16string text;
    ComPtr<IKSContext> at(context);
    bool first = true;
    for (;;) {
      ComPtr<IKSContext> parent;
      HRESULT hr = at->get_ParentContext(&parent);
      if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
        error.ClearErrorInfo();
        break;
      }
      if (FAILED(hr)) return error.TakeOver(hr, at.Get());
      BStr name;
      if (first && startWithCurrent) {
        hr = CurrentContextName(error, section, name);
        if (FAILED(hr)) return hr;
      } else {
        hr = at->get_DisplayName(&name);
        if (FAILED(hr)) return error.TakeOver(hr, at.Get());
      }
      first = false;
      text.insert(0, name.View());
      text.insert(0, 1, u'\\');
      at = parent;
    }
    if (text.empty()) text.push_back(u'\\');
    BStr made{std::u16string_view(text)};
    if (!made.Get()) return error.Raise(E_OUTOFMEMORY);
    *path = made.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return error.Raise(E_OUTOFMEMORY);
  }
}

}  // namespace edm

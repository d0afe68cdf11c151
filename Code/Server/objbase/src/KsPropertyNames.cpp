#include "KsPropertyNames.h"

#include "CKSError.h"

#include <Com/OleAuto.h>

#include <string>

namespace {

bool StartsWith(const OLECHAR* text, const char16_t* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

bool IsPathExpression(const OLECHAR* text) { return *text == u'*' || *text == u'%' || *text == u'&'; }

HRESULT MakeBstr(CKSError& error, const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

}  // namespace

HRESULT KsDecodePropertyName(const OLECHAR* text, bool wantElementType, const OLECHAR** name, LONG* elementType,
                             BOOL* local) {
  *local = FALSE;
  *elementType = 0;
  if (StartsWith(text, u"_PET") && text[4] >= u'0' && text[4] <= u'5' && text[5] == u'_') {
    *elementType = text[4] - u'0';
    if (StartsWith(text + 5, u"_LOCAL_")) {
      *local = TRUE;
      *name = text + 11;
    } else if (StartsWith(text + 5, u"_REMOTE_")) {
      *name = text + 12;
    } else {
      return E_UNEXPECTED;
    }
  } else {
    if (wantElementType && !IsPathExpression(text)) return E_UNEXPECTED;
    *name = text;
  }
  if (StartsWith(*name, u"*class%.")) *local = TRUE;
  return S_OK;
}

HRESULT KsBuildPropertyPath(CKSError& error, const OLECHAR* setName, const OLECHAR* name, BSTR* path) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  if (!name) return error.Raise(E_INVALIDARG);
  std::u16string text;
  if (setName && !IsPathExpression(name) && !StartsWith(name, u"__")) {
    text = setName;
    text += u'.';
  }
  text += name;
  return MakeBstr(error, text, path);
}

HRESULT KsPropertyPathOfText(CKSError& error, const OLECHAR* setName, const OLECHAR* text, BSTR* path,
                             LONG* elementType, BOOL* local) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  if (!text) return error.Raise(E_UNEXPECTED);
  const OLECHAR* name = nullptr;
  LONG type = 0;
  BOOL isLocal = FALSE;
  if (FAILED(KsDecodePropertyName(text, elementType != nullptr, &name, &type, &isLocal))) {
    return error.Raise(E_UNEXPECTED);
  }
  if (elementType) *elementType = type;
  if (local) *local = isLocal;
  return KsBuildPropertyPath(error, setName, name, path);
}

HRESULT KsJoinDotted(CKSError& error, const OLECHAR* a, const OLECHAR* b, BSTR* out) {
  if (!out) return error.Raise(E_POINTER);
  std::u16string text = a ? a : u"";
  text += u'.';
  if (b) text += b;
  return MakeBstr(error, text, out);
}

HRESULT KsPropertyPathOfIds(CKSError& error, KsTextOfId texts, UINT setId, UINT nameId, BSTR* path,
                            LONG* elementType, BOOL* local) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  const OLECHAR* text = texts(nameId);
  if (!text) return error.Raise(E_UNEXPECTED);
  const OLECHAR* setName = nullptr;
  if (setId != 0 && !(setName = texts(setId))) return error.Raise(E_UNEXPECTED);
  return KsPropertyPathOfText(error, setName, text, path, elementType, local);
}

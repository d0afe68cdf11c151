#include "KsPropertyPath.h"

#include "CKSError.h"
#include "KsStringCache.h"

HRESULT KsGetPropertyPathInSetEx(CKSError& error, UINT setId, UINT nameId, BSTR* path, LONG* elementType,
                                 BOOL* local) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  const OLECHAR* text = KsLoadStringCached(nameId);
  if (!text) return error.Raise(E_UNEXPECTED);
  const OLECHAR* setName = nullptr;
  if (setId != 0 && !(setName = KsLoadStringCached(setId))) return error.Raise(E_UNEXPECTED);
  return KsPropertyPathOfText(error, setName, text, path, elementType, local);
}

HRESULT KsGetPropertyPathInSet(CKSError& error, UINT setId, UINT nameId, BSTR* path) {
  return KsGetPropertyPathInSetEx(error, setId, nameId, path, nullptr, nullptr);
}

HRESULT KsGetPropertyPath(CKSError& error, UINT nameId, BSTR* path) {
  return KsGetPropertyPathInSetEx(error, 0, nameId, path, nullptr, nullptr);
}

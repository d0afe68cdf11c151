#include "KsPropertyPath.h"

#include "CKSError.h"
#include "KsPropertyNames.h"
#include "KsStringCache.h"

HRESULT KsGetPropertyPathInSetEx(CKSError& error, UINT setId, UINT nameId, BSTR* path, LONG* elementType,
                                 BOOL* local) {
  return KsPropertyPathOfIds(error, &KsLoadStringCached, setId, nameId, path, elementType, local);
}

HRESULT KsGetPropertyPathInSet(CKSError& error, UINT setId, UINT nameId, BSTR* path) {
  return KsGetPropertyPathInSetEx(error, setId, nameId, path, nullptr, nullptr);
}

HRESULT KsGetPropertyPath(CKSError& error, UINT nameId, BSTR* path) {
  return KsGetPropertyPathInSetEx(error, 0, nameId, path, nullptr, nullptr);
}

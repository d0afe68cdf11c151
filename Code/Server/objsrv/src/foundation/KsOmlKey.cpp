#include "KsOmlKey.h"

#include <Base/WideFormat.h>
#include <Com/StdInterfaces.h>

namespace {

HRESULT Query(IUnknown* object, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!object) return E_POINTER;
  return object->QueryInterface(iid, out);
}

}  // namespace

HRESULT KsCopyOmlKeyPath(OLECHAR* buffer, const OLECHAR* root) {
  return StringCchCopyW(buffer, KS_OML_KEY_PATH_LENGTH, root);
}

HRESULT KsAppendOmlKey(OLECHAR* buffer) { return StringCchCatW(buffer, KS_OML_KEY_PATH_LENGTH, u"\\OML"); }

HRESULT KsQuerySecurityContext(IUnknown* object, void** out) { return Query(object, kKsSecurityContextIid, out); }

HRESULT KsQuerySecurityContext4(IUnknown* object, void** out) {
  return Query(object, kKsSecurityContext4Iid, out);
}

// Lookups over the generated tables shared by the type library, the type information and Invoke.
#include "TypeInfoTables.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace cvti {

bool NamesEqual(const OLECHAR* a, const OLECHAR* b) {
  if (!a || !b) return false;
  return u_strcasecmp(a, b, U_FOLD_CASE_DEFAULT) == 0;
}

bool HasMember(const CvTypeLibTable* lib, const CvTypeInfoTable* type, MEMBERID memid) {
  if (FindFunc(lib, type, memid, INVOKE_FUNC | INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF))
    return true;
  for (WORD i = 0; i < type->cVars; ++i)
    if (type->vars[i].memid == memid) return true;
  return false;
}

}  // namespace cvti

#include "TypeLibFromTable.h"

#include <Com/OleAuto.h>

namespace {

// IUnknown and IDispatch live outside every generated library; their type information describes the type
// (kind, GUID, vtable size, base) without members, which is what the references to them need.
const CvImplTypeDesc kDispatchBase[] = {{0, &IID_IUnknown, 0}};
const CvTypeInfoTable kBuiltinTypes[] = {
    {u"IUnknown", nullptr, IID_IUnknown, TKIND_INTERFACE, 0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0,
     3 * sizeof(void*), sizeof(void*), alignof(void*)},
    {u"IDispatch", nullptr, IID_IDispatch, TKIND_INTERFACE, TYPEFLAG_FDISPATCHABLE, 0, 0, nullptr, 0, nullptr, 0,
     kDispatchBase, 1, 7 * sizeof(void*), sizeof(void*), alignof(void*)},
};
const CvTypeLibTable kBuiltinLib = {u"stdole", nullptr, GUID_NULL, 2, 0, 0, kBuiltinTypes, 2};

}  // namespace

namespace cvti {

HRESULT DefaultToVariant(const CvDefaultValue& d, VARIANT* out) {
  VariantInit(out);
  switch (d.vt) {
    case VT_BSTR:
      out->bstrVal = SysAllocString(d.s ? d.s : u"");
      if (!out->bstrVal) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      return S_OK;
    case VT_R8:
      out->vt = VT_R8;
      out->dblVal = d.r;
      return S_OK;
    case VT_I8:
      out->vt = VT_I8;
      out->llVal = d.i;
      return S_OK;
    default:
      out->vt = VT_I4;
      out->lVal = static_cast<LONG>(d.i);
      return S_OK;
  }
}

HRESULT BuiltinTypeInfo(HREFTYPE href, ITypeInfo** ppTInfo) {
  ITypeLib* lib = nullptr;
  HRESULT hr = CvCreateTypeLibFromTable(&kBuiltinLib, &lib);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfo(href == CV_HREF_IDISPATCH ? 1 : 0, ppTInfo);
  lib->Release();
  return hr;
}

}  // namespace cvti

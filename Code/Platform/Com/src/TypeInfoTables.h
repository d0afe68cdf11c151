// Shared helpers over the generated type-library tables (internal to the type-information sources).
#pragma once

#include <Com/TypeInfo.h>

struct ITypeInfo;
class TypeLibFromTable;

// Internal to libcv_com: hidden, so calls between its sources are direct rather than through the PLT.
namespace cvti __attribute__((visibility("hidden"))) {

// Case-insensitive (Unicode simple case folding) equality of two names; null equals nothing.
bool NamesEqual(const OLECHAR* a, const OLECHAR* b);

// The base type in the same library of an interface, or null.
inline const CvTypeInfoTable* BaseOf(const CvTypeLibTable* lib, const CvTypeInfoTable* type) {
  if (type->kind != TKIND_INTERFACE || type->cImplTypes == 0) return nullptr;
  SHORT index = type->impls[0].typeIndex;
  if (index < 0 || static_cast<UINT>(index) >= lib->cTypes) return nullptr;
  return &lib->types[index];
}

// The function of `type` (or of its base interfaces in the same library) with memid and an invoke kind in
// `kinds` (a mask of INVOKE_*); null when there is none. *owner receives the declaring type. Inline: it is
// the first step of every late-bound call.
inline const CvFuncDesc* FindFunc(const CvTypeLibTable* lib, const CvTypeInfoTable* type, MEMBERID memid,
                                  int kinds, const CvTypeInfoTable** owner = nullptr) {
  // Depth is bounded by the table size, so a malformed cyclic base chain cannot loop forever.
  for (UINT depth = 0; type && depth <= lib->cTypes; ++depth, type = BaseOf(lib, type)) {
    for (WORD i = 0; i < type->cFuncs; ++i) {
      const CvFuncDesc& f = type->funcs[i];
      if (f.memid == memid && (f.invkind & kinds)) {
        if (owner) *owner = type;
        return &f;
      }
    }
  }
  return nullptr;
}

// Whether any function or variable of the type (or its bases) has that member id.
bool HasMember(const CvTypeLibTable* lib, const CvTypeInfoTable* type, MEMBERID memid);

inline bool IsDual(const CvTypeInfoTable* t) {
  return t->kind == TKIND_INTERFACE && (t->flags & TYPEFLAG_FDUAL);
}

// The invoke kinds (a mask of INVOKE_*) that a call's DISPATCH_* flags may reach: a put or putref alone, else
// a method and a property get together; 0 for none.
inline int KindsFor(WORD wFlags) {
  static constexpr unsigned char kKinds[16] = {
      0, INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_FUNC | INVOKE_PROPERTYGET,
      INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUT,
      INVOKE_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF,
      INVOKE_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF};
  return kKinds[wFlags & 0xF];
}

// Late-bound call of `instance` through the tables (ITypeInfo::Invoke's rules): f is the function that the
// member id and `kinds` (KindsFor of the call's flags) name, null when there is none. TryDirectInvoke first:
// the common call never gets here.
HRESULT Invoke(const CvTypeLibTable* lib, const CvFuncDesc* f, int kinds, void* instance, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr);

// What a failed method becomes: DISP_E_EXCEPTION, with its HRESULT and the thread's error texts in *excepinfo.
HRESULT ExceptionFrom(HRESULT failure, EXCEPINFO* excepinfo);

// The common late-bound call through f's direct invoker (see CvDirectInvoker): true, with the call's outcome
// in *hr, when it took the call; false, having changed nothing, when the call needs Invoke's general rules.
inline bool TryDirectInvoke(const CvFuncDesc* f, void* instance, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excepinfo, HRESULT* hr) {
  if (!f || !f->direct || !f->direct(instance, params, result, hr)) return false;
  *hr = SUCCEEDED(*hr) ? S_OK : ExceptionFrom(*hr, excepinfo);
  return true;
}

// The written default value as a VARIANT (VT_I4, VT_I8, VT_R8 or VT_BSTR); out is overwritten.
HRESULT DefaultToVariant(const CvDefaultValue& d, VARIANT* out);

// Type information of IUnknown or IDispatch (HREFTYPE CV_HREF_IUNKNOWN / CV_HREF_IDISPATCH).
HRESULT BuiltinTypeInfo(HREFTYPE href, ITypeInfo** ppTInfo);

}  // namespace cvti

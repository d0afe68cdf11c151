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

// Late-bound call of `instance` through the tables (ITypeInfo::Invoke's rules).
HRESULT Invoke(const CvTypeLibTable* lib, const CvTypeInfoTable* type, void* instance, MEMBERID memid,
               WORD wFlags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr);

// The written default value as a VARIANT (VT_I4, VT_I8, VT_R8 or VT_BSTR); out is overwritten.
HRESULT DefaultToVariant(const CvDefaultValue& d, VARIANT* out);

// Type information of IUnknown or IDispatch (HREFTYPE CV_HREF_IUNKNOWN / CV_HREF_IDISPATCH).
HRESULT BuiltinTypeInfo(HREFTYPE href, ITypeInfo** ppTInfo);

}  // namespace cvti

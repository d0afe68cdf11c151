// Type information built from the interface compiler's tables, and the standard dispatch over it.
//
// For every `library` block, idlc generates one CvTypeLibTable (names, GUIDs, type kinds and flags, member ids,
// invoke kinds, parameter types and flags, default values, vtable offsets) and one invoker per method. The module
// that compiles the IDL exports
//     extern "C" const CvTypeLibTable* CvTypeLib_<LibraryName>();
// so a runtime can find the table with dlsym(handle, "CvTypeLib_<LibraryName>") and wrap it with
// CvCreateTypeLibFromTable. Tables are static data: they live as long as the module that holds them.
#pragma once

#include <Base/Export.h>
#include <Com/AutomationTypes.h>
#include <Com/OleAuto.h>

CV_BEGIN_EXPORTS

struct ITypeLib;
struct ITypeInfo;
struct IUnknown;

// A type as the tables describe it: `indirections` levels of VT_PTR around `vt`.
struct CvTypeDesc {
  VARTYPE vt;            // base VARTYPE; VT_USERDEFINED for enums, records and interfaces of the library
  VARTYPE elemVt;        // element VARTYPE of VT_SAFEARRAY
  SHORT typeIndex;       // VT_USERDEFINED (also as SAFEARRAY element): index into CvTypeLibTable::types, else -1
  BYTE indirections;
};

// A parameter's default value ([defaultvalue(...)]) as written: an integer, a real or a text; converted to the
// parameter's type when used.
struct CvDefaultValue {
  VARTYPE vt;            // VT_I4/VT_I8 (i), VT_R8 (r) or VT_BSTR (s)
  LONGLONG i;
  DOUBLE r;
  const OLECHAR* s;
};

struct CvParamDesc {
  const OLECHAR* name;
  CvTypeDesc type;
  USHORT flags;                         // PARAMFLAG_*
  const CvDefaultValue* defaultValue;   // with PARAMFLAG_FHASDEFAULT
};

// Calls one vtable method: `instance` is the interface pointer, `args` holds one VARIANT per declared parameter
// in declared order, already converted to the declared type (out, in/out and retval parameters arrive as
// VT_BYREF pointers to storage). An HRESULT method's result is returned; any other method's return value is
// stored in `result` (with its VARTYPE; nothing for void) and S_OK is returned.
using CvInvoker = HRESULT (*)(void* instance, VARIANTARG* args, VARIANT* result);

// The compiler's fast path for the common late-bound call, where every argument arrives positional and already
// of its declared type: each parameter but the retval is a plain value passed by value (number, date, currency,
// text, boolean, DECIMAL, IUnknown or IDispatch pointer), the retval, if any, a plain value other than DECIMAL.
// It checks the arguments itself and calls the method with them in place, with no conversion, copy or
// temporary. Returns false, having done nothing, when the call needs the general rules (an argument missing,
// named or of another type); else true, with the method's HRESULT in *hr (S_OK for a method that returns none)
// and, on success, the retval or the method's own value in `result` (owned by the caller; VT_EMPTY for
// neither). A retval of a failed method, or one nobody asked for, is freed.
using CvDirectInvoker = bool (*)(void* instance, const DISPPARAMS* params, VARIANT* result, HRESULT* hr);

struct CvFuncDesc {
  const OLECHAR* name;
  MEMBERID memid;
  INVOKEKIND invkind;
  SHORT oVft;                           // byte offset of the method's slot in the vtable
  SHORT cParams;
  SHORT cParamsOpt;
  const CvParamDesc* params;
  CvTypeDesc ret;                       // declared return type (VT_HRESULT for HRESULT methods)
  WORD flags;                           // FUNCFLAG_*
  const OLECHAR* doc;                   // helpstring, or null
  CvInvoker invoke;                     // null when the method cannot be called late-bound
  CvDirectInvoker direct;               // null when every call takes the general rules
};

// Enumerators (VAR_CONST with `value`) and record fields (VAR_PERINSTANCE at `offset`).
struct CvVarDesc {
  const OLECHAR* name;
  MEMBERID memid;
  VARKIND kind;
  CvTypeDesc type;
  LONG value;
  ULONG offset;
  const OLECHAR* doc;
};

// A base interface of an interface, or an interface a coclass implements.
struct CvImplTypeDesc {
  SHORT typeIndex;                      // index into the library's types, or -1 for IUnknown/IDispatch
  const IID* iid;
  INT flags;                            // IMPLTYPEFLAG_*
};

struct CvTypeInfoTable {
  const OLECHAR* name;
  const OLECHAR* doc;
  GUID guid;
  TYPEKIND kind;                        // TKIND_INTERFACE (also for dual), TKIND_COCLASS, TKIND_ENUM, TKIND_RECORD
  WORD flags;                           // TYPEFLAG_*
  WORD majorVersion;
  WORD minorVersion;
  const CvFuncDesc* funcs;              // own methods in slot order (not those of the base interfaces)
  WORD cFuncs;
  const CvVarDesc* vars;
  WORD cVars;
  const CvImplTypeDesc* impls;
  WORD cImplTypes;
  WORD cbSizeVft;                       // whole vtable, base interfaces included
  ULONG cbSizeInstance;
  WORD cbAlignment;
};

struct CvTypeLibTable {
  const OLECHAR* name;
  const OLECHAR* doc;
  GUID libid;
  WORD majorVersion;
  WORD minorVersion;
  LCID lcid;
  const CvTypeInfoTable* types;
  UINT cTypes;
};

// HREFTYPE values handed out by the type information: a type of the same library is its index; the vtable face
// of a dual interface adds CV_HREF_VTABLE_FACE; IUnknown and IDispatch (outside every library) have their own.
constexpr HREFTYPE CV_HREF_VTABLE_FACE = 0x40000000;
constexpr HREFTYPE CV_HREF_IUNKNOWN = 0x80000001;
constexpr HREFTYPE CV_HREF_IDISPATCH = 0x80000002;

extern "C" {
// Wraps a generated table in an ITypeLib. The caller owns *pptlib; the table must outlive it.
// E_INVALIDARG for null arguments, E_OUTOFMEMORY when the object cannot be made.
HRESULT CvCreateTypeLibFromTable(const CvTypeLibTable* table, ITypeLib** pptlib);
// The type information of interface iid in table, shared process-wide (created once per table and IID). The
// caller owns one reference. E_NOTIMPL for a null table, TYPE_E_ELEMENTNOTFOUND when iid is not in it.
HRESULT CvGetTypeInfoOfTable(const CvTypeLibTable* table, REFIID iid, ITypeInfo** ppTInfo);
// Drops the shared type information of every table in the module that holds addressInModule (any address of
// its code or data), so that the module can unload; callers that still hold such type information keep the
// module loaded until they release it. The runtime calls this before it unloads an idle in-process server.
void CvForgetTypeInfoOfModule(const void* addressInModule);

// Standard dispatch: an object whose IDispatch forwards to ptinfo's GetIDsOfNames and Invoke with pvThis as the
// instance. punkOuter receives QueryInterface/AddRef/Release. The caller owns *ppunkStdDisp.
HRESULT CreateStdDispatch(IUnknown* punkOuter, void* pvThis, ITypeInfo* ptinfo, IUnknown** ppunkStdDisp);
// GetIDsOfNames and Invoke through a type info; without one (null ptinfo) they answer E_NOTIMPL.
HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, OLECHAR** rgszNames, UINT cNames, DISPID* rgdispid);
HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);
}

// Reads a parameter of C++ type T (at most 8 bytes) out of a converted argument VARIANT; the generated invokers
// pass VARIANT and DECIMAL parameters directly.
template <typename T>
inline T CvArg(const VARIANTARG& v) {
  static_assert(sizeof(T) <= sizeof(v.llVal), "argument does not fit a VARIANT's value");
  T t;
  __builtin_memcpy(static_cast<void*>(&t), &v.llVal, sizeof(T));
  return t;
}

// Stores a non-HRESULT return value into the invoker's result slot.
template <typename T>
inline void CvSetResult(VARIANT* result, VARTYPE vt, T value) {
  static_assert(sizeof(T) <= sizeof(result->llVal), "result does not fit a VARIANT's value");
  if (!result) return;
  result->vt = vt;
  result->llVal = 0;
  __builtin_memcpy(&result->llVal, static_cast<const void*>(&value), sizeof(T));
}

// The direct invoker's result: a plain value of VARTYPE vt moves to the caller's VARIANT when the call succeeded
// and the caller asked for it; otherwise an owned value (text or interface) is freed.
template <typename T>
inline void CvTakeRetval(HRESULT hr, VARIANT* result, VARTYPE vt, T value) {
  static_assert(sizeof(T) <= sizeof(result->llVal), "result does not fit a VARIANT's value");
  if (SUCCEEDED(hr) && result) {
    result->llVal = 0;
    __builtin_memcpy(&result->llVal, static_cast<const void*>(&value), sizeof(T));
    result->wReserved1 = result->wReserved2 = result->wReserved3 = 0;
    result->vt = vt;
    return;
  }
  if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    VARIANT owned;
    owned.vt = vt;
    owned.llVal = 0;
    __builtin_memcpy(&owned.llVal, static_cast<const void*>(&value), sizeof(T));
    VariantClear(&owned);
  }
}

// The direct invoker's result of a method without a value: VT_EMPTY for the caller when the call succeeded.
inline void CvTakeNoResult(HRESULT hr, VARIANT* result) {
  if (SUCCEEDED(hr) && result) {
    result->llVal = 0;
    result->wReserved1 = result->wReserved2 = result->wReserved3 = 0;
    result->vt = VT_EMPTY;
  }
}

CV_END_EXPORTS

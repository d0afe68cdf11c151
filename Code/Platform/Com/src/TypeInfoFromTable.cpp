#include "TypeInfoFromTable.h"

#include "TypeInfoMemberIndex.h"
#include "TypeInfoTables.h"
#include "TypeLibFromTable.h"

#include <Base/Boundary.h>
#include <Com/OleAuto.h>

#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// One allocation per descriptor handed out; the descriptor is the first member so Release* finds the block.
struct FuncDescBlock {
  FUNCDESC desc;
  std::vector<ELEMDESC> params;
  std::deque<TYPEDESC> chain;
  std::vector<std::unique_ptr<PARAMDESCEX>> defaults;
  ~FuncDescBlock() {
    for (auto& d : defaults) VariantClear(&d->varDefaultValue);
  }
};
static_assert(std::is_standard_layout_v<FuncDescBlock>);

struct VarDescBlock {
  VARDESC desc;
  std::deque<TYPEDESC> chain;
  VARIANT value;
};
static_assert(std::is_standard_layout_v<VarDescBlock>);

constexpr WORD kDispatchVtableBytes = 7 * sizeof(void*);

void FillTypeDesc(const CvTypeDesc& t, TYPEDESC* out, std::deque<TYPEDESC>& chain) {
  TYPEDESC* cur = out;
  for (BYTE i = 0; i < t.indirections; ++i) {
    cur->vt = VT_PTR;
    cur->lptdesc = &chain.emplace_back();
    cur = cur->lptdesc;
  }
  cur->vt = t.vt;
  if (t.vt == VT_USERDEFINED) {
    cur->hreftype = static_cast<HREFTYPE>(t.typeIndex);
  } else if (t.vt == VT_SAFEARRAY) {
    cur->lptdesc = &chain.emplace_back();
    cur->lptdesc->vt = t.elemVt;
    if (t.elemVt == VT_USERDEFINED) cur->lptdesc->hreftype = static_cast<HREFTYPE>(t.typeIndex);
  }
}

HRESULT SetText(BSTR* out, const OLECHAR* text) {
  if (!out) return S_OK;
  *out = text ? SysAllocString(text) : nullptr;
  return (!text || *out) ? S_OK : E_OUTOFMEMORY;
}

// The function named by memid for GetNames: a method or getter first, then a setter.
const CvFuncDesc* FuncForNames(const CvTypeLibTable* lib, const CvTypeInfoTable* t, MEMBERID memid) {
  if (auto* f = cvti::FindFunc(lib, t, memid, INVOKE_FUNC | INVOKE_PROPERTYGET)) return f;
  return cvti::FindFunc(lib, t, memid, INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
}

// How a method reads on the dispatch face of a dual interface, where an automation client sees it: an HRESULT
// method's [retval] parameter (always the last one) becomes its return value and leaves the parameter list, and
// an HRESULT method without one returns nothing, since a failure travels as an exception. Invoke still passes
// the retval to the vtable method; only the description changes.
struct DispatchShape {
  bool lifted;      // the HRESULT return is replaced
  SHORT retval;     // index of the lifted [retval] parameter, or -1
  SHORT cParams;    // parameters the face shows
};

DispatchShape ShapeOf(const CvFuncDesc& f, bool dispatchFace) {
  bool lifted = dispatchFace && f.ret.vt == VT_HRESULT && f.ret.indirections == 0;
  bool hasRetval = lifted && f.cParams > 0 && (f.params[f.cParams - 1].flags & PARAMFLAG_FRETVAL);
  SHORT retval = hasRetval ? static_cast<SHORT>(f.cParams - 1) : SHORT{-1};
  return {lifted, retval, hasRetval ? retval : f.cParams};
}

// The type a method returns on its face: the declared one, the type the [retval] pointer points to, or void.
CvTypeDesc ReturnTypeOf(const CvFuncDesc& f, const DispatchShape& shape) {
  if (!shape.lifted) return f.ret;
  if (shape.retval < 0) return CvTypeDesc{VT_VOID, VT_EMPTY, -1, 0};
  CvTypeDesc t = f.params[shape.retval].type;
  if (t.indirections > 0) --t.indirections;
  return t;
}

const CvVarDesc* FindVar(const CvTypeInfoTable* t, MEMBERID memid) {
  for (WORD i = 0; i < t->cVars; ++i)
    if (t->vars[i].memid == memid) return &t->vars[i];
  return nullptr;
}

}  // namespace

TypeInfoFromTable::TypeInfoFromTable(TypeLibFromTable* lib, UINT index, bool vtableFace)
    : lib_(lib), table_(lib->Table()), type_(&lib->Table()->types[index]), index_(index), vtableFace_(vtableFace) {
  lib_->AddRef();
}

TypeInfoFromTable::~TypeInfoFromTable() {
  delete members_.load(std::memory_order_acquire);
  lib_->Release();
}

bool TypeInfoFromTable::DispatchFace() const { return cvti::IsDual(type_) && !vtableFace_; }

HRESULT TypeInfoFromTable::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
    *ppvObject = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG TypeInfoFromTable::AddRef() { return ++refs_; }

ULONG TypeInfoFromTable::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT TypeInfoFromTable::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  if (!ppTypeAttr) return E_INVALIDARG;
  auto* a = new (std::nothrow) TYPEATTR{};
  if (!a) return E_OUTOFMEMORY;
  a->guid = type_->guid;
  a->lcid = table_->lcid;
  a->memidConstructor = MEMBERID_NIL;
  a->memidDestructor = MEMBERID_NIL;
  a->cbSizeInstance = type_->cbSizeInstance;
  a->typekind = DispatchFace() ? TKIND_DISPATCH : type_->kind;
  a->cFuncs = type_->cFuncs;
  a->cVars = type_->cVars;
  a->cImplTypes = type_->cImplTypes;
  a->cbSizeVft = DispatchFace() ? kDispatchVtableBytes : type_->cbSizeVft;
  a->cbAlignment = type_->cbAlignment;
  a->wTypeFlags = type_->flags;
  a->wMajorVerNum = type_->majorVersion;
  a->wMinorVerNum = type_->minorVersion;
  *ppTypeAttr = a;
  return S_OK;
}

HRESULT TypeInfoFromTable::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp) *ppTComp = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoFromTable::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
  if (!ppFuncDesc) return E_INVALIDARG;
  *ppFuncDesc = nullptr;
  if (index >= type_->cFuncs) return TYPE_E_ELEMENTNOTFOUND;
  const CvFuncDesc& f = type_->funcs[index];
  auto block = std::unique_ptr<FuncDescBlock>(new (std::nothrow) FuncDescBlock{});
  if (!block) return E_OUTOFMEMORY;
  return CvComBoundary([&]() -> HRESULT {
    FUNCDESC& d = block->desc;
    DispatchShape shape = ShapeOf(f, DispatchFace());
    d.memid = f.memid;
    d.funckind = DispatchFace() ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    d.invkind = f.invkind;
    d.callconv = CC_STDCALL;
    d.cParams = shape.cParams;
    d.cParamsOpt = f.cParamsOpt;
    d.oVft = f.oVft;
    d.wFuncFlags = f.flags;
    FillTypeDesc(ReturnTypeOf(f, shape), &d.elemdescFunc.tdesc, block->chain);
    block->params.resize(shape.cParams);
    for (SHORT i = 0; i < shape.cParams; ++i) {
      const CvParamDesc& p = f.params[i];
      ELEMDESC& e = block->params[i];
      e = ELEMDESC{};
      FillTypeDesc(p.type, &e.tdesc, block->chain);
      e.paramdesc.wParamFlags = p.flags;
      if ((p.flags & PARAMFLAG_FHASDEFAULT) && p.defaultValue) {
        auto& ex = block->defaults.emplace_back(std::make_unique<PARAMDESCEX>());
        ex->cBytes = sizeof(PARAMDESCEX);
        VariantInit(&ex->varDefaultValue);
        HRESULT hr = cvti::DefaultToVariant(*p.defaultValue, &ex->varDefaultValue);
        if (FAILED(hr)) return hr;
        e.paramdesc.pparamdescex = ex.get();
      }
    }
    d.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
    *ppFuncDesc = &block.release()->desc;
    return S_OK;
  });
}

HRESULT TypeInfoFromTable::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
  if (!ppVarDesc) return E_INVALIDARG;
  *ppVarDesc = nullptr;
  if (index >= type_->cVars) return TYPE_E_ELEMENTNOTFOUND;
  const CvVarDesc& v = type_->vars[index];
  auto block = std::unique_ptr<VarDescBlock>(new (std::nothrow) VarDescBlock{});
  if (!block) return E_OUTOFMEMORY;
  return CvComBoundary([&]() -> HRESULT {
    VARDESC& d = block->desc;
    d.memid = v.memid;
    d.varkind = v.kind;
    FillTypeDesc(v.type, &d.elemdescVar.tdesc, block->chain);
    if (v.kind == VAR_CONST) {
      block->value.vt = VT_I4;
      block->value.lVal = v.value;
      d.lpvarValue = &block->value;
    } else {
      d.oInst = v.offset;
    }
    *ppVarDesc = &block.release()->desc;
    return S_OK;
  });
}

HRESULT TypeInfoFromTable::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
  if (!pcNames || (cMaxNames && !rgBstrNames)) return E_INVALIDARG;
  *pcNames = 0;
  std::vector<const OLECHAR*> names;
  if (const CvFuncDesc* f = FuncForNames(table_, type_, memid)) {
    names.push_back(f->name);
    SHORT shown = ShapeOf(*f, DispatchFace()).cParams;
    for (SHORT i = 0; i < shown; ++i) names.push_back(f->params[i].name);
  } else if (const CvVarDesc* v = FindVar(type_, memid)) {
    names.push_back(v->name);
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  UINT n = 0;
  for (; n < names.size() && n < cMaxNames; ++n) {
    rgBstrNames[n] = SysAllocString(names[n]);
    if (!rgBstrNames[n]) {
      while (n) SysFreeString(rgBstrNames[--n]);
      return E_OUTOFMEMORY;
    }
  }
  *pcNames = n;
  return S_OK;
}

HRESULT TypeInfoFromTable::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  if (!pRefType) return E_INVALIDARG;
  if (index == static_cast<UINT>(-1)) {
    if (!DispatchFace()) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = CV_HREF_VTABLE_FACE | index_;
    return S_OK;
  }
  if (index >= type_->cImplTypes) return TYPE_E_ELEMENTNOTFOUND;
  if (DispatchFace()) {
    *pRefType = CV_HREF_IDISPATCH;
    return S_OK;
  }
  const CvImplTypeDesc& impl = type_->impls[index];
  if (impl.typeIndex >= 0)
    *pRefType = static_cast<HREFTYPE>(impl.typeIndex);
  else
    *pRefType = (impl.iid && *impl.iid == IID_IDispatch) ? CV_HREF_IDISPATCH : CV_HREF_IUNKNOWN;
  return S_OK;
}

HRESULT TypeInfoFromTable::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
  if (!pImplTypeFlags) return E_INVALIDARG;
  if (index >= type_->cImplTypes) return TYPE_E_ELEMENTNOTFOUND;
  *pImplTypeFlags = type_->impls[index].flags;
  return S_OK;
}

HRESULT TypeInfoFromTable::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
  if (!rgszNames || !pMemId) return E_INVALIDARG;
  if (cNames == 0) return S_OK;
  for (UINT i = 0; i < cNames; ++i) pMemId[i] = MEMBERID_NIL;
  // The member: a function of this interface or its bases, or a variable.
  const CvFuncDesc* member = nullptr;
  const CvTypeInfoTable* t = type_;
  for (UINT depth = 0; t && !member && depth <= table_->cTypes; ++depth, t = cvti::BaseOf(table_, t)) {
    for (WORD i = 0; i < t->cFuncs && !member; ++i)
      if (cvti::NamesEqual(t->funcs[i].name, rgszNames[0])) member = &t->funcs[i];
  }
  if (!member) {
    for (WORD i = 0; i < type_->cVars; ++i) {
      if (cvti::NamesEqual(type_->vars[i].name, rgszNames[0])) {
        pMemId[0] = type_->vars[i].memid;
        return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }
  pMemId[0] = member->memid;
  // Parameter names are looked up across every function with that member id (getter and setter alike).
  HRESULT hr = S_OK;
  for (UINT n = 1; n < cNames; ++n) {
    for (int kind : {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF}) {
      const CvFuncDesc* f = cvti::FindFunc(table_, type_, member->memid, kind);
      for (SHORT k = 0; f && k < f->cParams && pMemId[n] == MEMBERID_NIL; ++k)
        if (cvti::NamesEqual(f->params[k].name, rgszNames[n])) pMemId[n] = k;
    }
    if (pMemId[n] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

inline const CvFuncDesc* TypeInfoFromTable::FindForInvoke(MEMBERID memid, int kinds) {
  const TypeInfoMemberIndex* members = members_.load(std::memory_order_acquire);
  if (__builtin_expect(!members, 0)) members = BuildMembers();
  return members ? members->Find(memid, kinds) : cvti::FindFunc(table_, type_, memid, kinds);
}

[[gnu::noinline]] const TypeInfoMemberIndex* TypeInfoFromTable::BuildMembers() {
  TypeInfoMemberIndex* fresh = nullptr;
  try {
    fresh = new TypeInfoMemberIndex(table_, type_);
  } catch (const std::bad_alloc&) {
    return nullptr;  // the caller scans the tables instead
  }
  const TypeInfoMemberIndex* expected = nullptr;
  if (!members_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    delete fresh;  // another thread published its index first
    return expected;
  }
  return fresh;
}

HRESULT TypeInfoFromTable::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                                  VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (!pvInstance || !pDispParams) return E_INVALIDARG;
  int kinds = cvti::KindsFor(wFlags);
  const CvFuncDesc* f = kinds ? FindForInvoke(memid, kinds) : nullptr;
  HRESULT hr;
  if (cvti::TryDirectInvoke(f, pvInstance, pDispParams, pVarResult, pExcepInfo, &hr)) return hr;
  return cvti::Invoke(table_, f, kinds, pvInstance, pDispParams, pVarResult, pExcepInfo, puArgErr);
}

HRESULT TypeInfoFromTable::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                            DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
  const OLECHAR* name = nullptr;
  const OLECHAR* doc = nullptr;
  if (memid == MEMBERID_NIL) {
    name = type_->name;
    doc = type_->doc;
  } else if (const CvFuncDesc* f = FuncForNames(table_, type_, memid)) {
    name = f->name;
    doc = f->doc;
  } else if (const CvVarDesc* v = FindVar(type_, memid)) {
    name = v->name;
    doc = v->doc;
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  if (pdwHelpContext) *pdwHelpContext = 0;
  if (pBstrHelpFile) *pBstrHelpFile = nullptr;
  HRESULT hr = SetText(pBstrName, name);
  if (SUCCEEDED(hr)) hr = SetText(pBstrDocString, doc);
  if (FAILED(hr) && pBstrName) {
    SysFreeString(*pBstrName);
    *pBstrName = nullptr;
  }
  return hr;
}

HRESULT TypeInfoFromTable::GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) { return E_NOTIMPL; }

HRESULT TypeInfoFromTable::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (hRefType == CV_HREF_IUNKNOWN || hRefType == CV_HREF_IDISPATCH) return cvti::BuiltinTypeInfo(hRefType, ppTInfo);
  bool vtableFace = (hRefType & CV_HREF_VTABLE_FACE) != 0;
  return lib_->MakeTypeInfo(hRefType & ~CV_HREF_VTABLE_FACE, vtableFace, ppTInfo);
}

HRESULT TypeInfoFromTable::AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoFromTable::CreateInstance(IUnknown*, REFIID, PVOID* ppvObj) {
  if (ppvObj) *ppvObj = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoFromTable::GetMops(MEMBERID, BSTR* pBstrMops) {
  if (pBstrMops) *pBstrMops = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoFromTable::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  if (!ppTLib) return E_INVALIDARG;
  lib_->AddRef();
  *ppTLib = lib_;
  if (pIndex) *pIndex = index_;
  return S_OK;
}

void TypeInfoFromTable::ReleaseTypeAttr(TYPEATTR* pTypeAttr) { delete pTypeAttr; }

void TypeInfoFromTable::ReleaseFuncDesc(FUNCDESC* pFuncDesc) {
  delete reinterpret_cast<FuncDescBlock*>(pFuncDesc);
}

void TypeInfoFromTable::ReleaseVarDesc(VARDESC* pVarDesc) { delete reinterpret_cast<VarDescBlock*>(pVarDesc); }

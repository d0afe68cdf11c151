#include "TypeLibFromTable.h"

#include "TypeInfoFromTable.h"
#include "TypeInfoTables.h"

#include <Com/OleAuto.h>

#include <dlfcn.h>

#include <new>
#include <string>

namespace {

// Stores a copy of text in *out when out is given. Null text gives a null BSTR.
HRESULT SetText(BSTR* out, const OLECHAR* text) {
  if (!out) return S_OK;
  *out = nullptr;
  if (!text) return S_OK;
  *out = SysAllocString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The stored spelling of name when some type or member of the type carries it (case-insensitively), else null.
const OLECHAR* MatchIn(const CvTypeInfoTable& t, const OLECHAR* name, MEMBERID* memid) {
  *memid = MEMBERID_NIL;
  if (cvti::NamesEqual(t.name, name)) return t.name;
  for (WORD i = 0; i < t.cFuncs; ++i) {
    if (cvti::NamesEqual(t.funcs[i].name, name)) {
      *memid = t.funcs[i].memid;
      return t.funcs[i].name;
    }
  }
  for (WORD i = 0; i < t.cVars; ++i) {
    if (cvti::NamesEqual(t.vars[i].name, name)) {
      *memid = t.vars[i].memid;
      return t.vars[i].name;
    }
  }
  return nullptr;
}

}  // namespace

HRESULT TypeLibFromTable::MakeTypeInfo(UINT index, bool vtableFace, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (index >= table_->cTypes) return TYPE_E_ELEMENTNOTFOUND;
  auto* info = new (std::nothrow) TypeInfoFromTable(this, index, vtableFace && cvti::IsDual(&table_->types[index]));
  if (!info) return E_OUTOFMEMORY;
  *ppTInfo = info;
  return S_OK;
}

HRESULT TypeLibFromTable::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeLib) {
    *ppvObject = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG TypeLibFromTable::AddRef() { return ++refs_; }

ULONG TypeLibFromTable::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

UINT TypeLibFromTable::GetTypeInfoCount() { return table_->cTypes; }

HRESULT TypeLibFromTable::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) { return MakeTypeInfo(index, false, ppTInfo); }

HRESULT TypeLibFromTable::GetTypeInfoType(UINT index, TYPEKIND* pTKind) {
  if (!pTKind) return E_INVALIDARG;
  if (index >= table_->cTypes) return TYPE_E_ELEMENTNOTFOUND;
  const CvTypeInfoTable& t = table_->types[index];
  *pTKind = cvti::IsDual(&t) ? TKIND_DISPATCH : t.kind;
  return S_OK;
}

HRESULT TypeLibFromTable::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) {
  if (!ppTinfo) return E_INVALIDARG;
  *ppTinfo = nullptr;
  for (UINT i = 0; i < table_->cTypes; ++i)
    if (table_->types[i].guid == guid && guid != GUID_NULL) return MakeTypeInfo(i, false, ppTinfo);
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeLibFromTable::GetLibAttr(TLIBATTR** ppTLibAttr) {
  if (!ppTLibAttr) return E_INVALIDARG;
  auto* attr = new (std::nothrow) TLIBATTR{};
  if (!attr) return E_OUTOFMEMORY;
  attr->guid = table_->libid;
  attr->lcid = table_->lcid;
  attr->syskind = SYS_WIN64;
  attr->wMajorVerNum = table_->majorVersion;
  attr->wMinorVerNum = table_->minorVersion;
  *ppTLibAttr = attr;
  return S_OK;
}

HRESULT TypeLibFromTable::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp) *ppTComp = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeLibFromTable::GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                           DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
  const OLECHAR* name = table_->name;
  const OLECHAR* doc = table_->doc;
  if (index >= 0) {
    if (static_cast<UINT>(index) >= table_->cTypes) return TYPE_E_ELEMENTNOTFOUND;
    name = table_->types[index].name;
    doc = table_->types[index].doc;
  } else if (index != -1) {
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

HRESULT TypeLibFromTable::IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) {
  if (!szNameBuf || !pfName) return E_INVALIDARG;
  *pfName = FALSE;
  for (UINT i = 0; i < table_->cTypes; ++i) {
    MEMBERID memid;
    if (const OLECHAR* stored = MatchIn(table_->types[i], szNameBuf, &memid)) {
      // The caller's buffer gets the stored spelling when it fits exactly (case folding can change lengths).
      if (std::char_traits<OLECHAR>::length(stored) == std::char_traits<OLECHAR>::length(szNameBuf))
        std::char_traits<OLECHAR>::copy(szNameBuf, stored, std::char_traits<OLECHAR>::length(stored));
      *pfName = TRUE;
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT TypeLibFromTable::FindName(LPOLESTR szNameBuf, ULONG, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                                   USHORT* pcFound) {
  if (!szNameBuf || !ppTInfo || !rgMemId || !pcFound) return E_INVALIDARG;
  USHORT found = 0;
  for (UINT i = 0; i < table_->cTypes && found < *pcFound; ++i) {
    MEMBERID memid;
    if (!MatchIn(table_->types[i], szNameBuf, &memid)) continue;
    HRESULT hr = MakeTypeInfo(i, false, &ppTInfo[found]);
    if (FAILED(hr)) {
      while (found) ppTInfo[--found]->Release();
      *pcFound = 0;
      return hr;
    }
    rgMemId[found++] = memid;
  }
  *pcFound = found;
  return S_OK;
}

void TypeLibFromTable::ReleaseTLibAttr(TLIBATTR* pTLibAttr) { delete pTLibAttr; }

namespace {

// A new loader reference to the module whose static data holds `address`; null for the program itself or when
// the address is not in a module.
void* HoldModuleOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return nullptr;
  return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

}  // namespace

TypeLibFromTable::TypeLibFromTable(const CvTypeLibTable* table) : table_(table), module_(HoldModuleOf(table)) {}

TypeLibFromTable::~TypeLibFromTable() {
  if (module_) dlclose(module_);
}

extern "C" HRESULT CvCreateTypeLibFromTable(const CvTypeLibTable* table, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  if (!table) return E_INVALIDARG;
  auto* lib = new (std::nothrow) TypeLibFromTable(table);
  if (!lib) return E_OUTOFMEMORY;
  *pptlib = lib;
  return S_OK;
}

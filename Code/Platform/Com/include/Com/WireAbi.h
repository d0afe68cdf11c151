// The contract between the wire proxies and stubs that idlc generates (X_Wire.cpp, compiled into every module
// that compiles IDL) and the remote-call layer that carries calls between processes. Generated code depends on
// nothing but this header and the generated interface headers, as the cross-apartment proxies do.
//
// A call travels as (interface ID, method number = vtable slot, list of values). Each value is a VARIANT
// whose type names the parameter's type: the integer, real, date, currency, boolean, error and string types by
// value, interfaces as VT_UNKNOWN (the receiver asks the object for the parameter's interface), GUIDs as VT_CLSID
// with byref pointing at the GUID (valid while the list lives; never a VARIANT the object sees), VARIANT
// parameters as themselves. The [in] values go out in parameter order; the [out] values (retval included) come
// back in parameter order.
//
// The client side: a remote proxy implements CvWireSite; each generated proxy holds the site, sends its
// call's [in] values with WxCall and unpacks the [out] ones. The server side: a generated stub unpacks the
// values, checks each against the parameter's type (RPC_X_BAD_STUB_DATA when one does not fit), calls the
// vtable method and packs the results. Both are registered per IID in one process-wide list (CvWxRegister).
#ifndef CV_WIRE_ABI_H
#define CV_WIRE_ABI_H

#include <Base/Export.h>
#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/StdUnknown.h>
#include <Com/Streams.h>

#include <algorithm>
#include <cstddef>
#include <list>
#include <new>
#include <vector>

CV_BEGIN_EXPORTS

// Values that cross; the list owns what its VARIANTs hold (strings, references), GUID values excepted.
struct CvWxValues {
  std::vector<VARIANT> v;
  CvWxValues() = default;
  CvWxValues(const CvWxValues&) = delete;
  CvWxValues& operator=(const CvWxValues&) = delete;
  ~CvWxValues() { Clear(); }
  void Clear() {
    for (VARIANT& x : v) {
      if (x.vt != VT_CLSID) VariantClear(&x);
    }
    v.clear();
  }
  // Takes over value (left VT_EMPTY).
  void Put(VARIANT* value) {
    v.push_back(*value);
    value->vt = VT_EMPTY;
  }
  // A GUID value, its GUID kept by the list.
  void PutGuid(const GUID& guid) {
    guids_.push_back(guid);
    VARIANT value;
    value.vt = VT_CLSID;
    value.byref = &guids_.back();
    v.push_back(value);
  }
  bool Is(unsigned i, VARTYPE vt) const { return i < v.size() && v[i].vt == vt; }
  bool IsInterface(unsigned i) const { return Is(i, VT_UNKNOWN) || Is(i, VT_DISPATCH); }

 private:
  std::list<GUID> guids_;  // stable addresses for the VT_CLSID values
};

// Damaged or ill-fitting call data.
constexpr HRESULT kCvWxBadData = static_cast<HRESULT>(0x800706F7L);

struct CvWireSite {
  // IUnknown of the remote proxy: identity, the interfaces the object answers, AddRef/Release.
  virtual HRESULT WxQueryInterface(REFIID iid, void** ppv) = 0;
  virtual ULONG WxAddRef() = 0;
  virtual ULONG WxRelease() = 0;
  // Runs method `method` of iid in the object's process with the [in] values (left as they are, but for a
  // stream's Write sent ahead of its answer, whose array of bytes is taken over and its value left empty); results
  // gets the [out] values when the object answered. RPC_E_DISCONNECTED, RPC_E_WRONG_THREAD and kCvWxBadData as
  // the call's own failures.
  virtual HRESULT WxCall(REFIID iid, unsigned method, const VARIANT* args, unsigned count,
                         CvWxValues* results) = 0;
};

// Base of every generated wire proxy: IUnknown goes to the remote proxy.
template <class I>
struct CvWxBase : I {
  using Itf = I;
  CvWireSite* s_ = nullptr;
  HRESULT QueryInterface(REFIID iid, void** ppv) override { return s_->WxQueryInterface(iid, ppv); }
  ULONG AddRef() override { return s_->WxAddRef(); }
  ULONG Release() override { return s_->WxRelease(); }
};

// Client side: the interface iid of the object an [out] value holds into *ppv (null when the value holds none).
inline HRESULT CvWxTakeInterface(const CvWxValues& results, unsigned i, REFIID iid, void** ppv) {
  *ppv = nullptr;
  if (!results.IsInterface(i)) return kCvWxBadData;
  IUnknown* p = results.v[i].punkVal;
  return p ? p->QueryInterface(iid, ppv) : S_OK;
}
// Server side: an [in] interface value as the parameter's interface (one reference, owned by the caller).
inline HRESULT CvWxGetInterface(const VARIANT* args, unsigned i, unsigned count, REFIID iid, void** ppv) {
  *ppv = nullptr;
  if (i >= count || (args[i].vt != VT_UNKNOWN && args[i].vt != VT_DISPATCH)) return kCvWxBadData;
  IUnknown* p = args[i].punkVal;
  return p ? p->QueryInterface(iid, ppv) : S_OK;
}
// Server side: an interface the method returned (one reference, taken over) as an [out] value.
inline void CvWxPutInterface(CvWxValues* results, void* itf) {
  VARIANT v;
  v.vt = VT_UNKNOWN;
  v.punkVal = static_cast<IUnknown*>(itf);
  results->Put(&v);
}
// Releases an interface reference held by a stub's local variable.
inline void CvWxRelease(void* itf) {
  if (itf) static_cast<IUnknown*>(itf)->Release();
}

// A structure's zero-terminated text field crosses as a string value (empty when the field is null) and lands in
// task memory that the receiver's caller frees, as the field's owner would have allocated it.
// Server side: the text the method returned, as a value; the method's task memory is freed.
inline void CvWxPutTaskText(CvWxValues* results, LPOLESTR text) {
  VARIANT v;
  v.vt = VT_EMPTY;
  if (text) {
    v.bstrVal = SysAllocString(text);
    if (v.bstrVal) v.vt = VT_BSTR;
  }
  CoTaskMemFree(text);
  results->Put(&v);
}
// Client side: the text of a value (VT_BSTR or VT_EMPTY) in task memory (null for an empty value).
inline HRESULT CvWxTaskText(const VARIANT& v, LPOLESTR* text) {
  *text = nullptr;
  if (v.vt != VT_BSTR) return S_OK;
  const UINT n = SysStringLen(v.bstrVal);
  *text = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(OLECHAR)));
  if (!*text) return E_OUTOFMEMORY;
  if (n) __builtin_memcpy(*text, v.bstrVal, n * sizeof(OLECHAR));
  (*text)[n] = 0;
  return S_OK;
}

// Arrays ([size_is] parameters) travel as one-dimensional arrays of their element type: the scalar types,
// VT_BSTR, VT_UNKNOWN and VT_VARIANT, and VT_UI1 bytes for GUIDs and untyped buffers. The most elements a
// stub makes room for on a peer's word.
constexpr unsigned long kCvWxMaxElements = 1ul << 20;
static_assert(kCvStreamCopyChunk <= kCvWxMaxElements, "a stream copy's Read of another process's stream fits a stub");
// The most bytes of [out] elements a stub sets aside on a peer's word (records can be large).
constexpr unsigned long long kCvWxMaxBytes = 1ull << 25;

// Packs count elements at data (of the array's element type) into *v. take: the elements' strings and
// references move into the array (the caller's copies are let go without freeing); else they are copied.
inline HRESULT CvWxPackArray(VARIANT* v, VARTYPE vt, const void* data, unsigned long count, bool take) {
  v->vt = VT_EMPTY;
  SAFEARRAY* psa = SafeArrayCreateVector(vt, 0, count);
  if (!psa) return E_OUTOFMEMORY;
  const ULONG size = psa->cbElements;
  auto* to = static_cast<unsigned char*>(psa->pvData);
  const auto* from = static_cast<const unsigned char*>(data);
  // Plain elements, and owned ones handed over, move as one block: a buffer of bytes is copied at once, not byte by
  // byte.
  const bool block = take || (vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_VARIANT);
  if (block && count) __builtin_memcpy(to, from, static_cast<size_t>(count) * size);
  for (unsigned long i = 0; !block && i < count; ++i, to += size, from += size) {
    if (vt == VT_BSTR) {
      BSTR text = *reinterpret_cast<const BSTR*>(from);
      if (text && !(*reinterpret_cast<BSTR*>(to) = SysAllocStringLen(text, SysStringLen(text)))) {
        SafeArrayDestroy(psa);
        return E_OUTOFMEMORY;
      }
    } else if (vt == VT_UNKNOWN) {
      IUnknown* p = *reinterpret_cast<IUnknown* const*>(from);
      if (p) p->AddRef();
      *reinterpret_cast<IUnknown**>(to) = p;
    } else if (FAILED(VariantCopy(reinterpret_cast<VARIANT*>(to), reinterpret_cast<const VARIANT*>(from)))) {
      SafeArrayDestroy(psa);
      return E_OUTOFMEMORY;
    }
  }
  v->vt = VT_ARRAY | vt;
  v->parray = psa;
  return S_OK;
}
// [in] zero-terminated strings as an array of strings.
inline HRESULT CvWxPackTexts(VARIANT* v, const OLECHAR* const* texts, unsigned long count) {
  v->vt = VT_EMPTY;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, count);
  if (!psa) return E_OUTOFMEMORY;
  for (unsigned long i = 0; i < count; ++i) {
    if (texts[i] && !(static_cast<BSTR*>(psa->pvData)[i] = SysAllocString(texts[i]))) {
      SafeArrayDestroy(psa);
      return E_OUTOFMEMORY;
    }
  }
  v->vt = VT_ARRAY | VT_BSTR;
  v->parray = psa;
  return S_OK;
}
// The elements of an array value of exactly count elements of vt, in place (null when count is zero).
inline bool CvWxArrayData(const VARIANT& v, VARTYPE vt, unsigned long count, void** data) {
  *data = nullptr;
  if (v.vt != (VT_ARRAY | vt) || !v.parray || v.parray->cDims != 1 || v.parray->rgsabound[0].cElements != count)
    return false;
  *data = v.parray->pvData;
  return true;
}
// Client side: moves an [out] array's elements (at most max) into the caller's buffer dst; with iid, the
// interface elements are asked for that interface. *got (when given) is the count that arrived.
inline HRESULT CvWxUnpackArray(CvWxValues& results, unsigned i, VARTYPE vt, void* dst, unsigned long max,
                               const IID* iid) {
  if (!results.Is(i, VT_ARRAY | vt) || !results.v[i].parray || results.v[i].parray->cDims != 1)
    return kCvWxBadData;
  SAFEARRAY* psa = results.v[i].parray;
  const unsigned long count = psa->rgsabound[0].cElements;
  if (count > max) return kCvWxBadData;
  const ULONG size = psa->cbElements;
  auto* from = static_cast<unsigned char*>(psa->pvData);
  auto* to = static_cast<unsigned char*>(dst);
  if (!iid) {
    // Moved as one block: the array no longer frees what it held.
    if (count) {
      __builtin_memcpy(to, from, static_cast<size_t>(count) * size);
      __builtin_memset(from, 0, static_cast<size_t>(count) * size);
    }
    return S_OK;
  }
  HRESULT hr = S_OK;
  for (unsigned long k = 0; k < count; ++k, from += size, to += size) {
    IUnknown* p = *reinterpret_cast<IUnknown**>(from);
    *reinterpret_cast<void**>(to) = nullptr;
    if (p && FAILED(p->QueryInterface(*iid, reinterpret_cast<void**>(to)))) hr = E_NOINTERFACE;
  }
  return hr;
}
// Server side: frees the elements of a stub's own buffer.
inline void CvWxFreeElements(VARTYPE vt, void* data, unsigned long count) {
  for (unsigned long i = 0; i < count; ++i) {
    if (vt == VT_BSTR) SysFreeString(static_cast<BSTR*>(data)[i]);
    else if (vt == VT_UNKNOWN && static_cast<IUnknown**>(data)[i]) static_cast<IUnknown**>(data)[i]->Release();
    else if (vt == VT_VARIANT) VariantClear(&static_cast<VARIANT*>(data)[i]);
  }
}
// Clears a VARIANT the caller packed, when it goes out of scope.
struct CvWxOwned {
  VARIANT* v;
  explicit CvWxOwned(VARIANT* value) : v(value) {}
  CvWxOwned(const CvWxOwned&) = delete;
  CvWxOwned& operator=(const CvWxOwned&) = delete;
  ~CvWxOwned() { VariantClear(v); }
};

// A SAFEARRAY parameter travels as an array value of its declared element type (VT_ARRAY | vt; a null array
// as a null parray). *v gets psa (not copied) when psa is null or holds elements of type vt; E_INVALIDARG
// (v left VT_EMPTY) when its elements are of another type or of none it records, as the wire would read
// them as what they are not.
inline HRESULT CvWxSafeArrayValue(VARIANT* v, VARTYPE vt, SAFEARRAY* psa) {
  v->vt = VT_EMPTY;
  VARTYPE held = VT_EMPTY;
  if (psa && (FAILED(SafeArrayGetVartype(psa, &held)) || held != vt)) return E_INVALIDARG;
  v->vt = VT_ARRAY | vt;
  v->parray = psa;
  return S_OK;
}

// Clears count VARIANTs the caller packed, when they go out of scope.
struct CvWxOwnedValues {
  VARIANT* v;
  unsigned count;
  CvWxOwnedValues(VARIANT* values, unsigned n) : v(values), count(n) {}
  CvWxOwnedValues(const CvWxOwnedValues&) = delete;
  CvWxOwnedValues& operator=(const CvWxOwnedValues&) = delete;
  ~CvWxOwnedValues() {
    for (unsigned i = 0; i < count; ++i) VariantClear(&v[i]);
  }
};

// The element count of array value i of results, or ~0ul when the value is not a one-dimensional array.
inline unsigned long CvWxArrayCount(const CvWxValues& results, unsigned i) {
  if (i >= results.v.size() || !(results.v[i].vt & VT_ARRAY) || !results.v[i].parray ||
      results.v[i].parray->cDims != 1)
    return ~0ul;
  return results.v[i].parray->rgsabound[0].cElements;
}

// Arrays of structures ([size_is] parameters whose elements are structures) travel by column: one array value
// per field of the structure (nested structures and fixed arrays flattened, as a single structure's fields
// are), each with one element per record: scalars as arrays of their type, GUIDs as VT_UI1 bytes (16 per
// record), BSTRs and zero-terminated texts as VT_BSTR (a null text as a null string), interfaces as
// VT_UNKNOWN and VARIANTs as VT_VARIANT. A structure's shape says where each field lies.
enum CvWxFieldKind : unsigned char { kCvWxScalar, kCvWxGuid, kCvWxBstr, kCvWxText, kCvWxInterface, kCvWxVariant };
struct CvWxField {
  CvWxFieldKind kind;
  VARTYPE vt;        // kCvWxScalar: the values' type (the field has that type's size)
  size_t offset;     // from the start of the record
  const IID* iid;    // kCvWxInterface: the field's interface
};
struct CvWxRecordShape {
  const CvWxField* fields;
  unsigned width;    // fields, and so values, per array
  size_t size;       // of one record
};

// Packs the count records at records into shape.width values at columns (left VT_EMPTY on failure). take:
// the records' strings, texts, interfaces and VARIANTs move into the values (the record's field left null or
// empty; a text's task memory is freed); else they are copied and the records stay as they are.
HRESULT CvWxPackRecords(VARIANT* columns, const CvWxRecordShape& shape, void* records, unsigned long count,
                        bool take);
// The record count of shape.width values at columns: S_OK when each is a one-dimensional array of its
// field's type and all hold the same count of records; kCvWxBadData otherwise.
HRESULT CvWxCountRecords(const VARIANT* columns, const CvWxRecordShape& shape, unsigned long* count);
// Client side: fills count records (zeroed by the caller) from columns whose count CvWxCountRecords gave. The
// strings and VARIANTs move out of the columns; texts land in task memory; interfaces are asked for the
// field's interface. All or nothing: on failure the records are zeroed again and nothing is kept.
HRESULT CvWxUnpackRecords(VARIANT* columns, const CvWxRecordShape& shape, void* records, unsigned long count);
// Server side: count [in] records (zeroed by the caller) that borrow the strings, texts and VARIANTs of the
// columns (valid while the values live) and hold one reference to each interface; CvWxReleaseRecordViews
// lets those go. kCvWxBadData (nothing held) when an interface does not answer its field's interface.
HRESULT CvWxViewRecords(const VARIANT* columns, const CvWxRecordShape& shape, void* records, unsigned long count);
void CvWxReleaseRecordViews(const CvWxRecordShape& shape, void* records, unsigned long count);
// Frees what records [from, to) own (texts, strings, interfaces, VARIANTs) and zeroes those fields.
void CvWxFreeRecords(const CvWxRecordShape& shape, void* records, unsigned long from, unsigned long to);

// A stub: runs method `method` of its interface on object with the [in] values, filling results.
// E_NOINTERFACE when the object does not answer the interface, kCvWxBadData when the values do not fit.
using CvWxStub = HRESULT (*)(IUnknown* object, unsigned method, const VARIANT* args, unsigned count,
                             CvWxValues* results);

struct CvWxEntry {
  const IID* iid;
  // The proxy over site, as the interface; destroy() deletes what make() returned.
  void* (*make)(CvWireSite* site);
  void (*destroy)(void* proxy);
  CvWxStub stub;
};

template <class P>
void* CvWxMake(CvWireSite* site) {
  P* p = new (std::nothrow) P;
  if (!p) return nullptr;
  p->s_ = site;
  return static_cast<typename P::Itf*>(p);
}
template <class P>
void CvWxDestroy(void* proxy) {
  delete static_cast<P*>(static_cast<typename P::Itf*>(proxy));
}

struct CvWxTable {
  const CvWxEntry* entries;
  unsigned count;
  CvWxTable* next;
};

// The process-wide list of wire tables lives in the automation core (cv_com), once per process.
void CvWxRegister(CvWxTable* table);
void CvWxUnregister(CvWxTable* table);
// The wire entry registered for iid (the most recently loaded module first), or false. On a miss the resolver
// (when one is set) is asked once to load the module that carries iid, and the tables are searched again.
bool CvWxFind(REFIID iid, CvWxEntry* out);
// Set by the COM runtime: loads the module that iid's registration names as its proxies' home and answers whether
// it did. Called without the tables' lock, never for a call it caused itself.
using CvWxResolver = bool (*)(REFIID iid);
void CvWxSetResolver(CvWxResolver resolver);

// A module's registration: linked while the module is loaded.
struct CvWxLink {
  CvWxTable* table;
  explicit CvWxLink(CvWxTable* t) : table(t) { CvWxRegister(table); }
  CvWxLink(const CvWxLink&) = delete;
  CvWxLink& operator=(const CvWxLink&) = delete;
  ~CvWxLink() { CvWxUnregister(table); }
};

CV_END_EXPORTS

#endif

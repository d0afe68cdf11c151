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
#include <Com/OleAuto.h>
#include <Com/StdUnknown.h>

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
  // Runs method `method` of iid in the object's process with the [in] values (left as they are); results gets
  // the [out] values when the object answered. RPC_E_DISCONNECTED, RPC_E_WRONG_THREAD and kCvWxBadData as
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
// The wire entry registered for iid (the most recently loaded module first), or false.
bool CvWxFind(REFIID iid, CvWxEntry* out);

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

// The contract between the interface proxies that idlc generates (X_Proxy.cpp, compiled into every module
// that compiles IDL) and the COM runtime that drives them. Generated code depends on nothing but this header
// and the generated interface headers, so even the lowest library (Com itself) can carry proxies.
//
// A proxy manager of the runtime implements CvProxySite. Each generated interface proxy holds the site and
// the real interface pointer of the object; its IUnknown methods go to the site (one identity), and each
// other method runs the real call on the object's apartment through PxCall with the caller's arguments
// (same address space: strings and buffers are used in place while the caller waits). Interface pointers
// that cross are converted: [in] ones for the object's apartment on the caller's thread, [out] ones for the
// caller's apartment on the object's thread.
//
// Proxy classes register themselves, per IID, in one process-wide list (CvPxRegister) that the runtime
// searches with CvPxFind; a module's entries leave the list when the module is unloaded. Proxy code lives in
// the module that registered it, so the runtime holds that module loaded while a proxy made from it exists.
#ifndef CV_PROXY_ABI_H
#define CV_PROXY_ABI_H

#include <Base/Export.h>
#include <Com/AutomationTypes.h>
#include <Com/StdUnknown.h>

#include <new>

CV_BEGIN_EXPORTS

struct CvProxySite {
  // IUnknown of the proxy manager: identity, interfaces answered by the object (cached), AddRef/Release.
  virtual HRESULT PxQueryInterface(REFIID iid, void** ppv) = 0;
  virtual ULONG PxAddRef() = 0;
  virtual ULONG PxRelease() = 0;
  // Runs fn(ctx) on a thread of the object's apartment while the caller pumps its own. Returns fn's result,
  // or RPC_E_WRONG_THREAD (caller outside the apartment that holds the proxy), CO_E_OBJNOTCONNECTED
  // (object disconnected), RPC_E_DISCONNECTED (object's apartment gone) without running fn. Error objects
  // the callee leaves on its thread reach the caller's thread.
  virtual HRESULT PxCall(HRESULT (*fn)(void* ctx), void* ctx) = 0;
  // Caller's thread: replaces *ppv (an interface of the caller's apartment, reference kept by the caller)
  // by a new reference usable in the object's apartment. *ppv null on failure.
  virtual HRESULT PxToCallee(REFIID iid, void** ppv) = 0;
  // Object's thread: replaces *ppv (a reference of the object's apartment, consumed) by a reference for the
  // caller's apartment. *ppv null on failure.
  virtual HRESULT PxToCaller(REFIID iid, void** ppv) = 0;
  // Arrays of interfaces or VARIANTs. Caller's thread: *psa (the caller's array, left as it is) becomes a
  // copy whose interfaces are converted for the callee; *psa null on failure.
  virtual HRESULT PxArrayToCallee(SAFEARRAY** psa) = 0;
  // Callee's thread: destroys a copy made by PxArrayToCallee.
  virtual void PxArrayDrop(SAFEARRAY* psa) = 0;
  // Callee's thread: converts the interfaces of an array the callee returned, in place, for the caller.
  virtual void PxArrayToCaller(SAFEARRAY* psa) = 0;
};

// [in] interface pointer converted for the callee. Drop() releases it on the callee's thread after the call;
// the destructor releases it (on the caller's thread) only when the call never ran.
struct CvPxIn {
  void* p = nullptr;
  HRESULT hr = S_OK;
  CvPxIn(CvProxySite* s, REFIID iid, void* in) : p(in) {
    if (p) hr = s->PxToCallee(iid, &p);
  }
  CvPxIn(const CvPxIn&) = delete;
  CvPxIn& operator=(const CvPxIn&) = delete;
  void Drop() {
    if (p) static_cast<IUnknown*>(p)->Release();
    p = nullptr;
  }
  ~CvPxIn() { Drop(); }
};

// [in, out] interface slot: the caller's value is swapped for a callee reference before the call; After()
// (callee's thread) turns what the callee left into a caller reference; the destructor releases the
// caller's original value then, or puts it back when the call never ran.
struct CvPxInOut {
  CvProxySite* s;
  const IID* iid;
  void** slot;
  void* orig = nullptr;
  bool ran = false;
  HRESULT hr = S_OK;
  CvPxInOut(CvProxySite* site, REFIID i, void** sl) : s(site), iid(&i), slot(sl) {
    if (!slot || !*slot) return;
    orig = *slot;
    hr = s->PxToCallee(i, slot);
    if (FAILED(hr)) *slot = orig;
  }
  CvPxInOut(const CvPxInOut&) = delete;
  CvPxInOut& operator=(const CvPxInOut&) = delete;
  void After() {
    ran = true;
    if (slot && *slot) s->PxToCaller(*iid, slot);
  }
  ~CvPxInOut() {
    if (!slot || !orig) return;
    if (ran) {
      static_cast<IUnknown*>(orig)->Release();
    } else {
      if (*slot) static_cast<IUnknown*>(*slot)->Release();
      *slot = orig;
    }
  }
};

// Interfaces held by VARIANTs: by-value VT_UNKNOWN and VT_DISPATCH elements cross; everything else is used
// in place.
inline bool CvPxHoldsInterface(const VARIANT& v) {
  return (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) && v.punkVal;
}
// A by-value array whose elements may be (or hold) interfaces.
inline bool CvPxArrayMayHold(const VARIANT& v) {
  if ((v.vt & (VT_ARRAY | VT_BYREF)) != VT_ARRAY || !v.parray) return false;
  const int element = v.vt & VT_TYPEMASK;
  return element == VT_UNKNOWN || element == VT_DISPATCH || element == VT_VARIANT;
}
// One copy per translation unit (internal linkage), so no module exports it.
static constexpr IID kCvPxDispatchIid = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline const IID& CvPxVariantIid(const VARIANT& v) { return v.vt == VT_DISPATCH ? kCvPxDispatchIid : IID_IUnknown; }

// [in] VARIANTs (one, or the argument array of DISPPARAMS): a shallow copy whose interfaces are converted for
// the callee. Drop() releases them on the callee's thread; the destructor when the call never ran.
struct CvPxInVars {
  static constexpr unsigned kInline = 8;
  VARIANT small[kInline];
  VARIANT* v = small;
  unsigned n = 0;
  HRESULT hr = S_OK;
  DISPPARAMS dp{};
  bool owned_ = false;  // v was allocated here
  CvProxySite* site;
  CvPxInVars(CvProxySite* s, const VARIANT* src, unsigned count) : site(s) { Copy(s, src, count); }
  CvPxInVars(CvProxySite* s, const DISPPARAMS* src) : site(s) {
    if (!src) return;
    dp = *src;
    Copy(s, src->rgvarg, src->cArgs);
    if (src->rgvarg) dp.rgvarg = v;
  }
  CvPxInVars(const CvPxInVars&) = delete;
  CvPxInVars& operator=(const CvPxInVars&) = delete;
  // Arrays without interfaces are used in place (the callee sees the caller's own array, as with a direct
  // call); only arrays carrying interfaces are copied.
  void Copy(CvProxySite* s, const VARIANT* src, unsigned count) {
    if (!src || !count) return;
    bool any = false;
    for (unsigned i = 0; i < count && !any; ++i) any = CvPxHoldsInterface(src[i]) || CvPxArrayMayHold(src[i]);
    if (!any) {
      v = const_cast<VARIANT*>(src);
      return;
    }
    if (count > kInline) v = new (std::nothrow) VARIANT[count];
    owned_ = v != small;
    if (!v) {
      v = small;
      hr = E_OUTOFMEMORY;
      return;
    }
    for (; n < count; ++n) {
      v[n] = src[n];
      if (CvPxArrayMayHold(v[n])) {
        HRESULT h = s->PxArrayToCallee(&v[n].parray);
        if (FAILED(h)) {
          hr = h;
          v[n].vt = VT_EMPTY;
        }
        continue;
      }
      if (!CvPxHoldsInterface(v[n])) continue;
      void* p = v[n].punkVal;
      HRESULT h = s->PxToCallee(CvPxVariantIid(v[n]), &p);
      v[n].punkVal = static_cast<IUnknown*>(p);
      if (FAILED(h)) {
        hr = h;
        v[n].vt = VT_EMPTY;
      }
    }
  }
  VARIANT* At(const VARIANT* original) { return original ? v : nullptr; }
  DISPPARAMS* Disp(const DISPPARAMS* original) { return original ? &dp : nullptr; }
  void Drop() {
    for (unsigned i = 0; i < n; ++i) {
      if (CvPxHoldsInterface(v[i])) v[i].punkVal->Release();
      if (CvPxArrayMayHold(v[i])) site->PxArrayDrop(v[i].parray);
    }
    n = 0;
  }
  ~CvPxInVars() {
    Drop();
    if (v != small && owned_) delete[] v;
  }
};

// [in] SAFEARRAY parameter: arrays flagged as holding interfaces or VARIANTs are copied for the callee.
struct CvPxInArray {
  CvProxySite* s;
  SAFEARRAY* a;
  bool owned = false;
  HRESULT hr = S_OK;
  CvPxInArray(CvProxySite* site, SAFEARRAY* in) : s(site), a(in) {
    if (!a || !(a->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT))) return;
    hr = s->PxArrayToCallee(&a);
    owned = SUCCEEDED(hr);
  }
  CvPxInArray(const CvPxInArray&) = delete;
  CvPxInArray& operator=(const CvPxInArray&) = delete;
  void Drop() {
    if (owned) s->PxArrayDrop(a);
    owned = false;
  }
  ~CvPxInArray() { Drop(); }
};

// Callee's thread: interfaces the callee returned in [out] VARIANTs become caller references.
inline void CvPxOutVars(CvProxySite* s, VARIANT* v, unsigned count) {
  for (unsigned i = 0; v && i < count; ++i) {
    if (CvPxArrayMayHold(v[i])) s->PxArrayToCaller(v[i].parray);
    if (!CvPxHoldsInterface(v[i])) continue;
    void* p = v[i].punkVal;
    if (FAILED(s->PxToCaller(CvPxVariantIid(v[i]), &p))) v[i].vt = VT_EMPTY;
    v[i].punkVal = static_cast<IUnknown*>(p);
  }
}

// Callee's thread: [out] interface pointers (count of them at pp) become caller references.
inline void CvPxOutItfs(CvProxySite* s, REFIID iid, void* pp, unsigned count = 1) {
  void** slots = static_cast<void**>(pp);
  for (unsigned i = 0; slots && i < count; ++i)
    if (slots[i]) s->PxToCaller(iid, &slots[i]);
}

// Callee's thread: the deferred part of an EXCEPINFO is filled in before the record goes back.
inline void CvPxFillIn(EXCEPINFO* e) {
  if (e && e->pfnDeferredFillIn) {
    e->pfnDeferredFillIn(e);
    e->pfnDeferredFillIn = nullptr;
  }
}

template <class F>
HRESULT CvPxRun(CvProxySite* s, F& body) {
  return s->PxCall([](void* c) -> HRESULT { return (*static_cast<F*>(c))(); }, &body);
}

// Base of every generated proxy: IUnknown goes to the manager.
template <class I>
struct CvPxBase : I {
  using Itf = I;
  CvProxySite* s_ = nullptr;
  I* t_ = nullptr;
  HRESULT QueryInterface(REFIID iid, void** ppv) override { return s_->PxQueryInterface(iid, ppv); }
  ULONG AddRef() override { return s_->PxAddRef(); }
  ULONG Release() override { return s_->PxRelease(); }
};

// One proxy class: make() builds it over the object's interface pointer (a reference the proxy does not own;
// the manager keeps it) and returns it as that interface; destroy() deletes what make() returned.
struct CvPxEntry {
  const IID* iid;
  void* (*make)(CvProxySite* site, void* target);
  void (*destroy)(void* proxy);
};

template <class P>
void* CvPxMake(CvProxySite* site, void* target) {
  P* p = new (std::nothrow) P;
  if (!p) return nullptr;
  p->s_ = site;
  p->t_ = static_cast<typename P::Itf*>(target);
  return static_cast<typename P::Itf*>(p);
}
template <class P>
void CvPxDestroy(void* proxy) {
  delete static_cast<P*>(static_cast<typename P::Itf*>(proxy));
}

struct CvPxTable {
  const CvPxEntry* entries;
  unsigned count;
  CvPxTable* next;
};

// The process-wide list of proxy tables lives in the automation core (cv_com), once per process: an inline
// variable here would be a GNU-unique symbol, and such a symbol pins every module that defines it (dlclose
// never unloads it). Each returns at once; the list is guarded inside.
void CvPxRegister(CvPxTable* table);
void CvPxUnregister(CvPxTable* table);
// The proxy class registered for iid (the most recently loaded module first), or false.
bool CvPxFind(REFIID iid, CvPxEntry* out);

// A module's registration: linked while the module is loaded.
struct CvPxLink {
  CvPxTable* table;
  explicit CvPxLink(CvPxTable* t) : table(t) { CvPxRegister(table); }
  CvPxLink(const CvPxLink&) = delete;
  CvPxLink& operator=(const CvPxLink&) = delete;
  ~CvPxLink() { CvPxUnregister(table); }
};

CV_END_EXPORTS

#endif

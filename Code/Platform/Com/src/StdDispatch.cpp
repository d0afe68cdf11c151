// CreateStdDispatch, DispGetIDsOfNames and DispInvoke: late binding that goes through a type info's
// GetIDsOfNames and Invoke and never around them, so synthesised type information works the same way.
#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>

#include <atomic>
#include <new>

namespace {

// The standard dispatch object. Its private IUnknown (handed to the creator) answers IUnknown and IDispatch;
// the IDispatch face delegates identity and lifetime to the controlling unknown.
class StdDispatch final : public IDispatch {
 public:
  StdDispatch(IUnknown* outer, void* instance, ITypeInfo* typeInfo)
      : outer_(outer ? outer : &inner_), instance_(instance), typeInfo_(typeInfo), inner_(this) {
    typeInfo_->AddRef();
  }

  IUnknown* Inner() { return &inner_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    typeInfo_->AddRef();
    *ppTInfo = typeInfo_;
    return S_OK;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(typeInfo_, rgszNames, cNames, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispInvoke(instance_, typeInfo_, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

 private:
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(StdDispatch* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
      } else if (riid == IID_IDispatch) {
        *ppv = static_cast<IDispatch*>(owner_);
      } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
      ULONG left = --refs_;
      if (left == 0) delete owner_;
      return left;
    }

   private:
    StdDispatch* owner_;
    std::atomic<ULONG> refs_{1};
  };

  ~StdDispatch() { typeInfo_->Release(); }

  IUnknown* outer_;
  void* instance_;
  ITypeInfo* typeInfo_;
  InnerUnknown inner_;
};

}  // namespace

extern "C" HRESULT CreateStdDispatch(IUnknown* punkOuter, void* pvThis, ITypeInfo* ptinfo, IUnknown** ppunkStdDisp) {
  if (!ppunkStdDisp) return E_INVALIDARG;
  *ppunkStdDisp = nullptr;
  if (!pvThis || !ptinfo) return E_INVALIDARG;
  auto* disp = new (std::nothrow) StdDispatch(punkOuter, pvThis, ptinfo);
  if (!disp) return E_OUTOFMEMORY;
  *ppunkStdDisp = disp->Inner();
  return S_OK;
}

extern "C" HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, OLECHAR** rgszNames, UINT cNames, DISPID* rgdispid) {
  if (!ptinfo) return E_NOTIMPL;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

extern "C" HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                              VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
  if (!ptinfo) return E_NOTIMPL;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}

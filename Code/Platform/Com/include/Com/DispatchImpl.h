// Base class for objects implementing a dual interface: the four IDispatch members go through the interface's
// type information (generated from its IDL library block), so late-bound calls reach the same vtable methods.
//
//   class Calc : public CvDispatchImpl<ICalc> {
//    public:
//     Calc() : CvDispatchImpl<ICalc>(CvTypeLib_CalcLib()) {}
//     ...IUnknown and ICalc methods...
//   };
//
// With a null table the object has no type information: GetTypeInfoCount gives 0 and GetTypeInfo,
// GetIDsOfNames and Invoke answer E_NOTIMPL.
#pragma once

#include <Base/Export.h>
#include <Com/InterfaceTraits.h>
#include <Com/StdAutomation.h>
#include <Com/TypeInfo.h>

#include <atomic>

CV_BEGIN_EXPORTS

template <class Itf>
class CvDispatchImpl : public Itf {
 public:
  explicit CvDispatchImpl(const CvTypeLibTable* table) : table_(table) {}
  CvDispatchImpl(const CvDispatchImpl&) = delete;
  CvDispatchImpl& operator=(const CvDispatchImpl&) = delete;

  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = table_ ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (!table_) return E_NOTIMPL;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    ITypeInfo* info = nullptr;
    HRESULT hr = TypeInfo(&info);
    if (SUCCEEDED(hr)) {
      info->AddRef();
      *ppTInfo = info;
    }
    return hr;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = TypeInfo(&info);
    return FAILED(hr) ? hr : info->GetIDsOfNames(rgszNames, cNames, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // Every call but the first finds the type information cached and hands over in a tail call.
    if (ITypeInfo* info = info_.load(std::memory_order_acquire))
      return info->Invoke(static_cast<Itf*>(this), dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                          puArgErr);
    return InvokeFirst(dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

 protected:
  ~CvDispatchImpl() {
    if (ITypeInfo* info = info_.load()) info->Release();
  }

 private:
  // The type information, fetched once per object; *ppInfo is borrowed (no reference for the caller).
  HRESULT TypeInfo(ITypeInfo** ppInfo) {
    if (ITypeInfo* cached = info_.load(std::memory_order_acquire)) {
      *ppInfo = cached;
      return S_OK;
    }
    if (!table_) return E_NOTIMPL;
    ITypeInfo* fresh = nullptr;
    HRESULT hr = CvGetTypeInfoOfTable(table_, CvIidOf<Itf>(), &fresh);
    if (FAILED(hr)) return hr;
    ITypeInfo* expected = nullptr;
    if (!info_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
      fresh->Release();  // another thread stored it first
      fresh = expected;
    }
    *ppInfo = fresh;
    return S_OK;
  }
  // Invoke before the type information is cached; out of line, so that the common call saves no registers.
  [[gnu::noinline]] HRESULT InvokeFirst(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams,
                                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    ITypeInfo* info = nullptr;
    HRESULT hr = TypeInfo(&info);
    if (FAILED(hr)) return hr;
    return info->Invoke(static_cast<Itf*>(this), dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                        puArgErr);
  }

  const CvTypeLibTable* table_;
  std::atomic<ITypeInfo*> info_{nullptr};
};

CV_END_EXPORTS

// A client's late-bound sink for the sample server's callbacks: Notify(text) answers "sink:" + text and counts
// its calls, remembering the thread they ran on and their text; it counts its strong external connections too.
// Given an object to echo through, Notify first calls that object's Echo(text) and answers "sink:" + echo + "+echo".
#pragma once

#include "SampleIds.h"

#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>

#include <atomic>
#include <string>
#include <thread>

class SampleSink : public CvObjectRoot, public IDispatch, public IExternalConnection {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<SampleSink, IDispatch>(),
                                             CvEntry<SampleSink, IExternalConnection>(), CvEndEntry()};
    return table;
  }
  DWORD AddConnection(DWORD type, DWORD) override {
    if (type == EXTCONN_STRONG) ++connections;
    return connections;
  }
  DWORD ReleaseConnection(DWORD type, DWORD, BOOL lastReleaseCloses) override {
    if (type == EXTCONN_STRONG) --connections;
    lastCloses = lastReleaseCloses != FALSE;
    return connections;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != kSinkNotify) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    calls.fetch_add(1);
    thread = std::this_thread::get_id();
    last = params->rgvarg[0].bstrVal;
    std::u16string text = u"sink:" + std::u16string(params->rgvarg[0].bstrVal);
    if (echo) {  // calls the server back while the server's call to the sink waits
      DISPPARAMS args{params->rgvarg, nullptr, 1, 0};
      VARIANT echoed;
      VariantInit(&echoed);
      const HRESULT hr = echo->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &args, &echoed, nullptr, nullptr);
      if (FAILED(hr)) return hr;
      text = u"sink:" + std::u16string(echoed.vt == VT_BSTR && echoed.bstrVal ? echoed.bstrVal : u"?") + u"+echo";
      VariantClear(&echoed);
    }
    if (result) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(text.c_str());
    }
    return S_OK;
  }

  IDispatch* echo = nullptr;  // when set, Notify calls its Echo with the text (the test keeps it alive)
  std::u16string last;        // the text of the last Notify
  std::atomic<int> calls{0};
  std::atomic<long> connections{0};
  std::atomic<bool> lastCloses{false};
  std::thread::id thread;
};

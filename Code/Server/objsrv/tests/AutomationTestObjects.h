// Test doubles of the automation tests: plain automation objects, a scripted IDispatch target and a fixture
// that attaches the library under a temporary machine state.
#pragma once

#include "ObjsrvTestSupport.h"

#include "CKSError.h"

#include <Base/StateRoot.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Makes a T (a CvObjectRoot class with a default constructor) and hands out the one reference.
template <class T>
ComPtr<T> KsTestMake() {
  T* object = new T();
  IUnknown* unknown = nullptr;
  if (FAILED(CvFinishCreation(object, IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return nullptr;
  ComPtr<T> held;
  held.Attach(object);  // the reference in `unknown` is the object's
  return held;
}

inline ULONG KsTestRefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

// An IDispatch whose members are scripted: names resolve through `ids`, calls go to `invoke`. Errors it
// reports through the thread are offered to callers (ISupportErrorInfo answers S_OK).
class KsTestDispatch : public CvObjectRoot, public IDispatch, public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<KsTestDispatch, IDispatch>(),
                                             CvEntry<KsTestDispatch, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      auto it = std::find_if(members.begin(), members.end(), [&](auto& m) { return m.first == names[i]; });
      if (it == members.end()) return CvSetErrorInfo(DISP_E_UNKNOWNNAME, u"Test", u"no such member");
      ids[i] = it->second;
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT*) override {
    calls.push_back(Call{id, flags, params ? *params : DISPPARAMS{}, {}});
    if (params) {
      for (UINT i = 0; i < params->cArgs; ++i) calls.back().args.push_back(params->rgvarg[i]);
    }
    return onInvoke ? onInvoke(result, excep) : S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

  struct Call {
    DISPID id;
    WORD flags;
    DISPPARAMS params;
    std::vector<VARIANTARG> args;  // shallow copies, valid only during the call
  };
  std::vector<std::pair<std::u16string, DISPID>> members;
  std::vector<Call> calls;
  std::function<HRESULT(VARIANT* result, EXCEPINFO* excep)> onInvoke;
};

// Every automation test runs with the library attached and its own machine state (the event log of listed
// codes goes there).
class KsAutomationTest : public ::testing::Test {
 protected:
  KsAutomationTest() {
    KsTestAttach();
    error_.SetErrorTable(KsGetModuleErrorTable());
    SetErrorInfo(0, nullptr);
  }
  ComPtr<IDispatch> NewObject() {
    ComPtr<KsTestDispatch> object = KsTestMake<KsTestDispatch>();
    return ComPtr<IDispatch>(static_cast<IDispatch*>(object.Get()));
  }

  CvTempStateRoot root_;
  CKSError error_;
};

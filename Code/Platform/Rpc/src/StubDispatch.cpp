// The servers of the runtime's own interfaces across processes (every other interface goes to the stub its
// module generated). Every argument is checked against the shape
// the method expects before anything is called: a peer's damaged request never reaches the object.
#include "StubDispatch.h"

#include "ByRefSlot.h"
#include "GeneratedCalls.h"

#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>

#include <memory>

namespace {

bool Is(const WireValues& args, size_t i, VARTYPE vt) { return i < args.size() && args[i].vt == vt; }

HRESULT QueryInterfaceStub(IUnknown* object, const WireValues& args) {
  if (args.size() != 1 || !Is(args, 0, VT_CLSID)) return kBadStubData;
  ComPtr<IUnknown> itf;
  return object->QueryInterface(args[0].guid, reinterpret_cast<void**>(&itf));
}

HRESULT ClassFactoryStub(IUnknown* object, uint16_t method, const WireValues& args, WireValues* results) {
  ComPtr<IClassFactory> factory;
  HRESULT hr = object->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (method == kMethodLockServer) {
    if (args.size() != 1 || !Is(args, 0, VT_BOOL)) return kBadStubData;
    return factory->LockServer(args[0].integer ? TRUE : FALSE);
  }
  if (method != kMethodCreateInstance || args.size() != 1 || !Is(args, 0, VT_CLSID)) return kBadStubData;
  ComPtr<IUnknown> made;
  hr = factory->CreateInstance(nullptr, args[0].guid, reinterpret_cast<void**>(&made));
  if (SUCCEEDED(hr)) results->push_back(WireInterface(made.Get()));
  return hr;
}

HRESULT GetIDsOfNamesStub(IDispatch* dispatch, const WireValues& args, WireValues* results) {
  if (args.size() < 2 || !Is(args, 0, VT_I4)) return kBadStubData;
  std::vector<const OLECHAR*> names;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!Is(args, i, VT_BSTR) || args[i].nullText) return kBadStubData;
    names.push_back(args[i].text.Get() ? args[i].text.Get() : u"");
  }
  std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
  const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names.data()),
                                             static_cast<UINT>(names.size()), static_cast<LCID>(args[0].integer),
                                             ids.data());
  for (DISPID id : ids) results->push_back(WireInt(id));
  return hr;
}

// Arguments: dispid, lcid, flags, named-argument count, the named dispids, then rgvarg in its order.
// Results: the result value, the index of a faulty argument, then the by-reference arguments' values in
// rgvarg's order.
HRESULT InvokeStub(IDispatch* dispatch, WireValues& args, WireValues* results, WireError* error) {
  for (size_t i = 0; i < 4; ++i) {
    if (!Is(args, i, VT_I4)) return kBadStubData;
  }
  const int64_t named = args[3].integer;
  if (named < 0 || static_cast<size_t>(named) > args.size() - 4) return kBadStubData;
  std::vector<DISPID> namedIds;
  for (int64_t i = 0; i < named; ++i) {
    if (!Is(args, 4 + i, VT_I4)) return kBadStubData;
    namedIds.push_back(static_cast<DISPID>(args[4 + i].integer));
  }
  std::vector<VARIANT> values(args.size() - 4 - named);
  // By-reference arguments refer to storage of the call's own; what the callee leaves there goes back.
  std::vector<std::unique_ptr<ByRefSlot>> slots;
  HRESULT hr = S_OK;
  size_t made = 0;
  for (; made < values.size() && SUCCEEDED(hr); ++made) {
    WireValue& arg = args[4 + named + made];
    if (arg.vt & VT_BYREF) {
      slots.push_back(std::make_unique<ByRefSlot>());
      hr = slots.back()->Make(arg, &values[made]);
    } else {
      hr = WireTakeVariant(&arg, &values[made]);
    }
  }
  if (SUCCEEDED(hr) && named > static_cast<int64_t>(values.size())) hr = kBadStubData;
  VARIANT result;
  VariantInit(&result);
  UINT argErr = 0;
  if (SUCCEEDED(hr)) {
    DISPPARAMS params{values.data(), namedIds.data(), static_cast<UINT>(values.size()), static_cast<UINT>(named)};
    hr = dispatch->Invoke(static_cast<DISPID>(args[0].integer), IID_NULL, static_cast<LCID>(args[1].integer),
                          static_cast<WORD>(args[2].integer), &params, &result, &error->info, &argErr);
    if (error->info.pfnDeferredFillIn) error->info.pfnDeferredFillIn(&error->info);
    error->present = hr == DISP_E_EXCEPTION;
  }
  for (size_t i = 0; i < made; ++i) VariantClear(&values[i]);
  WireValue out;
  if (SUCCEEDED(hr) && FAILED(WireTakeFromVariant(&result, &out))) hr = DISP_E_BADVARTYPE;
  VariantClear(&result);
  results->push_back(std::move(out));
  results->push_back(WireInt(argErr));
  for (auto& slot : slots) {
    WireValue back;
    if (SUCCEEDED(hr) && FAILED(slot->Result(&back))) hr = DISP_E_BADVARTYPE;
    results->push_back(std::move(back));
  }
  return hr;
}

// Arguments: index, lcid. Results: the containing library's ID, major and minor version and locale, the
// type's GUID.
HRESULT GetTypeInfoStub(IDispatch* dispatch, const WireValues& args, WireValues* results) {
  if (args.size() != 2 || !Is(args, 0, VT_I4) || !Is(args, 1, VT_I4)) return kBadStubData;
  ComPtr<ITypeInfo> info;
  HRESULT hr = dispatch->GetTypeInfo(static_cast<UINT>(args[0].integer), static_cast<LCID>(args[1].integer),
                                     reinterpret_cast<ITypeInfo**>(&info));
  if (FAILED(hr)) return hr;
  if (!info) return E_UNEXPECTED;
  ComPtr<ITypeLib> library;
  UINT index = 0;
  hr = info->GetContainingTypeLib(reinterpret_cast<ITypeLib**>(&library), &index);
  if (FAILED(hr)) return hr;  // type information of no library cannot be found by the caller
  TLIBATTR* libAttr = nullptr;
  if (FAILED(hr = library->GetLibAttr(&libAttr))) return hr;
  results->push_back(WireGuid(libAttr->guid));
  results->push_back(WireInt(libAttr->wMajorVerNum));
  results->push_back(WireInt(libAttr->wMinorVerNum));
  results->push_back(WireInt(libAttr->lcid));
  library->ReleaseTLibAttr(libAttr);
  TYPEATTR* typeAttr = nullptr;
  if (FAILED(hr = info->GetTypeAttr(&typeAttr))) {
    results->clear();
    return hr;
  }
  results->push_back(WireGuid(typeAttr->guid));
  info->ReleaseTypeAttr(typeAttr);
  return S_OK;
}

HRESULT DispatchStub(IUnknown* object, uint16_t method, WireValues& args, WireValues* results,
                     WireError* error) {
  ComPtr<IDispatch> dispatch;
  HRESULT hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) return hr;
  switch (method) {
    case kMethodGetTypeInfoCount: {
      if (!args.empty()) return kBadStubData;
      UINT count = 0;
      hr = dispatch->GetTypeInfoCount(&count);
      results->push_back(WireInt(count));
      return hr;
    }
    case kMethodGetTypeInfo: return GetTypeInfoStub(dispatch.Get(), args, results);
    case kMethodGetIDsOfNames: return GetIDsOfNamesStub(dispatch.Get(), args, results);
    case kMethodInvoke: return InvokeStub(dispatch.Get(), args, results, error);
    default: return kBadStubData;
  }
}

}  // namespace

void WireErrorClear(WireError* error) {
  for (EXCEPINFO* info : {&error->info, &error->objectInfo}) {
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
  }
  *error = WireError{};
}

void WireErrorTakeObject(HRESULT hr, WireError* error) {
  ComPtr<IErrorInfo> object;
  if (GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(&object)) != S_OK || !object || SUCCEEDED(hr)) return;
  error->object = true;
  object->GetGUID(&error->objectGuid);
  object->GetSource(&error->objectInfo.bstrSource);
  object->GetDescription(&error->objectInfo.bstrDescription);
  object->GetHelpFile(&error->objectInfo.bstrHelpFile);
  object->GetHelpContext(&error->objectInfo.dwHelpContext);
}

void WireErrorPublishObject(HRESULT hr, const WireError& error) {
  if (!error.object) return;
  const EXCEPINFO& info = error.objectInfo;
  CvSetErrorInfo(hr, info.bstrSource, info.bstrDescription, error.objectGuid, info.bstrHelpFile,
                 info.dwHelpContext);
}

HRESULT StubDispatch(IUnknown* object, REFIID iid, uint16_t method, WireValues& args, WireValues* results,
                     WireError* error) {
  if (iid == IID_IUnknown) {
    return method == kMethodQueryInterface ? QueryInterfaceStub(object, args) : kBadStubData;
  }
  if (iid == IID_IClassFactory) return ClassFactoryStub(object, method, args, results);
  if (iid == IID_IDispatch) return DispatchStub(object, method, args, results, error);
  return GeneratedStubDispatch(object, iid, method, args, results);
}

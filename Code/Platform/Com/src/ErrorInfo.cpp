// The per-thread error slot and CreateErrorInfo.
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>

#include "ErrorObject.h"

namespace {

// The calling thread's error object (one reference owned by the slot); released when the thread ends.
thread_local ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

extern "C" {

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  ComPtr<IErrorInfo> old = std::move(t_errorInfo);
  t_errorInfo = perrinfo;
  return S_OK;  // `old` is released here, after the slot holds its new value
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (!pperrinfo || dwReserved != 0) return E_INVALIDARG;
  *pperrinfo = t_errorInfo.Detach();
  return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  return CvCreator<ErrorObject>::CreateInstance(nullptr, IID_ICreateErrorInfo, reinterpret_cast<void**>(pperrinfo));
}

}  // extern "C"

HRESULT CvSetErrorInfo(HRESULT hr, const char16_t* source, const char16_t* description, REFGUID iid,
                       const char16_t* helpFile, DWORD helpContext) {
  ComPtr<ICreateErrorInfo> create;
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(CreateErrorInfo(&create)) && SUCCEEDED(create.As(&info))) {
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetHelpFile(const_cast<LPOLESTR>(helpFile));
    create->SetHelpContext(helpContext);
  }
  SetErrorInfo(0, info.Get());
  return hr;
}

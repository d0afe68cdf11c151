#include "ObjectCreation.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <vaultsvc/KsRepositoryMaintenance.h>

#include <Ccl/ErrorText.h>
#include <Ccl/_com_error.h>
#include <Ksl/ErrorReport.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <ComRuntime/Activation.h>

namespace {

constexpr UINT kIdsCannotCreate = 20000;      // "Cannot create instance of %1!ws!."
constexpr UINT kIdsCannotCreateRich = 20001;  // the same in rich markup

CString NameOfClass(REFCLSID clsid, const CString& given) {
  if (!given.IsEmpty()) return given;
  LPOLESTR progId = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId && *progId) {
    CString name(progId);
    CoTaskMemFree(progId);
    return name;
  }
  CoTaskMemFree(progId);
  char16_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return CString(text);
}

// What every failure goes through once the thread's error object (if any) was read.
HRESULT Report(HRESULT failure, REFCLSID clsid, const CString& className, DWORD flags, REFIID errorGuid) {
  const bool raise = flags & ObjectCreation::kReportRaise;
  if ((flags & ObjectCreation::kReportSilent) && !raise) return failure;
  const CString description = CcGetComErrorText(false);
  const CString name = NameOfClass(clsid, className);
  if (!raise) {
    SnapinMessageBox::Show(nullptr, ObjectCreation::RichMessage(name, description), kMbOk | kMbIconError,
                           CString(KSL::GetErrorReportInfo().caption));
    return failure;
  }
  CvSetErrorInfo(failure, KSL::GetErrorReportInfo().source, ObjectCreation::PlainMessage(name, description).GetString(),
                 errorGuid);
  CcThrowIfFailed(failure);
  return failure;
}

}  // namespace

CString ObjectCreation::PlainMessage(const CString& name, const CString& description) {
  CString text = FormatSnapinString(kIdsCannotCreate, {name.GetString()});
  if (!description.IsEmpty()) text += u'\n' + description;
  return text;
}

CString ObjectCreation::RichMessage(const CString& name, const CString& description) {
  CString text = FormatSnapinString(kIdsCannotCreateRich, {name.GetString()});
  if (!description.IsEmpty()) text += u"$NL" + description;
  return text;
}

HRESULT ObjectCreation::CreateInstance(REFCLSID clsid, REFIID iid, void** object, const CString& className,
                                       DWORD flags) {
  if (!object) return E_POINTER;
  *object = nullptr;
  HRESULT hr;
  {
    WaitCursor wait;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, iid,
                          object);
  }
  return FAILED(hr) ? Report(hr, clsid, className, flags, iid) : hr;
}

HRESULT ObjectCreation::CreateInServer(IUnknown* repository, REFCLSID clsid, IUnknown** object,
                                       const CString& className, DWORD flags) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IKSCommandSetCreator> creator;
  if (!repository || FAILED(repository->QueryInterface(IID_IKSCommandSetCreator, reinterpret_cast<void**>(&creator)))) {
    if (flags & kReportRaise) CcThrowIfFailed(E_NOINTERFACE);
    return E_NOINTERFACE;
  }
  HRESULT hr;
  {
    WaitCursor wait;
    hr = creator->CreateCommandSet(clsid, IID_IUnknown, object);
  }
  return FAILED(hr) ? Report(hr, clsid, className, flags, IID_IKSCommandSetCreator) : hr;
}

HRESULT KsCreateInstanceReporting(REFCLSID clsid, REFIID iid, void** object, const char16_t* className, DWORD flags) {
  return ObjectCreation::CreateInstance(clsid, iid, object, CString(className), flags);
}

HRESULT KsCreateInstanceInServer(IUnknown* repository, REFCLSID clsid, IUnknown** object, const char16_t* className,
                                 DWORD flags) {
  return ObjectCreation::CreateInServer(repository, clsid, object, CString(className), flags);
}

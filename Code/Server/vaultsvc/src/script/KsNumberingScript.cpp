#include "script/KsNumberingScript.h"

#include "CKSVBScript.h"

#include <CKSError.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

namespace edm {

const char16_t kKsNumberingFunction[] = u"IncreaseVersionNumber";

namespace {

// A script never shows user interface in the server.
constexpr int kNoUserInterface = 0;

// The evaluator's failure, with its description, becomes the caller's.
HRESULT Report(CKSError& error, CKSVBScript* script, HRESULT hr) {
  error.AssignFrom(script->Error());
  error.Publish();
  return hr;
}

HRESULT Load(CKSError& error, IUnknown* module, BSTR code, ComPtr<CKSVBScript>& script) {
  script.Attach(new CKSVBScript(module));
  HRESULT hr = script->Initialize(kNoUserInterface);
  if (SUCCEEDED(hr)) hr = script->AddCode(code);
  return FAILED(hr) ? Report(error, script.Get(), hr) : S_OK;
}

}  // namespace

HRESULT KsCheckNumberingScript(CKSError& error, IUnknown* module, BSTR code) {
  ComPtr<CKSVBScript> script;
  HRESULT hr = Load(error, module, code, script);
  if (FAILED(hr)) return hr;
  hr = script->CheckEntryPoint(BStr(kKsNumberingFunction), 1, 1);
  return FAILED(hr) ? Report(error, script.Get(), hr) : S_OK;
}

HRESULT KsRunNumberingScript(CKSError& error, IUnknown* module, BSTR code, IDispatch* versionable,
                             VARIANT* revision) {
  if (!revision) return error.Raise(E_POINTER);
  VariantClear(revision);
  if (!versionable) return error.Raise(E_POINTER);
  ComPtr<CKSVBScript> script;
  HRESULT hr = Load(error, module, code, script);
  if (FAILED(hr)) return hr;
  IDispatch* arguments[] = {versionable};
  hr = script->Run(BStr(kKsNumberingFunction), 1, arguments, revision);
  return FAILED(hr) ? Report(error, script.Get(), hr) : S_OK;
}

}  // namespace edm

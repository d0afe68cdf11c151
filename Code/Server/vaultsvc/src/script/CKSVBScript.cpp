#include "CKSVBScript.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ScriptCom/ScriptControl.h>
#include <objsrv/KsomErrors.h>

#include <exception>

namespace edm {

namespace {

constexpr char16_t kProgId[] = u"MSScriptControl.ScriptControl";
constexpr char16_t kLanguage[] = u"VBScript";
// "There is a VBScript error in line %ld at column %ld."
constexpr UINT kIdsScriptErrorPlace = 508;

// Frees a SAFEARRAY when it goes.
struct ArrayHolder {
  SAFEARRAY* array = nullptr;
  ~ArrayHolder() {
    if (array) SafeArrayDestroy(array);
  }
};

}  // namespace

CKSVBScript::CKSVBScript(IUnknown* module) : CKSEDMBase(0, module) { Error().SetInterfaceId(kKsVBScriptErrorGuid); }

CKSVBScript::~CKSVBScript() { control_.Reset(); }

// The control is another module: whatever escapes from it counts as its failure.
template <class Call>
HRESULT CKSVBScript::Guarded(Call&& call) {
  try {
    return call();
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CKSVBScript::Initialize(int allowUserInterface) {
  if (control_) return Error().Raise(E_UNEXPECTED);
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(kProgId, &clsid))) return Error().Raise(KSOM_E_CLASSNOTREGISTERED, 0, kProgId);
  ComPtr<IScriptControl> control;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IScriptControl,
                                reinterpret_cast<void**>(control.ReleaseAndGetAddressOf()));
  if (FAILED(hr) || !control) {
    const HRESULT created = FAILED(hr) ? hr : E_NOINTERFACE;
    Error().Raise(created);
    Error().Raise(KSOM_E_CANNOTCREATEINSTANCE, 1, kProgId);
    return created;
  }
  hr = Guarded([&] { return control->put_Language(BStr(kLanguage)); });
  if (SUCCEEDED(hr)) {
    hr = Guarded([&] { return control->put_AllowUI(allowUserInterface ? VARIANT_TRUE : VARIANT_FALSE); });
  }
  if (FAILED(hr)) return Error().TakeOver(hr, control.Get());
  control_ = std::move(control);
  return S_OK;
}

HRESULT CKSVBScript::AddCode(BSTR code) {
  if (!control_) return Error().Raise(E_UNEXPECTED);
  codeReady_ = false;
  HRESULT hr = Guarded([&] { return control_->Reset(); });
  if (SUCCEEDED(hr)) hr = Guarded([&] { return control_->AddCode(code); });
  if (FAILED(hr)) return ReportScriptError(hr);
  codeReady_ = true;
  return S_OK;
}

HRESULT CKSVBScript::CheckEntryPoint(BSTR name, int argumentCount, int isFunction) {
  if (!control_ || !codeReady_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IScriptProcedureCollection> procedures;
  HRESULT hr = Guarded([&] { return control_->get_Procedures(&procedures); });
  if (FAILED(hr)) return Error().TakeOver(hr, control_.Get());
  if (!procedures) return S_OK;
  const OLECHAR* shown = name ? name : u"";
  ComPtr<IScriptProcedure> procedure;
  hr = Guarded([&] { return procedures->get_Item(VariantValue(shown).Get(), &procedure); });
  if (FAILED(hr) || !procedure) return Error().Raise(KSEDM_E_PROCEDURENOTFOUND, 0, shown);
  LONG count = 0;
  VARIANT_BOOL function = VARIANT_FALSE;
  hr = Guarded([&] { return procedure->get_NumArgs(&count); });
  if (SUCCEEDED(hr)) hr = Guarded([&] { return procedure->get_HasReturnValue(&function); });
  if (FAILED(hr)) return Error().TakeOver(hr, procedure.Get());
  if (count != argumentCount) {
    return Error().Raise(KSEDM_E_UNEXPECTEDNUMARGS, 0, shown, static_cast<long>(count),
                         static_cast<long>(argumentCount));
  }
  if (function != VARIANT_FALSE && !isFunction) return Error().Raise(KSEDM_E_SUBEXPECTED, 0, shown);
  if (function == VARIANT_FALSE && isFunction) return Error().Raise(KSEDM_E_FUNCTIONEXPECTED, 0, shown);
  return S_OK;
}

HRESULT CKSVBScript::Run(BSTR name, int argumentCount, IDispatch** arguments, VARIANT* result) {
  if (!control_ || !codeReady_) return Error().Raise(E_UNEXPECTED);
  if (argumentCount < 0 || (argumentCount > 0 && !arguments)) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckEntryPoint(name, argumentCount, result != nullptr);
  if (FAILED(hr)) return hr;
  ArrayHolder holder;
  holder.array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(argumentCount));
  if (!holder.array) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < argumentCount; ++i) {
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_DISPATCH;
    element.pdispVal = arguments[i];  // copied by the store
    hr = SafeArrayPutElement(holder.array, &i, &element);
    if (FAILED(hr)) return Error().Raise(hr);
  }
  VariantValue value;
  hr = Guarded([&] { return control_->Run(name, &holder.array, value.Ptr()); });
  if (FAILED(hr)) return ReportScriptError(hr);
  if (result) {
    VariantClear(result);
    *result = value.Get();
    *value.Ptr() = VARIANT{};  // moved: the caller owns the value now
    VariantInit(value.Ptr());
  }
  return S_OK;
}

// The control's own description stays behind ours; hr (the control's failure) is what the caller gets.
HRESULT CKSVBScript::ReportScriptError(HRESULT hr) {
  if (!control_) return Error().Raise(E_UNEXPECTED);
  Error().TakeOver(hr, control_.Get(), KsLogging::Never);
  ComPtr<IScriptError> error;
  if (FAILED(Guarded([&] { return control_->get_Error(&error); })) || !error) {
    Error().Raise(KSEDM_E_VBSCRIPTERROR, 1, u"");
    return hr;
  }
  LONG line = 0, column = 0;
  if (SUCCEEDED(Guarded([&] { return error->get_Line(&line); })) && line != 0) {
    Guarded([&] { return error->get_Column(&column); });
    BStr place;
    if (SUCCEEDED(FormatStringFromId(kIdsScriptErrorPlace, &place, static_cast<long>(line),
                                     static_cast<long>(column)))) {
      Error().Raise(KSEDM_E_VBSCRIPTERROR, 1, place.Get());
      return hr;
    }
  }
  // Not tied to the source: the control's error object says what it can.
  BStr text;
  if (SUCCEEDED(Guarded([&] { return error->get_Source(&text); })) && text.Get()) Error().SetSource(text.Get());
  if (SUCCEEDED(Guarded([&] { return error->get_Description(&text); })) && text.Get()) {
    Error().SetDescription(text.Get());
  }
  if (SUCCEEDED(Guarded([&] { return error->get_HelpFile(&text); })) && text.Get()) Error().SetHelpFile(text.Get());
  LONG context = 0;
  if (SUCCEEDED(Guarded([&] { return error->get_HelpContext(&context); }))) {
    Error().SetHelpContext(static_cast<DWORD>(context));
  }
  Error().Raise(KSEDM_E_VBSCRIPTERROR, 1, u"");
  return hr;
}

}  // namespace edm

#include "DispatchCall.h"

#include "RuntimeError.h"

#include <Com/StdInterfaces.h>

namespace {

std::u16string Take(BSTR& text) {
  std::u16string out = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  text = nullptr;
  return out;
}

// Arguments go to Invoke last first.
std::vector<VARIANT> Reversed(std::vector<VariantValue>& args) {
  std::vector<VARIANT> out;
  out.reserve(args.size() + 1);
  for (auto it = args.rbegin(); it != args.rend(); ++it) out.push_back(it->Get());
  return out;
}

}  // namespace

DISPID DispatchCall::IdOf(IDispatch* object, const std::u16string& name, LCID lcid) {
  if (!object) throw RuntimeError::Of(424, u"Object required");
  if (name.empty()) return DISPID_VALUE;
  std::u16string copy = name;
  LPOLESTR names[] = {copy.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, lcid, &id);
  if (FAILED(hr)) {
    throw RuntimeError::Of(438, u"Object doesn't support this property or method: '" + name + u"'");
  }
  return id;
}

VariantValue DispatchCall::Invoke(IDispatch* object, DISPID id, WORD flags, DISPPARAMS* params, LCID lcid,
                                  const std::u16string& name) {
  VariantValue result;
  EXCEPINFO excep{};
  UINT argErr = 0;
  HRESULT hr = object->Invoke(id, IID_NULL, lcid, flags, params, result.Ptr(), &excep, &argErr);
  if (hr == DISP_E_EXCEPTION) {
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    RuntimeError e;
    e.number = excep.scode ? excep.scode : (excep.wCode ? MAKE_HRESULT(1, 10, excep.wCode) : E_FAIL);
    e.description = Take(excep.bstrDescription);
    e.source = Take(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
    if (e.number < 0 && (static_cast<uint32_t>(e.number) >> 16) == 0x800A) e.number &= 0xFFFF;
    throw e;
  }
  if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) {
    throw RuntimeError::Of(438, u"Object doesn't support this property or method: '" + name + u"'");
  }
  if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL) {
    throw RuntimeError::Of(450, u"Wrong number of arguments or invalid property assignment: '" + name + u"'");
  }
  if (hr == DISP_E_TYPEMISMATCH) throw RuntimeError::Of(13, u"Type mismatch: '" + name + u"'");
  if (FAILED(hr)) {
    RuntimeError e;
    e.number = hr;
    e.description = u"The call of '" + name + u"' failed";
    e.source = u"VBScript runtime error";
    throw e;
  }
  if (result.Type() & VT_BYREF) {
    VariantValue plain;
    VariantCopyInd(plain.Ptr(), result.Ptr());
    return plain;
  }
  return result;
}

VariantValue DispatchCall::Get(IDispatch* object, const std::u16string& name, std::vector<VariantValue>& args,
                               LCID lcid) {
  DISPID id = IdOf(object, name, lcid);
  std::vector<VARIANT> list = Reversed(args);
  DISPPARAMS params{list.data(), nullptr, static_cast<UINT>(list.size()), 0};
  return Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, lcid, name);
}

void DispatchCall::Put(IDispatch* object, const std::u16string& name, std::vector<VariantValue>& args,
                       const VARIANT& value, bool byRef, LCID lcid) {
  DISPID id = IdOf(object, name, lcid);
  std::vector<VARIANT> list;
  list.push_back(value);
  for (auto it = args.rbegin(); it != args.rend(); ++it) list.push_back(it->Get());
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{list.data(), &named, static_cast<UINT>(list.size()), 1};
  Invoke(object, id, byRef ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, &params, lcid, name);
}

VariantValue DispatchCall::NewEnum(IDispatch* object, LCID lcid) {
  if (!object) throw RuntimeError::Of(424, u"Object required");
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return Invoke(object, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, lcid, u"_NewEnum");
}

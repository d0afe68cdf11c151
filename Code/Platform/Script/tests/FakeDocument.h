// A late-bound object as the vault hands one to a script: a Name property, a Format method with two arguments,
// a Parts collection (Count, default Item, For Each) and a Fail method that raises an error through EXCEPINFO.
#pragma once

#include <Com/ComPtr.h>
#include <Com/EnumVariant.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Com/StdInterfaces.h>
#include <Com/VariantValue.h>

#include <string>
#include <vector>

class FakeDocument : public CvObjectRoot, public IDispatch {
 public:
  enum : DISPID { kName = 1, kFormat = 2, kParts = 3, kFail = 4, kCount = 5 };

  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<FakeDocument, IDispatch>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  static ComPtr<IDispatch> Make(FakeDocument** raw = nullptr) {
    ComPtr<IDispatch> out;
    CvCreator<FakeDocument>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
    if (raw) *raw = static_cast<FakeDocument*>(out.Get());
    return out;
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    static const std::pair<std::u16string, DISPID> kIds[] = {
        {u"name", kName}, {u"format", kFormat}, {u"parts", kParts}, {u"fail", kFail}, {u"count", kCount},
        {u"item", DISPID_VALUE}};
    std::u16string name = names[0];
    for (auto& c : name) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
    for (const auto& [n, id] : kIds) {
      if (n == name && count == 1) {
        ids[0] = id;
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT*) override {
    ++calls;
    if (!parts.empty()) return InvokeCollection(id, params, result);
    switch (id) {
      case kName:
        if (flags & DISPATCH_PROPERTYPUT) {
          name = VariantValue(params->rgvarg[0]);
          return S_OK;
        }
        return name.CopyTo(result);
      case kFormat: {
        if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        VariantValue a, b;
        // Arguments arrive last first.
        if (FAILED(VariantChangeType(a.Ptr(), &params->rgvarg[1], 0, VT_BSTR)) ||
            FAILED(VariantChangeType(b.Ptr(), &params->rgvarg[0], 0, VT_BSTR))) {
          return DISP_E_TYPEMISMATCH;
        }
        std::u16string text = std::u16string(a.Get().bstrVal) + u"/" + std::u16string(b.Get().bstrVal);
        VariantValue(text.c_str()).CopyTo(result);
        return S_OK;
      }
      case kParts: {
        FakeDocument* raw = nullptr;
        ComPtr<IDispatch> collection = Make(&raw);
        raw->parts = {u"a", u"b", u"c"};
        result->vt = VT_DISPATCH;
        result->pdispVal = collection.Detach();
        return S_OK;
      }
      case kFail:
        *excep = EXCEPINFO{};
        excep->scode = static_cast<SCODE>(0x80041234);
        excep->bstrSource = SysAllocString(u"FakeDocument");
        excep->bstrDescription = SysAllocString(u"the document is locked");
        return DISP_E_EXCEPTION;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  VariantValue name{u"Spec"};
  std::vector<std::u16string> parts;
  int calls = 0;

 private:
  HRESULT InvokeCollection(DISPID id, DISPPARAMS* params, VARIANT* result) {
    if (id == kCount) return VariantValue(static_cast<LONG>(parts.size())).CopyTo(result);
    if (id == DISPID_VALUE && params->cArgs == 1) {
      VariantValue index;
      if (FAILED(VariantChangeType(index.Ptr(), &params->rgvarg[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
      LONG i = index.Get().lVal;
      if (i < 0 || i >= static_cast<LONG>(parts.size())) return DISP_E_BADINDEX;
      return VariantValue(parts[i].c_str()).CopyTo(result);
    }
    if (id == DISPID_NEWENUM) {
      std::vector<VariantValue> items;
      for (const auto& p : parts) items.emplace_back(p.c_str());
      std::vector<VARIANT> raw;
      for (auto& item : items) raw.push_back(item.Get());
      IEnumVARIANT* e = nullptr;
      HRESULT hr = CvCreateEnumVariant(raw.data(), static_cast<ULONG>(raw.size()), &e);
      if (FAILED(hr)) return hr;
      result->vt = VT_UNKNOWN;
      result->punkVal = e;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

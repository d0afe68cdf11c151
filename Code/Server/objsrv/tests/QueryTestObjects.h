// Small test objects of the query tests.
#pragma once

#include <Com/StdInterfaces.h>
#include <Com/VariantValue.h>

#include <string>
#include <vector>

// An automation collection read by late binding: "Count" and "Item" (VT_I4 index), with the indexes asked.
class ValueList final : public IDispatch {
 public:
  explicit ValueList(std::vector<VariantValue> items) : items_(std::move(items)) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    const std::u16string name(names[0]);
    if (name == u"Count") *ids = 1;
    else if (name == u"Item") *ids = 2;
    else return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id == 1) {
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(items_.size());
      return S_OK;
    }
    if (params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return DISP_E_TYPEMISMATCH;
    const LONG index = params->rgvarg[0].lVal;
    asked.push_back(index);
    if (index < 0 || index >= static_cast<LONG>(items_.size())) return DISP_E_BADINDEX;
    return items_[index].CopyTo(result);
  }
  std::vector<LONG> asked;

 private:
  std::vector<VariantValue> items_;
};


// The row record of a table view and the small argument helpers its operations share.
#pragma once

#include "CKSTableViewCollection.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

#include <vector>

// One row. A row added by Add holds its item (and key); a row written in, added by ID or read from an engine
// holds IDs (idsSet: its object is opened by ids[0]) and, while fetched or written, values.
struct CKSTableViewCollection::Row {
  Row() = default;
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  ~Row();

  LONG idsSet = 0;
  GUID contextId{};
  double moment = 0;
  LONG inContext = 0;
  GUID singleId{};
  std::vector<GUID> ids;  // idsPerRow entries, or none (not known yet, or rows made by Add)
  bool hasValues = false;
  std::vector<VariantValue> values;  // hiddenColumns + columnCount entries when hasValues
  // The row's subscriptions to its live object's property sets (Unadvised when the row goes).
  std::vector<ComPtr<IConnectionPoint>> propertySources;
  std::vector<DWORD> propertyCookies;
  VariantValue item;
  BStr key;
  VariantValue data;

  void DropValues() {
    values.clear();
    hasValues = false;
  }
};

// A part of a combined view: the part (counted), its row count as last seen, and the cookie of the sink that
// forwards its events.
struct CKSTableViewCollection::Part {
  ComPtr<IKSTableView> view;
  LONG rows = 0;
  DWORD cookie = 0;
  bool advised = false;
};

// The combined view's receiver of its parts' events (IKSEventSinkHost): a part of the view, counted with it,
// not handed out by QueryInterface.
class CKSTableViewCollection::PartEvents final : public IKSEventSinkHost {
 public:
  explicit PartEvents(CKSTableViewCollection* view) : view_(view) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSEventSinkHost) return E_NOINTERFACE;
    *ppv = static_cast<IKSEventSinkHost*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return view_->CKSBase::AddRef(); }
  ULONG Release() override { return view_->CKSBase::Release(); }
  HRESULT DetachSink(LONG) override { return S_OK; }
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override {
    return view_->PartBeforeChange(tag, 1, item, allowed);
  }
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override {
    return view_->PartBeforeChange(tag, 2, item, allowed);
  }
  HRESULT ItemAdded(LONG, LONG, REFIID, IUnknown*) override { return E_NOTIMPL; }
  HRESULT ItemRemoved(LONG, REFIID, IUnknown*) override { return E_NOTIMPL; }
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override { return view_->PartAfterAdd(tag, item, position); }
  HRESULT AfterRemove(LONG tag, VARIANT* item) override { return view_->PartAfterRemove(tag, item); }
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG from, VARIANT* to) override {
    return view_->PartMoved(tag, item, from, to);
  }

 private:
  CKSTableViewCollection* const view_;
};

// The receiver of the live row objects' property events: a part of the view, counted with it, reached only
// through the view's property sink.
class CKSTableViewCollection::PropertyEvents final : public IKSPropertyEvents {
 public:
  explicit PropertyEvents(CKSTableViewCollection* view) : view_(view) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSPropertyEvents) return E_NOINTERFACE;
    *ppv = static_cast<IKSPropertyEvents*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return view_->CKSBase::AddRef(); }
  ULONG Release() override { return view_->CKSBase::Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT PropertyWritten(IDispatch*, VARIANT*) override { return S_OK; }
  HRESULT CanReadProperty(IDispatch*, VARIANT_BOOL*) override { return S_OK; }
  HRESULT PropertyChanged(BSTR ownerId, IDispatch* property) override {
    return view_->OnPropertyChanged(ownerId, property);
  }

 private:
  CKSTableViewCollection* const view_;
};

namespace KsTableView {

// The value a VARIANT stands for: automation callers pass arguments as VT_BYREF | VT_VARIANT.
inline const VARIANT& Deref(const VARIANT& v) {
  return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? *v.pvarVal : v;
}

// An optional argument: absent (S_FALSE), present (S_OK) or malformed (E_INVALIDARG).
inline HRESULT Presence(const VARIANT& given) {
  const VARIANT& v = Deref(given);
  if (v.vt == VT_EMPTY) return S_FALSE;
  if (v.vt == VT_ERROR) return v.scode == DISP_E_PARAMNOTFOUND ? S_FALSE : E_INVALIDARG;
  return S_OK;
}

// The text of a key index (VT_BSTR, also by reference), or null when the index is not a text.
inline const OLECHAR* KeyText(const VARIANT& given) {
  const VARIANT& index = Deref(given);
  if (index.vt == VT_BSTR) return index.bstrVal ? index.bstrVal : u"";
  if (index.vt == (VT_BSTR | VT_BYREF) && index.pbstrVal) return *index.pbstrVal ? *index.pbstrVal : u"";
  return nullptr;
}

// An interface pointer as a counted VT_DISPATCH / VT_UNKNOWN value.
inline VariantValue DispatchVariant(IDispatch* object) {
  VariantValue v;
  v.Ptr()->vt = VT_DISPATCH;
  v.Ptr()->pdispVal = object;
  if (object) object->AddRef();
  return v;
}
inline VariantValue UnknownVariant(IUnknown* object) {
  VariantValue v;
  v.Ptr()->vt = VT_UNKNOWN;
  v.Ptr()->punkVal = object;
  if (object) object->AddRef();
  return v;
}

inline VARIANT PositionVariant(LONG position) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = position;
  return v;
}

}  // namespace KsTableView

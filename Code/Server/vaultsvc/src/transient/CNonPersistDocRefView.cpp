#include "CNonPersistDocRefView.h"

#include "edm/KsEdmCodes.h"

#include <new>

namespace edm {

namespace {

constexpr OLECHAR kIncludeReferenced[] = u"NPSDocRefView._IncludeReferenced";
constexpr OLECHAR kDirection[] = u"NPSDocRefView._DocRefDirection";
constexpr LONG kLastSetting = 2;

}  // namespace

CNonPersistDocRefView::CNonPersistDocRefView(IUnknown* delegate, IUnknown* section, IUnknown* module)
    : CKSNonPersistBase(delegate, section, module) {
  InitNonPersistClass(IID_IKSDocRefView, static_cast<IKSDocRefView*>(this));
}

HRESULT CNonPersistDocRefView::Create(CKSError& error, IUnknown* delegate, IUnknown* section, IUnknown* module,
                                      CNonPersistDocRefView** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = new (std::nothrow) CNonPersistDocRefView(delegate, section, module);
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

void* CNonPersistDocRefView::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocRefView) {
    return static_cast<IKSDocRefView*>(this);
  }
  return CKSNonPersistBase::GetInterface(iid);
}

HRESULT CNonPersistDocRefView::ReadSetting(const OLECHAR* name, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  HRESULT hr = GetLong(name, value);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistDocRefView::WriteSetting(const OLECHAR* name, LONG value) {
  if (value < 0 || value > kLastSetting) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutLong(name, value);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistDocRefView::get_IncludeReferenced(LONG* include) { return ReadSetting(kIncludeReferenced, include); }
HRESULT CNonPersistDocRefView::put_IncludeReferenced(LONG include) { return WriteSetting(kIncludeReferenced, include); }
HRESULT CNonPersistDocRefView::get_DocRefDirection(LONG* direction) { return ReadSetting(kDirection, direction); }
HRESULT CNonPersistDocRefView::put_DocRefDirection(LONG direction) { return WriteSetting(kDirection, direction); }

HRESULT CNonPersistDocRefView::get_DocRefType(IDispatch** type) {
  if (!type) return Error().Raise(E_INVALIDARG);
  *type = nullptr;
  if (!type_) return Error().Raise(KSEDM_E_NODOCREFTYPEASSOCIATED);
  ComPtr<IDispatch> held = type_;
  *type = held.Detach();
  return S_OK;
}

HRESULT CNonPersistDocRefView::put_DocRefType(IDispatch* type) {
  type_ = type;
  return S_OK;
}

}  // namespace edm

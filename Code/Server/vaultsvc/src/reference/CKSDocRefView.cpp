#include "CKSDocRefView.h"

#include "reference/KsDocRefQueries.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <new>

namespace edm {

namespace {

constexpr OLECHAR kIncludeReferencedPath[] = u"KSDocRefViewPropertySet._INCLUDEREFERENCED";
constexpr OLECHAR kDirectionPath[] = u"KSDocRefViewPropertySet._DOCREFDIRECTION";
// Both settings are 0, 1 or 2.
constexpr ULONG kLastSetting = 2;
constexpr LONG kIncoming = 1;
constexpr LONG kBothDirections = 2;
constexpr LONG kRecursive = 2;
// Settings are local properties of element type 4 (32-bit numbers).
constexpr LONG kOwn = 1;
constexpr LONG kLongElement = 4;

}  // namespace

CKSDocRefView::CKSDocRefView(IUnknown* module) : CKSEDMBase(0, module) {
  InitModelClass(IID_IKSDocRefView, static_cast<IKSDocRefView*>(this));
}

void* CKSDocRefView::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocRefView) {
    return static_cast<IKSDocRefView*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSDocRefView::Create(IUnknown* module, IUnknown* section, IUnknown* owner, IKSDocRefView** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CKSDocRefView> made;
  made.Attach(new (std::nothrow) CKSDocRefView(module));
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->InitializeObject(section, owner);
  if (FAILED(hr)) return hr;
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSDocRefView::GetClassID(BSTR* text) {
  if (text) *text = nullptr;
  return E_NOTIMPL;
}

HRESULT CKSDocRefView::ReadSetting(const OLECHAR* path, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  if (!Bound()) return Error().Raise(KSEDM_E_DOCREFVIEWNOTINITIALIZED);
  VariantValue read;
  HRESULT hr = PersistentObject()->GetAttribute(BStr(path).Get(), read.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (read.Type() == VT_I4) *value = read.Get().lVal;
  return S_OK;
}

HRESULT CKSDocRefView::WriteSetting(const OLECHAR* path, LONG value) {
  if (!Bound()) return Error().Raise(KSEDM_E_DOCREFVIEWNOTINITIALIZED);
  if (static_cast<ULONG>(value) > kLastSetting) return Error().Raise(E_INVALIDARG);
  const VariantValue written(value);
  HRESULT hr = PersistentObject()->SetAttribute(kOwn, kLongElement, BStr(path).Get(), written.Get());
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSDocRefView::get_IncludeReferenced(LONG* include) { return ReadSetting(kIncludeReferencedPath, include); }
HRESULT CKSDocRefView::put_IncludeReferenced(LONG include) { return WriteSetting(kIncludeReferencedPath, include); }
HRESULT CKSDocRefView::get_DocRefDirection(LONG* direction) { return ReadSetting(kDirectionPath, direction); }
HRESULT CKSDocRefView::put_DocRefDirection(LONG direction) { return WriteSetting(kDirectionPath, direction); }

HRESULT CKSDocRefView::get_DocRefType(IDispatch** type) {
  if (!type) return Error().Raise(E_INVALIDARG);
  *type = nullptr;
  if (!Bound()) return Error().Raise(KSEDM_E_DOCREFVIEWNOTINITIALIZED);
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsDocRefViewTypeLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD || hr == KSOM_E_OBJECTNOTFOUND || (SUCCEEDED(hr) && !child)) {
    return Error().Raise(KSEDM_E_NODOCREFTYPEASSOCIATED);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(wrapper.Get(), kKsDocRefTypeIid, type);
}

// The former type goes first; a failure to link the new one revokes the section's work.
HRESULT CKSDocRefView::put_DocRefType(IDispatch* type) {
  if (!Bound()) return Error().Raise(KSEDM_E_DOCREFVIEWNOTINITIALIZED);
  ComPtr<IKSObject> typeObject;
  HRESULT hr = S_OK;
  if (type && FAILED(hr = KsGetPersistentObjectInterface(this, type, &typeObject))) return hr;
  hr = PersistentObject()->RemoveUniqueChild(kKsDocRefViewTypeLink);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD || hr == KSOM_E_OBJECTNOTFOUND || hr == KSOM_E_CANNOTDELETERELATION) {
    Error().ClearErrorInfo();
    hr = S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (!typeObject) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, typeObject.Get(), kKsDocRefViewTypeLink, 0);
  if (FAILED(hr)) {
    GetSection()->Abort();
    return Error().TakeOver(hr, PersistentObject());
  }
  return S_OK;
}

HRESULT CKSDocRefView::ApplyToQuery(IKSObjectQuery* query, IKSObjectQuery** result) {
  if (!result) return Error().Raise(E_POINTER);
  *result = nullptr;
  if (!query) return Error().Raise(E_INVALIDARG);
  LONG include = 0, direction = 0;
  HRESULT hr = get_IncludeReferenced(&include);
  if (FAILED(hr)) return hr;
  if (include == 0) {
    query->AddRef();
    *result = query;
    return S_OK;
  }
  if (FAILED(hr = get_DocRefDirection(&direction))) return hr;
  ComPtr<IDispatch> type;
  hr = get_DocRefType(&type);
  if (hr == KSEDM_E_NODOCREFTYPEASSOCIATED) {
    Error().ClearErrorInfo();  // no type: every type
  } else if (FAILED(hr)) {
    return Error().Raise(hr);
  }
  const bool recursive = include == kRecursive;
  ComPtr<IKSObjectQuery> reached, other, united;
  const KsDocRefWalk first{direction == kIncoming || direction == kBothDirections, recursive, true};
  if (FAILED(hr = KsBuildDocRefQuery(*this, type.Get(), false, first, query, -1, &reached))) return hr;
  if (direction == kBothDirections) {
    const KsDocRefWalk outgoing{false, recursive, true};
    if (FAILED(hr = KsBuildDocRefQuery(*this, type.Get(), false, outgoing, query, -1, &other))) return hr;
    if (FAILED(hr = KsUniteQueries(*this, reached.Get(), other.Get(), &united))) return hr;
    reached = std::move(united);
  }
  return KsUniteQueries(*this, reached.Get(), query, result);
}

}  // namespace edm

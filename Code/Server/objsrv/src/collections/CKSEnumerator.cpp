#include "CKSEnumerator.h"

#include "CKSLinkInfo.h"
#include "KsErrorTable.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <memory>
#include <new>

CKSEnumerator::CKSEnumerator(LONG kind, IUnknown* creator, IKSLinkSectionSite* section, IEnumKSLINK* source,
                             LONG endSelector)
    : CKSObjectCounter(creator),
      creator_(creator),
      kind_(kind),
      endSelector_(endSelector),
      source_(source),
      section_(section),
      connection_(section) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_DKSEnumerator);
  InitTypeInfo(IID_DKSEnumerator, static_cast<DKSEnumerator*>(this));
}

HRESULT CKSEnumerator::CreateInstance(CKSError& error, LONG kind, IUnknown* creator, IKSLinkSectionSite* section,
                                      IEnumKSLINK* source, LONG endSelector, DKSEnumerator** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  CKSEnumerator* enumerator = new (std::nothrow) CKSEnumerator(kind, creator, section, source, endSelector);
  if (!enumerator) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = enumerator->CKSBase::QueryInterface(IID_DKSEnumerator, reinterpret_cast<void**>(out));
  if (FAILED(hr)) error.AssignFrom(enumerator->Error());
  enumerator->CKSBase::Release();
  return hr;
}

void* CKSEnumerator::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSEnumerator) return static_cast<DKSEnumerator*>(this);
  if (iid == IID_IEnumVARIANT) return static_cast<IEnumVARIANT*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

void CKSEnumerator::OnAddConnection(LONG) { connection_.Add(); }
void CKSEnumerator::OnReleaseConnection(LONG) { connection_.Release(); }

HRESULT CKSEnumerator::get_Kind(LONG* kind) {
  if (!kind) return Error().Raise(E_INVALIDARG);
  *kind = kind_;
  return S_OK;
}

HRESULT CKSEnumerator::get_NewEnum(IUnknown** enumerator) {
  if (!enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = static_cast<IEnumVARIANT*>(this);
  AddRef();
  return S_OK;
}

HRESULT CKSEnumerator::Fail(HRESULT hr, IUnknown* callee) {
  Error().CopyErrorInfo(hr, callee);
  Error().LogIfListed(hr);
  return hr;
}

// The item of one link: a link info (kind 1) or the typed wrapper of the object at the selected end.
HRESULT CKSEnumerator::MakeItem(const KSLINK& link, IDispatch** out) {
  if (kind_ == 1) {
    HRESULT hr = CKSLinkInfo::CreateInstance(Error(), creator_.Get(), link, section_.Get(), out);
    if (FAILED(hr)) Error().Publish();
    return hr;
  }
  const GUID& id = endSelector_ ? link.parentId : link.childId;
  HRESULT hr = section_->OpenTypedObject(id, out);
  if (FAILED(hr)) return Fail(hr, section_.Get());
  return hr;
}

HRESULT CKSEnumerator::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  if (!section_) return Error().Raise(E_UNEXPECTED);
  if (!rgVar || !pCeltFetched) return Error().Raise(E_INVALIDARG);
  *pCeltFetched = 0;
  if (!source_) return Error().Raise(E_UNEXPECTED);
  std::unique_ptr<KSLINK[]> links(new (std::nothrow) KSLINK[celt ? celt : 1]);
  if (!links) return Error().Raise(E_OUTOFMEMORY);
  ULONG fetched = 0;
  HRESULT sourceHr = source_->Next(celt, links.get(), &fetched);
  if (FAILED(sourceHr)) return Fail(sourceHr, source_.Get());
  if (fetched > celt) fetched = celt;  // a source that over-reports cannot make us write past the array
  for (ULONG i = 0; i < fetched; ++i) {
    VariantInit(&rgVar[i]);
    rgVar[i].vt = VT_DISPATCH;
    HRESULT hr = MakeItem(links[i], &rgVar[i].pdispVal);
    if (FAILED(hr)) {
      for (ULONG j = 0; j <= i; ++j) {
        VariantValue taken;
        taken.Attach(&rgVar[j]);  // given back: freed here, the slot left empty
      }
      return hr;
    }
  }
  *pCeltFetched = fetched;
  return sourceHr;
}

HRESULT CKSEnumerator::Skip(ULONG celt) {
  if (!source_) return Error().Raise(E_UNEXPECTED);
  return source_->Skip(celt);
}

HRESULT CKSEnumerator::Reset() {
  if (!source_) return Error().Raise(E_UNEXPECTED);
  return source_->Reset();
}

HRESULT CKSEnumerator::Clone(IEnumVARIANT** ppEnum) {
  if (!ppEnum) return Error().Raise(E_INVALIDARG);
  *ppEnum = nullptr;
  if (!source_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IEnumKSLINK> sourceClone;
  HRESULT hr = source_->Clone(&sourceClone);
  if (FAILED(hr)) return Fail(hr, source_.Get());
  CKSEnumerator* clone =
      new (std::nothrow) CKSEnumerator(kind_, creator_.Get(), section_.Get(), sourceClone.Get(), endSelector_);
  if (!clone) return Error().Raise(E_OUTOFMEMORY);  // sourceClone goes with its holder
  *ppEnum = static_cast<IEnumVARIANT*>(clone);       // the creation reference goes to the caller
  return S_OK;
}

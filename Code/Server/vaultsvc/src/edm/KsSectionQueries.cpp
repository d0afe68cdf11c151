#include "KsSectionQueries.h"

#include "edm/CKSEDMBase.h"
#include "KsWrapperErrors.h"

#include <Com/ComPtr.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

// query's engine set asked for a new, empty set of its store, which section wraps as an object query.
HRESULT WrapEmptySetOf(CKSEDMBase* wrapper, IKSSection2* section, IKSObjectQuery* query, IKSObjectQuery** result) {
  ComPtr<IKSEngineQuery> engineSet;
  HRESULT hr = query->get_EngineQuery(&engineSet);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, query);
  if (!engineSet) return KsRaiseOn(wrapper, E_UNEXPECTED);
  ComPtr<IKSEngineQuery> empty;
  hr = engineSet->CreateEmpty(&empty);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, engineSet.Get());
  hr = section->CreateQueryFromEngineQuery(empty.Get(), result);
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, section) : hr;
}

HRESULT StartResolving(CKSEDMBase* wrapper, IUnknown* section, IUnknown* start, IKSObjectQuery** result,
                       ComPtr<IKSSection2>& sectionFace) {
  if (!result) return KsRaiseOn(wrapper, E_POINTER);
  *result = nullptr;
  if (!section || !start) return KsRaiseOn(wrapper, E_INVALIDARG);
  HRESULT hr = section->QueryInterface(IID_IKSSection2, reinterpret_cast<void**>(&sectionFace));
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, section) : hr;
}

}  // namespace

HRESULT KsResolveInSection(CKSEDMBase* wrapper, IUnknown* section, IUnknown* query, IKSObjectQuery** result) {
  ComPtr<IKSSection2> sectionFace;
  HRESULT hr = StartResolving(wrapper, section, query, result, sectionFace);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> objectQuery;
  hr = query->QueryInterface(IID_IKSObjectQuery, reinterpret_cast<void**>(&objectQuery));
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, query);
  return WrapEmptySetOf(wrapper, sectionFace.Get(), objectQuery.Get(), result);
}

HRESULT KsResolveInSectionTwoSteps(CKSEDMBase* wrapper, IUnknown* section, IUnknown* object,
                                   IKSObjectQuery** result) {
  ComPtr<IKSSection2> sectionFace;
  HRESULT hr = StartResolving(wrapper, section, object, result, sectionFace);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> persistent;
  hr = object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent));
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, object);
  ComPtr<IKSObjectQuery> alone;
  hr = persistent->GetParentsQuery(&alone);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, persistent.Get());
  if (!alone) return KsRaiseOn(wrapper, E_UNEXPECTED);
  return WrapEmptySetOf(wrapper, sectionFace.Get(), alone.Get(), result);
}

}  // namespace edm

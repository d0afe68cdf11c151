// What a state lets into its list of allowed sub-templates: nothing on an end state, no template that is the
// state's owner or above it (a cycle in the template hierarchy), and a template that keeps history only where every
// template above keeps history too.
#include "CKSWorkPackageState.h"

#include "CKSWorkPackageTemplate.h"
#include "KsModelIds.h"
#include "worktemplate/KsWorkTemplateIds.h"
#include "worktemplate/KsWorkTemplateQueries.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace edm {

namespace {

constexpr LONG kHierarchyFlag = 0;

}  // namespace

// Walks up from the state a set at a time: the templates owning the set's states, then the states that allow those
// templates. The templates met are kept, so that a hierarchy made cyclic by other means ends the walk as well.
HRESULT CKSWorkPackageState::CheckNotAncestor(CKSEDMBase& wrapper, IUnknown* state, IUnknown* templateObject) {
  KsQuery states, target, seen;
  HRESULT hr = KsQueryOfObject(wrapper, state, states);
  if (SUCCEEDED(hr)) hr = KsQueryOfObject(wrapper, templateObject, target);
  while (SUCCEEDED(hr)) {
    KsQuery owners, fresh, hit;
    hr = KsStepUp(wrapper, states, kKsLinkWorkPackageStates, kHierarchyFlag, owners);
    if (SUCCEEDED(hr)) hr = KsSubtract(wrapper, owners, seen, fresh);
    LONG count = 0, hits = 0;
    if (SUCCEEDED(hr)) hr = KsCountOf(wrapper, fresh, &count);
    if (FAILED(hr) || !count) return hr;
    hr = KsIntersect(wrapper, fresh, target, hit);
    if (SUCCEEDED(hr)) hr = KsCountOf(wrapper, hit, &hits);
    if (SUCCEEDED(hr) && hits) return wrapper.Error().Raise(KSEDM_E_CIRCULAR_REFERENCE);
    KsQuery all;
    if (SUCCEEDED(hr)) hr = KsUnite(wrapper, seen, fresh, all);
    if (SUCCEEDED(hr)) {
      seen = all;
      hr = KsStepUp(wrapper, fresh, kKsLinkStateSubTemplates, kHierarchyFlag, states);
    }
  }
  return hr;
}

HRESULT CKSWorkPackageState::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  return Error().Guard([&] {
    if (!allowed) return Error().Raise(E_POINTER);
    *allowed = VARIANT_TRUE;
    if (tag != kAllowedTemplatesTag || !item) return Error().Raise(E_UNEXPECTED);
    if (!Bound()) return NotBound();
    LONG kind = 0;
    HRESULT hr = get_Kind(&kind);
    if (FAILED(hr)) return hr;
    if (kind == kEndState) return Error().Raise(KSEDM_E_NOTALLOWEDONENDSTATE);
    VariantValue unknown;
    hr = VariantChangeType(unknown.Ptr(), item, 0, VT_UNKNOWN);
    if (FAILED(hr) || !unknown.Get().punkVal) return Error().Raise(FAILED(hr) ? hr : E_INVALIDARG);
    ComPtr<IUnknown> persistent;
    hr = ::KsGetPersistentObjectOf(Error(), unknown.Get().punkVal, &persistent);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = CheckNotAncestor(*this, PersistentObject(), persistent.Get()))) return hr;
    ComPtr<IKSWorkPackageTemplate> workTemplate;
    hr = Error().Ask(unknown.Get().punkVal, IID_IKSWorkPackageTemplate, workTemplate.ReleaseAndGetAddressOf());
    VARIANT_BOOL keeps = VARIANT_FALSE;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(workTemplate->get_MaintainHistory(&keeps), workTemplate.Get());
    if (FAILED(hr) || !keeps) return hr;
    return CKSWorkPackageTemplate::CheckHistoryHierarchy(*this, PersistentObject(), true, false, VARIANT_TRUE);
  });
}

HRESULT CKSWorkPackageState::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

}  // namespace edm

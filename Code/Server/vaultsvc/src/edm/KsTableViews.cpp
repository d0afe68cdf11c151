#include "edm/KsTableViews.h"

#include "edm/CKSEDMBase.h"
#include "KsWrapperErrors.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

// The model's views are filled from queries only: read-only collections.
constexpr LONG kReadOnlyMode = 1;

}  // namespace

HRESULT KsGetTableViewCollection(CKSEDMBase* wrapper, IUnknown* section, IKSTableViewROCollection** view) {
  if (!view) return KsRaiseOn(wrapper, E_POINTER);
  *view = nullptr;
  if (!section) return KsRaiseOn(wrapper, E_INVALIDARG);
  ComPtr<IKSSection> ks;
  HRESULT hr = section->QueryInterface(IID_IKSSection, reinterpret_cast<void**>(&ks));
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, section);
  ComPtr<IUnknown> created;
  hr = ks->CreateTableViewCollection(kReadOnlyMode, &created);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, ks.Get());
  hr = created->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(view));
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, created.Get()) : hr;
}

}  // namespace edm

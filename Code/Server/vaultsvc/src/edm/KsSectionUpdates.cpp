#include "edm/KsSectionUpdates.h"

#include "edm/CKSEDMBase.h"
#include "KsWrapperErrors.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSection.h>

namespace edm {

// The section's internal face does the store's item-set steps itself, so the wrapper layer keeps no second copy
// of them.
HRESULT KsUpdateObjectThroughExtendedSection(CKSEDMBase* wrapper, IUnknown* section, REFGUID id) {
  if (!section) return KsRaiseOn(wrapper, E_INVALIDARG);
  ComPtr<IKSInternalSection> internal;
  HRESULT hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, section);
  hr = internal->UpdateObjectThroughSection(id);
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, internal.Get()) : hr;
}

}  // namespace edm

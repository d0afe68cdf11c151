#include "KsWorkMachineWrites.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsLinkedIds.h"
#include "edm/KsPersistentObjects.h"
#include "KsModelIds.h"
#include "privileges/KsConfigurationChange.h"

#include <Com/ComPtr.h>

namespace edm {

namespace {

// The object that holds object over link as its parent (none: null).
HRESULT ParentOver(CKSEDMBase& part, IKSObject* object, REFGUID link, ComPtr<IKSObject>& parent) {
  return KsUniqueLinked(part.Error(), object, link, true, parent.ReleaseAndGetAddressOf());
}

// The template or work area whose state machine holds object, a state or a transition (none: null).
HRESULT MachineOf(CKSEDMBase& part, IKSObject* object, ComPtr<IKSObject>& machine) {
  HRESULT hr = ParentOver(part, object, kKsLinkWorkPackageStates, machine);
  if (SUCCEEDED(hr) && !machine) hr = ParentOver(part, object, kKsLinkWorkPackageTransitions, machine);
  return hr;
}

// The state a transition leaves, else the one it leads to (none: null).
HRESULT StateOfTransition(CKSEDMBase& part, IKSObject* transition, ComPtr<IKSObject>& state) {
  HRESULT hr = ParentOver(part, transition, kKsLinkStateTransitions, state);
  if (FAILED(hr) || state) return hr;
  return KsUniqueLinked(part.Error(), transition, kKsLinkTransitionTargetState, false, state.ReleaseAndGetAddressOf());
}

// Whether object is a stored state or transition (its class is served by their wrappers). Another object bound as
// one (the vault's root holds the vault-wide switch a state's setting stands for) is written under that object's
// own rules.
HRESULT IsMachinePart(CKSEDMBase& part, IKSObject* object, bool* machinePart) {
  CLSID wrapper{};
  const HRESULT hr = KsModelClassOf(part.Error(), object, &wrapper);
  *machinePart = wrapper == kKsWorkPackageStateClassId || wrapper == kKsWorkPackageTransitionClassId;
  return hr;
}

HRESULT IsTemplatePart(CKSEDMBase& part, bool* configuration) {
  *configuration = true;
  IKSObject* object = part.PersistentObject();
  ComPtr<IKSObject> machine, state;
  HRESULT hr = MachineOf(part, object, machine);
  if (SUCCEEDED(hr) && !machine) hr = StateOfTransition(part, object, state);
  if (SUCCEEDED(hr) && state) hr = MachineOf(part, state.Get(), machine);
  if (FAILED(hr)) return hr;
  if (!machine) return IsMachinePart(part, object, configuration);
  CLSID wrapper{};
  if (FAILED(hr = KsModelClassOf(part.Error(), machine.Get(), &wrapper))) return hr;
  *configuration = wrapper == kKsWorkPackageTemplateClassId;
  return S_OK;
}

}  // namespace

HRESULT KsCheckWorkMachineWrite(CKSEDMBase& part, HRESULT notBound) {
  if (!part.GetSection() || !part.PersistentObject()) return part.Error().Raise(notBound);
  bool configuration = true;
  const HRESULT hr = IsTemplatePart(part, &configuration);
  if (FAILED(hr) || !configuration) return hr;
  return KsCheckConfigurationChange(part);
}

HRESULT KsGuardWorkMachineList(CKSEDMBase& part, IUnknown* list) {
  bool configuration = true;
  const HRESULT hr = IsTemplatePart(part, &configuration);
  if (FAILED(hr) || !configuration) return hr;
  return KsGuardConfigurationList(part, list);
}

}  // namespace edm

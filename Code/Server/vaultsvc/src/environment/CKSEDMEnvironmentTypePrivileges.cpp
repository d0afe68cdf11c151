// The per-document-type copies of the document privileges held by workflow states: a new document type's copies go
// to the states that hold the plain privileges, so that a workflow grants on documents of the new type what it
// grants on documents generally.
#include "environment/CKSEDMEnvironment.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "privileges/KsPrivilegeDescriptors.h"

#include <Com/BStr.h>

#include <vector>

namespace edm {

namespace {

// The persistent objects of every state of the vault's workflow definitions.
HRESULT WorkflowStates(CKSError& error, IKSInternalSection* section, IKSObject* environment,
                       std::vector<ComPtr<IKSObject>>* states) {
  std::vector<GUID> definitions, ids;
  HRESULT hr = KsLinkedIds(error, environment, kKsDefinitionEnvironmentLink, false, &definitions);
  for (size_t i = 0; SUCCEEDED(hr) && i < definitions.size(); ++i) {
    ComPtr<IKSObject> definition;
    hr = section->OpenObject(definitions[i], &definition);
    if (SUCCEEDED(hr) && !definition) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, section);
    hr = KsLinkedIds(error, definition.Get(), kKsStateDefinitionLink, false, &ids);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < ids.size(); ++i) {
    ComPtr<IKSObject> state;
    hr = section->OpenObject(ids[i], &state);
    if (SUCCEEDED(hr) && !state) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, section);
    states->push_back(state);
  }
  return hr;
}

// *holds: whether holder holds the privilege of key.
HRESULT Holds(CKSError& error, IKSObject* holder, BSTR key, bool* holds) {
  LONG found = 0;
  const HRESULT hr = holder->HasChildWithInternalName(kKsRoleGrantLink, key, 0, nullptr, &found);
  if (FAILED(hr)) return error.TakeOver(hr, holder);
  *holds = found != 0;
  return S_OK;
}

}  // namespace

HRESULT CKSEDMEnvironment::GrantDocumentTypePrivileges(LONG mode, IUnknown* type) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (!type) return Error().Raise(E_INVALIDARG);
  IInternalKSObject2* environment = PersistentObject();
  IKSInternalSection* section = GetSection();
  if (!environment || !section) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  std::vector<ComPtr<IKSObject>> states;
  if (FAILED(hr = WorkflowStates(Error(), section, environment, &states))) return hr;
  if (states.empty()) return S_OK;
  ComPtr<IKSObject> typeObject;
  if (FAILED(hr = KsGetPersistentObjectInterface(this, type, &typeObject))) return hr;
  BStr typeName;
  hr = typeObject->GetInternalName(&typeName);
  if (FAILED(hr)) return Error().TakeOver(hr, typeObject.Get());
  for (size_t i = 0; i < kKsDocumentTypePrivilegeDescriptorCount; ++i) {
    const OLECHAR* key = kKsDocumentTypePrivilegeDescriptors[i].key;
    BStr plain(key), target;
    if (!plain.Get()) return Error().Raise(E_OUTOFMEMORY);
    if (FAILED(hr = JoinNames(key, typeName.Get(), &target))) return hr;
    BSTR search = mode ? plain.Get() : target.Get();
    ComPtr<IKSObject> privilege;  // found with the first state that needs it
    for (const ComPtr<IKSObject>& state : states) {
      bool holds = false;
      if (FAILED(hr = Holds(Error(), state.Get(), search, &holds))) return hr;
      if (!holds) continue;
      if (!privilege) {
        hr = environment->FindChildByInternalName(kKsPrivilegesLink, target.Get(), &privilege);
        if (SUCCEEDED(hr) && !privilege) hr = E_UNEXPECTED;
        if (FAILED(hr)) return Error().TakeOver(hr, environment);
      }
      hr = mode ? state->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0)
                : state->RemoveChild(privilege.Get(), kKsRoleGrantLink);
      if (FAILED(hr)) return Error().TakeOver(hr, state.Get());
    }
  }
  return S_OK;
}

}  // namespace edm

#include "registration/KsVaultSecurityDefaults.h"

#include "edm/KsLinkedIds.h"
#include "edm/KsObjectSecurityFaces.h"
#include "environment/KsConfigurationObjects.h"

#include "CKSError.h"
#include "KsVaultDescriptors.h"

#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <vector>

namespace edm {

namespace {

bool IsNone(const VariantValue& value) { return value.Type() == VT_NULL || value.Type() == VT_EMPTY; }

// object's own descriptor becomes the administrators' with others for every account; with onlyWhereNone an object
// that has one keeps it.
HRESULT GiveDescriptor(CKSError& error, IKSObject* object, DWORD others, bool onlyWhereNone) {
  HRESULT hr = S_OK;
  if (onlyWhereNone) {
    VariantValue present;
    if (FAILED(hr = KsReadSecurityData(error, object, present.Ptr())) || !IsNone(present)) return hr;
  }
  VariantValue made;
  if (FAILED(hr = KsAdministeredDescriptor(others, KsReadUseAclSetting(), made.Ptr()))) return error.Raise(hr);
  return KsWriteSecurityData(error, object, made.Ptr());
}

HRESULT RootObject(CKSError& error, IKSSection* section, ComPtr<IKSObject>& root) {
  HRESULT hr = section->get_RootObject(root.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && !root) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, section) : S_OK;
}

// The configuration's objects: the meta store's persistent object and those below it.
HRESULT Configuration(CKSError& error, IKSSection* section, std::vector<ComPtr<IKSObject>>* objects) {
  ComPtr<IKSInternalSection> internal;
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = error.Ask(section, IID_IKSInternalSection, &internal);
  if (SUCCEEDED(hr) && FAILED(hr = section->get_MetaStore(&metaStore))) error.TakeOver(hr, section);
  if (SUCCEEDED(hr) && !metaStore) hr = error.Raise(E_UNEXPECTED);
  ComPtr<IPersistKSObject> persist;
  if (SUCCEEDED(hr)) hr = error.Ask(metaStore.Get(), IID_IPersistKSObject, &persist);
  ComPtr<IUnknown> bound;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(persist->GetPersistentObject(&bound), persist.Get());
  ComPtr<IInternalKSObject2> object;
  if (SUCCEEDED(hr)) hr = error.Ask(bound.Get(), IID_IInternalKSObject2, &object);
  return FAILED(hr) ? hr : KsConfigurationObjects(error, internal.Get(), object.Get(), objects);
}

// The root folder below root; none (S_FALSE) while the vault has not made it.
HRESULT RootFolder(CKSError& error, IKSObject* root, ComPtr<IKSObject>& folder) {
  return KsUniqueLinked(error, root, kKsRootFolderLink, false, folder.ReleaseAndGetAddressOf());
}

}  // namespace

HRESULT KsSecureVaultDefaults(CKSError& error, IUnknown* sectionObject) {
  ComPtr<IKSSection> section;
  HRESULT hr = error.Ask(sectionObject, IID_IKSSection, &section);
  ComPtr<IKSObject> root;
  if (SUCCEEDED(hr)) hr = RootObject(error, section.Get(), root);
  if (SUCCEEDED(hr)) hr = GiveDescriptor(error, root.Get(), kKsEveryoneOnVault, true);
  std::vector<ComPtr<IKSObject>> configuration;
  if (SUCCEEDED(hr)) hr = Configuration(error, section.Get(), &configuration);
  for (size_t i = 0; SUCCEEDED(hr) && i < configuration.size(); ++i) {
    hr = GiveDescriptor(error, configuration[i].Get(), kKsEveryoneOnVault, true);
  }
  ComPtr<IKSObject> folder;
  if (SUCCEEDED(hr)) hr = RootFolder(error, root.Get(), folder);
  if (hr == S_OK) hr = GiveDescriptor(error, folder.Get(), kKsEveryoneOnRootFolder, true);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT KsSecureNewRootFolder(CKSError& error, IKSObject* folder) {
  return GiveDescriptor(error, folder, kKsEveryoneOnRootFolder, false);
}

HRESULT KsVaultRootSecured(CKSError& error, IUnknown* sectionObject, bool* secured) {
  *secured = false;
  ComPtr<IKSSection> section;
  HRESULT hr = error.Ask(sectionObject, IID_IKSSection, &section);
  ComPtr<IKSObject> root;
  if (SUCCEEDED(hr)) hr = RootObject(error, section.Get(), root);
  VariantValue present;
  if (SUCCEEDED(hr)) hr = KsReadSecurityData(error, root.Get(), present.Ptr());
  if (FAILED(hr)) return hr;
  *secured = !IsNone(present);
  return S_OK;
}

}  // namespace edm

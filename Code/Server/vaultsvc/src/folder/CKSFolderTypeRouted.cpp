// Routed properties of a folder type: a property of the type's folders made readable from the documents or folders
// below them through a route up the folder tree.
#include "CKSFolderType.h"
#include "CKSRoutedProperty.h"

#include "privileges/KsConfigurationChange.h"
#include "edm/KsPropertyPaths.h"
#include "edm/KsRoutedPropertyDefs.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomSchema.h>

#include <string>

namespace edm {

HRESULT CKSFolderType::CreateRoutedProperty(IDispatch* propertyDef, LONG kind, IKSRoutedProperty** result) {
  if (!result) return Error().Raise(E_POINTER);
  *result = nullptr;
  if (!Bound()) return NotBound();
  if (!propertyDef || (kind != CKSRoutedProperty::kToDocuments && kind != CKSRoutedProperty::kToFolders))
    return Error().Raise(E_INVALIDARG);
  // The routed definition is made in the vault's schema (and committed there at once).
  HRESULT hr = KsCheckConfigurationChange(*this);
  if (FAILED(hr)) return hr;
  ComPtr<DKSPropertyDef> definition;
  hr = Error().Ask(propertyDef, IID_DKSPropertyDef, definition.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr propertyName;
  hr = definition->get_InternalName(&propertyName);
  if (FAILED(hr)) return Error().TakeOver(hr, definition.Get());
  // The definition must be one of the type's class: its set belongs to the class.
  ComPtr<IKSClass> cls;
  if (FAILED(hr = GetTypeClass(&cls))) return hr;
  BOOL related = FALSE;
  hr = KsIsRelatedTo(&Error(), KsBaseForm::VaultServer, cls.Get(), definition.Get(), &related);
  if (FAILED(hr)) return hr;
  if (!related) return Error().Raise(KSEDM_E_PROPERTYNOTFROMFOLDERTYPE, 0, propertyName.Get());
  GUID typeId{};
  hr = PersistentObject()->GetID(&typeId);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  BStr route;
  hr = KsBuildLinkedPropertyPath(Error(), kind, &typeId, propertyName.Get(), &route);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> section;
  hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = section->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  ComPtr<DKSPropertyDef> routed;
  hr = KsGetRoutedPropertyDef(this, metaStore.Get(), definition.Get(), route.Get(), &routed);
  if (FAILED(hr)) return hr;
  BStr typeName;
  hr = PersistentObject()->GetInternalName(&typeName);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  const std::u16string name = std::u16string(typeName.View()) + u":" + std::u16string(propertyName.View());
  return CKSRoutedProperty::Create(Error(), Module(), name.c_str(), kind, routed.Get(), result);
}

}  // namespace edm

// The default configuration objects every vault holds: a default document type, the hybrid-part document type and
// the emergency document type that stands in for documents whose type is gone. Each is found by its internal name
// first and made only when missing, so a second run makes none; what a user changed (a display name) stays.
//
// The vault's environment is made here directly over the meta store (the registration runs before any client could
// have asked the meta store for it) and creates the types as the vault's own setup, without a caller's right.
#include "registration/CKSEDMRegister.h"

#include "environment/CKSEDMEnvironment.h"
#include "environment/KsBindDocumentType.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsTypeLists.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsDocumentType.h>

namespace edm {

namespace {

struct DefaultType {
  const char16_t* name;
  const char16_t* displayName;
};

constexpr DefaultType kGenericDocument{u"GenericDocument", u"Generic Document"};
constexpr DefaultType kHybridPartDocument{u"_HybridPartDocument", u"Hybrid Part Document"};
constexpr DefaultType kEmergencyDocument{u"_EmergencyDocument_68A072001F47417984E4198BBC3F020B", u"Unknown Document"};
constexpr char16_t kDocumentClass[] = u"KSDocument";

}  // namespace

HRESULT CKSEDMRegister::InstallDefaultObjects() {
  ComPtr<IKSEDMEnvironment16> made;
  HRESULT hr = CKSEDMEnvironment::CreateInstanceDirect(nullptr, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  auto* environment = static_cast<CKSEDMEnvironment*>(made.Get());
  hr = environment->InitializeMetaStore(metaStore_.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
  hr = EnsureDefaultDocumentType(environment);
  if (SUCCEEDED(hr)) hr = EnsureSystemDocumentType(environment, kHybridPartDocument.name,
                                                   kHybridPartDocument.displayName, true);
  if (SUCCEEDED(hr)) hr = EnsureSystemDocumentType(environment, kEmergencyDocument.name,
                                                   kEmergencyDocument.displayName, false);
  if (SUCCEEDED(hr)) hr = InstallColumnCollections(environment);
  if (SUCCEEDED(hr)) hr = InstallNavigationViews(environment);
  if (SUCCEEDED(hr)) hr = InstallReferenceTypes(environment);
  if (SUCCEEDED(hr)) hr = InstallWorkAreaTemplates(environment);
  return hr;
}

// A default type that exists is completed with what the document class gained since its class was made; without
// one, "GenericDocument" (found or made) becomes the default.
HRESULT CKSEDMRegister::EnsureDefaultDocumentType(CKSEDMEnvironment* environment) {
  IInternalKSObject2* root = environment->PersistentObject();
  ComPtr<IKSObject> current;
  HRESULT hr = root->GetUniqueChild(kKsDefaultDocumentTypeLink, &current);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    current.Reset();
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, root);
  }
  if (current) return CompleteTypeClass(current.Get());
  ComPtr<IKSDocumentType> generic;
  hr = EnsureDocumentType(environment, kGenericDocument.name, kGenericDocument.displayName, &generic);
  if (FAILED(hr)) return hr;
  hr = environment->putref_DefaultDocumentType(generic.Get());
  return FAILED(hr) ? Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment)) : S_OK;
}

// The type's class receives the property sets, storages and extensions of the document class it lacks.
HRESULT CKSEDMRegister::CompleteTypeClass(IKSObject* type) {
  ComPtr<IKSObject> classObject;
  HRESULT hr = type->GetUniqueChild(kKsDocumentClassLink, &classObject);
  if (SUCCEEDED(hr) && !classObject) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, type);
  ComPtr<IKSClass> typeClass, documentClass;
  BStr name;
  hr = classObject->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  hr = metaStore_->GetClass(name.Get(), &typeClass);
  if (SUCCEEDED(hr)) hr = metaStore_->GetClass(BStr(kDocumentClass).Get(), &documentClass);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  ComPtr<IKSSection> section;
  hr = Error().Ask(section_.Get(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return KsCompleteTypeLists(Error(), section.Get(), documentClass.Get(), typeClass.Get());
}

// The document type of that internal name, made when missing with displayName (made unique among the document
// types when another type carries it).
HRESULT CKSEDMRegister::EnsureDocumentType(CKSEDMEnvironment* environment, const char16_t* name,
                                           const char16_t* displayName, IKSDocumentType** type) {
  *type = nullptr;
  IInternalKSObject2* root = environment->PersistentObject();
  ComPtr<IKSObject> found;
  HRESULT hr = root->FindChildByInternalName(kKsDocumentTypesLink, BStr(name).Get(), &found);
  if (SUCCEEDED(hr) && found) return BindDocumentType(found.Get(), type);
  if (hr != KSOM_E_OBJECTNOTFOUND && FAILED(hr)) return Error().TakeOver(hr, root);
  Error().ClearErrorInfo();
  ComPtr<IDispatch> made;
  hr = environment->NewSystemDocumentType(name, &made);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  BStr unique;
  hr = root->MakeUniqueDisplayName(kKsDocumentTypesLink, BStr(displayName).Get(), nullptr, &unique);
  if (FAILED(hr)) return Error().TakeOver(hr, root);
  ComPtr<IKSDocumentType> typed;
  hr = Error().Ask(made.Get(), IID_IKSDocumentType, typed.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(typed->put_DisplayName(unique.Get()), typed.Get());
  if (FAILED(hr)) return hr;
  *type = typed.Detach();
  return S_OK;
}

// A stored document type as the model's type, bound in the registration's section.
HRESULT CKSEDMRegister::BindDocumentType(IKSObject* object, IKSDocumentType** type) {
  ComPtr<IKSDocumentType15> made;
  HRESULT hr = KsBindDocumentType(Error(), section_.Get(), object, &made);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IKSDocumentType, type);
}

HRESULT CKSEDMRegister::EnsureSystemDocumentType(CKSEDMEnvironment* environment, const char16_t* name,
                                                 const char16_t* displayName, bool hybridPart) {
  ComPtr<IKSDocumentType> type;
  HRESULT hr = EnsureDocumentType(environment, name, displayName, &type);
  if (FAILED(hr) || !hybridPart) return hr;
  return Error().TakeOverFailure(type->put_IsHybridDocumentType(VARIANT_TRUE), type.Get());
}

}  // namespace edm

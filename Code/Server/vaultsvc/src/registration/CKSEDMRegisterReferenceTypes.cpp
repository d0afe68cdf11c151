// The vault's system reference types (derived to and from, replaced by, replacement for, master project copy): each
// made when missing under its name with its display name, and every run gives each its fixed settings again (its
// kind, no copying with the parent, not set by hand), which the reference rules of documents rely on. A display
// name a user gave a type stays.
#include "registration/CKSEDMRegister.h"

#include "reference/KsReferenceMakers.h"
#include "environment/CKSEDMEnvironment.h"
#include "KsModelIds.h"
#include "reference/KsReferenceNames.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

namespace edm {

namespace {

struct SystemType {
  KsSystemDocRefType which;
  const char16_t* name;
  LONG kind;
};

constexpr SystemType kSystemTypes[] = {
    {KsSystemDocRefType::kDerivedTo, u"DerivedTo", kDocRefKindDerivedTo},
    {KsSystemDocRefType::kReplacedBy, u"ReplacedBy", kDocRefKindReplacedBy},
    {KsSystemDocRefType::kDerivedFrom, u"DerivedFrom", kDocRefKindDerivedFrom},
    {KsSystemDocRefType::kReplacementFor, u"ReplacementFor", kDocRefKindReplacementFor},
    {KsSystemDocRefType::kMasterProjectCopy, u"MasterProjectCopy", kDocRefKindMasterProjectCopy}};

}  // namespace

HRESULT CKSEDMRegister::InstallReferenceTypes(CKSEDMEnvironment* environment) {
  IInternalKSObject2* root = environment->PersistentObject();
  for (const SystemType& system : kSystemTypes) {
    ComPtr<IKSObject> found;
    HRESULT hr = root->FindChildByInternalName(kKsDocRefTypesLink, BStr(system.name).Get(), &found);
    if (FAILED(hr) && hr != KSOM_E_OBJECTNOTFOUND) return Error().TakeOver(hr, root);
    Error().ClearErrorInfo();
    // Both ways give this server's own model object, bound in the registration's section.
    ComPtr<IKSDocRefType5> type;
    if (found) {
      hr = KsCreateDocRefTypeInstance(nullptr, IID_IKSDocRefType5, reinterpret_cast<void**>(&type));
      if (FAILED(hr)) return Error().Raise(hr);
      ComPtr<IPersistKSObject> persist;
      hr = Error().Ask(type.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
      if (SUCCEEDED(hr)) {
        hr = Error().TakeOverFailure(persist->InitializeObject(section_.Get(), found.Get()), persist.Get());
      }
    } else {
      ComPtr<IKSDocRefType> made;
      hr = KsGetSystemDocRefType(*environment, system.which, &made);
      if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
      hr = Error().Ask(made.Get(), IID_IKSDocRefType5, type.ReleaseAndGetAddressOf());
    }
    if (FAILED(hr)) return hr;
    hr = type->put_SetByHand(VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = type->put_CopyWithParent(VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = KsSetTypeOfDocRefType(type.Get(), system.kind);
    if (FAILED(hr)) return Error().TakeOver(hr, type.Get());
  }
  return S_OK;
}

}  // namespace edm

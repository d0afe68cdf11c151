// A new template and the names it carries: its own class (the class of its work areas, served as contexts), its
// column collection, its edit privilege, and the keys of its privileges, which follow its internal name.
#include "CKSWorkPackageTemplate.h"

#include "privileges/CPrivilegeCreator.h"
#include "edm/KsClassRegistration.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "worktemplate/KsTransitionPrivileges.h"
#include "edm/KsTypeLists.h"
#include "worktemplate/KsWorkTemplateIds.h"
#include "worktemplate/KsWorkTemplatePrivileges.h"
#include "worktemplate/KsWorkTemplateQueries.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>

#include <memory>
#include <vector>

namespace edm {

namespace {

// The object layer serves objects of a template's class as contexts (the context object's class ID as program ID).
constexpr char16_t kContextProgId[] = u"{67CB6C18-B4AD-11D0-A75C-002018345407}";

HRESULT MetaStoreOf(CKSEDMBase& wrapper, ComPtr<IKSSection>& section, ComPtr<IKSMetaStore>& metaStore) {
  HRESULT hr = wrapper.Error().Ask(wrapper.GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = wrapper.Error().TakeOverFailure(section->get_MetaStore(&metaStore), section.Get());
  if (SUCCEEDED(hr) && !metaStore) hr = wrapper.Error().Raise(E_UNEXPECTED);
  return hr;
}

HRESULT ClassOfTemplate(CKSEDMBase& wrapper, IKSObject* templateObject, IKSRoleBasedSecuredClass** secured) {
  ComPtr<IKSObject> classObject;
  HRESULT hr = templateObject->GetUniqueChild(kKsLinkTemplateClass, &classObject);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, templateObject);
  ComPtr<IDispatch> typed;
  hr = classObject->GetTypedObject(&typed);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, classObject.Get());
  return wrapper.Error().Ask(typed.Get(), IID_IKSRoleBasedSecuredClass, secured);
}

HRESULT MakeCanEdit(CKSEDMBase& wrapper, IKSObject* templateObject, IKSPrivilege* privilege) {
  ComPtr<IKSRoleBasedSecuredClass> secured;
  HRESULT hr = ClassOfTemplate(wrapper, templateObject, secured.ReleaseAndGetAddressOf());
  ComPtr<IDispatch> dispatch;
  if (SUCCEEDED(hr)) hr = wrapper.Error().Ask(privilege, IID_IDispatch, dispatch.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = wrapper.Error().TakeOverFailure(secured->put_CanEdit(dispatch.Get()), secured.Get());
  return hr;
}

}  // namespace

// Any failure after the name was given revokes the section's transaction: no template without its class, its
// columns or its edit privilege can be committed.
HRESULT CKSWorkPackageTemplate::InitializeNew(const OLECHAR* name, IUnknown* environment) {
  HRESULT hr = AssignName(name, KSEDM_E_WORKPACKAGETEMPLATEALREADYEXISTS, kIdsTemplateBaseName,
                          kIdsTemplateDisplayBaseName, kKsWorkPackageTemplatesLink, environment);
  if (FAILED(hr)) return hr;
  ComPtr<IKSClass> cls;
  ComPtr<IKSObject> columns;
  hr = CreateOwnClass(&cls);
  if (SUCCEEDED(hr)) hr = ColumnCollectionObject(&columns);
  if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsWorkIsolationMode, VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = CreateEditPrivilege(*this, GetSection(), PersistentObject());
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CKSWorkPackageTemplate::CreateOwnClass(IKSClass** cls) {
  ComPtr<IKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = MetaStoreOf(*this, section, metaStore);
  if (FAILED(hr)) return hr;
  BStr internalName, displayName;
  hr = PersistentObject()->GetInternalName(&internalName);
  if (SUCCEEDED(hr)) hr = PersistentObject()->GetDisplayName(&displayName);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSClass> workAreaClass, made;
  hr = KsGetClassByName(this, metaStore.Get(), KsLoadStringCached(kIdsWorkPackageClass), &workAreaClass);
  if (FAILED(hr)) return hr;
  hr = metaStore->AddClass(internalName.Get(), &made);
  if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  hr = made->put_DisplayName(displayName.Get());
  if (SUCCEEDED(hr)) hr = made->put_ProgID(BStr(kContextProgId));
  if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
  hr = KsRegisterWorkAreaClassSecurity(Error(), PersistentObject(), made.Get());
  if (FAILED(hr)) return hr;
  hr = KsCopyTypeLists(Error(), section.Get(), workAreaClass.Get(), made.Get(), false);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> classObject;
  hr = KsGetPersistentObjectInterface(this, made.Get(), classObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->AddRelation(nullptr, classObject.Get(), kKsLinkTemplateClass, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *cls = made.Detach();
  return S_OK;
}

HRESULT CKSWorkPackageTemplate::CreateEditPrivilege(CKSEDMBase& wrapper, IUnknown* section, IUnknown* templateObject) {
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = CPrivilegeCreator::Create(&wrapper, section, &creator);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPrivilege> privilege;
  hr = creator->CreatePrivilege(kKsWorkAreaEditPrivilege, templateObject, nullptr,
                                CPrivilegeCreator::kReuse | CPrivilegeCreator::kGrantToAll, &privilege);
  if (FAILED(hr) || !privilege) return hr;
  ComPtr<IKSObject> object;
  hr = wrapper.Error().Ask(templateObject, IID_IKSObject, object.ReleaseAndGetAddressOf());
  return SUCCEEDED(hr) ? MakeCanEdit(wrapper, object.Get(), privilege.Get()) : hr;
}

HRESULT CKSWorkPackageTemplate::BuildPrivilegeName(CKSEDMBase& wrapper, UINT keyId, IUnknown* owner,
                                                   IKSWorkPackageTransition* transition, BSTR* key,
                                                   BSTR* displayName) {
  ComPtr<IKSObject> ownerObject;
  HRESULT hr = KsGetPersistentObjectInterface(&wrapper, owner, ownerObject.ReleaseAndGetAddressOf());
  BStr ownerName, transitionName;
  if (SUCCEEDED(hr)) hr = wrapper.Error().TakeOverFailure(ownerObject->GetInternalName(&ownerName), ownerObject.Get());
  if (SUCCEEDED(hr)) hr = wrapper.Error().TakeOverFailure(transition->get_Name(&transitionName), transition);
  if (FAILED(hr)) return hr;
  return KsComposePrivilegeName(wrapper, keyId, ownerName.Get(), transitionName.Get(), key, transition, displayName);
}

// The keys follow the name: the six work-area privileges, every transition's execute privilege, then the name
// itself and the class's edit privilege. Part of it never stands: a failure revokes the section's transaction.
HRESULT CKSWorkPackageTemplate::put_Name(BSTR name) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    ComPtr<IDispatch> environment;
    HRESULT hr = get_Environment(&environment);
    if (FAILED(hr)) return hr;
    hr = RenamePrivileges(name ? name : u"");
    if (FAILED(hr)) GetSection()->Abort();
    return hr;
  });
}

HRESULT CKSWorkPackageTemplate::RenamePrivileges(const OLECHAR* newName) {
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = CPrivilegeCreator::Create(this, GetSection(), &creator);
  if (SUCCEEDED(hr)) {
    hr = creator->RenameObjectPrivileges(PersistentObject(), newName, kKsWorkAreaTemplatePrivileges,
                                         kKsWorkAreaTemplatePrivilegeCount);
  }
  std::vector<ComPtr<IKSObject>> transitions;
  if (SUCCEEDED(hr)) hr = KsLinkedObjects(*this, PersistentObject(), kKsLinkWorkPackageTransitions, false, transitions);
  for (size_t i = 0; SUCCEEDED(hr) && i < transitions.size(); ++i) {
    BStr transitionName, oldKey, newKey;
    hr = Error().TakeOverFailure(transitions[i]->GetInternalName(&transitionName), transitions[i].Get());
    if (SUCCEEDED(hr)) {
      hr = KsBuildTransitionPrivilegeKey(*this, kIdsExecuteTransitionKey, PersistentObject(), transitions[i].Get(),
                                         &oldKey);
    }
    if (SUCCEEDED(hr)) {
      hr = KsComposePrivilegeName(*this, kIdsExecuteTransitionKey, newName, transitionName.Get(), &newKey);
    }
    if (SUCCEEDED(hr)) hr = KsRekeyPrivilege(*this, oldKey.Get(), newKey.Get());
  }
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(PersistentObject()->PutInternalName(BStr(newName)), PersistentObject());
  }
  if (FAILED(hr) || workAreaView_) return hr;
  BStr editKey;
  hr = JoinNames(kWorkAreaEditKey, newName, &editKey);
  ComPtr<IKSPrivilege> privilege;
  if (SUCCEEDED(hr)) {
    hr = creator->Definition()->GetPrivilege(editKey.Get(), &privilege);
    if (SUCCEEDED(hr) && !privilege) hr = Error().Raise(KSOM_E_PRIVILEGENOTFOUND, 0, editKey.Get());
    else if (FAILED(hr)) Error().TakeOver(hr, creator->Definition());
  }
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = Error().Ask(PersistentObject(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  return SUCCEEDED(hr) ? MakeCanEdit(*this, object.Get(), privilege.Get()) : hr;
}

}  // namespace edm

// The work-area templates a vault holds already: each template's class gets the work-area security again, the
// template its six privileges, each of its transitions its execute privilege when the vault lacks it, and its column
// collection the standard columns. A vault whose templates were made by an older server so gets what a new
// template gets; one made by this server is left as it is. A column collection the object layer cannot read in order
// is unlinked from every template and work area that holds it: each makes a fresh one when next asked.
#include "registration/CKSEDMRegister.h"

#include "environment/CKSEDMEnvironment.h"
#include "worktemplate/KsWorkTemplateMakers.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "worktemplate/KsTransitionPrivileges.h"
#include "worktemplate/KsWorkTemplateIds.h"
#include "worktemplate/KsWorkTemplatePrivileges.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <vector>

namespace edm {

HRESULT CKSEDMRegister::InstallWorkAreaTemplates(CKSEDMEnvironment* environment) {
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(section_.Get(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  std::vector<GUID> templates;
  if (SUCCEEDED(hr)) {
    hr = KsLinkedIds(Error(), environment->PersistentObject(), kKsWorkPackageTemplatesLink, false, &templates);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < templates.size(); ++i) {
    ComPtr<IKSObject> object;
    hr = Error().TakeOverFailure(section->OpenObject(templates[i], &object), section.Get());
    if (SUCCEEDED(hr)) hr = RegisterWorkAreaSecurity(environment, object.Get());
    if (SUCCEEDED(hr)) hr = EnsureOwnedColumns(environment, object.Get(), kKsLinkWorkPackageColumns, true);
  }
  return hr;
}

HRESULT CKSEDMRegister::RegisterWorkAreaSecurity(CKSEDMEnvironment* environment, IKSObject* workTemplate) {
  ComPtr<IKSObject> classObject;
  HRESULT hr = workTemplate->GetUniqueChild(kKsLinkTemplateClass, &classObject);
  if (SUCCEEDED(hr) && !classObject) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, workTemplate);
  BStr className;
  hr = classObject->GetInternalName(&className);
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  ComPtr<IKSClass> cls;
  hr = metaStore_->GetClass(className.Get(), &cls);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  hr = WriteClassSecurity(cls.Get(), kKsWorkAreaTemplateClassSecurity);
  if (SUCCEEDED(hr)) hr = environment->EnsureObjectPrivileges(workTemplate, kKsWorkPackageTemplatePrivilegeList);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  std::vector<GUID> transitions;
  hr = KsLinkedIds(Error(), workTemplate, kKsLinkWorkPackageTransitions, false, &transitions);
  ComPtr<IKSSection> section;
  if (SUCCEEDED(hr)) hr = Error().Ask(section_.Get(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  for (size_t i = 0; SUCCEEDED(hr) && i < transitions.size(); ++i) {
    ComPtr<IKSObject> transition;
    hr = Error().TakeOverFailure(section->OpenObject(transitions[i], &transition), section.Get());
    if (SUCCEEDED(hr)) hr = EnsureTransitionPrivilege(environment, workTemplate, transition.Get());
  }
  return hr;
}

// The transition's execute privilege, made (qualified by the template, filed under "Work Area") when the vault's
// definition does not know its key.
HRESULT CKSEDMRegister::EnsureTransitionPrivilege(CKSEDMEnvironment* environment, IKSObject* workTemplate,
                                                  IKSObject* transition) {
  BStr key;
  HRESULT hr = KsBuildTransitionPrivilegeKey(*environment, kIdsExecuteTransitionKey, workTemplate, transition, &key);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  ComPtr<IKSPrivilege> existing;
  hr = security_->GetPrivilege(key.Get(), &existing);
  if (SUCCEEDED(hr)) return S_OK;
  if (hr != KSOM_E_PRIVILEGENOTFOUND) return Error().TakeOver(hr, security_.Get());
  Error().ClearErrorInfo();
  ComPtr<IKSWorkPackageTransition> model;
  hr = KsBindWorkPackageTransition(Error(), nullptr, transition, &model);
  if (SUCCEEDED(hr)) hr = KsCreateTransitionPrivilege(*environment, workTemplate, model.Get());
  return FAILED(hr) ? Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment)) : S_OK;
}

HRESULT CKSEDMRegister::DetachFromAllOwners(IKSObject* collection, REFGUID link) {
  std::vector<GUID> owners;
  HRESULT hr = KsLinkedIds(Error(), collection, link, true, &owners);
  ComPtr<IKSSection> section;
  if (SUCCEEDED(hr)) hr = Error().Ask(section_.Get(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  for (size_t i = 0; SUCCEEDED(hr) && i < owners.size(); ++i) {
    ComPtr<IKSObject> owner;
    hr = Error().TakeOverFailure(section->OpenObject(owners[i], &owner), section.Get());
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(owner->RemoveChild(collection, link), owner.Get());
  }
  return hr;
}

}  // namespace edm

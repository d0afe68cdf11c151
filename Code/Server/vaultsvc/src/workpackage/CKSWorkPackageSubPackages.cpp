// The sub work packages of a work package: listing and opening them, creating one from a template (a new context
// below this one with a private copy of the template's state machine) and removing one.
#include "CKSWorkPackage.h"

#include "reference/KsReferenceMakers.h"
#include "worktemplate/KsWorkTemplateMakers.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsPrivilegedAccess.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <memory>
#include <vector>

namespace edm {

namespace {

constexpr UINT kIdsNewWorkArea = 2803;      // "New Work Area"
constexpr UINT kIdsMaintainHistory = 2805;  // "_PET2_LOCAL_MAINTAINHISTORY"
constexpr UINT kIdsRetainHistory = 2807;    // "_PET2_LOCAL_RETAINHISTORY"
constexpr UINT kIdsWorkIsolation = 2913;    // "_PET2_LOCAL_WIM"
constexpr UINT kIdsOnImportDocument = 3010;  // "_PET2_LOCAL_ONIMPORTDOCUMENT"
constexpr OLECHAR kTemplateMaintainHistory[] = u"KSWorkPackageTemplatePropertySet._MAINTAINHISTORY";
constexpr OLECHAR kTemplateRetainHistory[] = u"KSWorkPackageTemplatePropertySet._RETAINHISTORY";
constexpr OLECHAR kTemplateVaultLevel[] = u"KSWorkPackageTemplatePropertySet._VAULTLEVELALLOWED";
constexpr OLECHAR kTemplateIsolation[] = u"KSWorkPackageTemplatePropertySet._WIM";
constexpr OLECHAR kTemplateOnImport[] = u"KSWorkPackageTemplatePropertySet._ONIMPORTDOCUMENT";
constexpr OLECHAR kStateKind[] = u"KSWorkPackageStatePropertySet._WPSTATE";
constexpr LONG kInitialState = 1;
// Bits of a context's flag word.
constexpr LONG kFlagMaintainHistory = 0x1;
constexpr LONG kFlagRetainHistory = 0x2;
constexpr LONG kFlagNoIsolation = 0x4;

bool IsTrue(const VariantValue& value) { return value.Type() == VT_BOOL && value.Get().boolVal != VARIANT_FALSE; }

// The caller's access mask on object (its own security descriptor).
HRESULT AccessMaskOf(CKSError& error, IUnknown* object, LONG* mask) {
  *mask = 0;
  ComPtr<IKSObjectSecurity> security;
  HRESULT hr = error.Ask(object, IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(security->GetObjectAccessMask(mask), security.Get());
}

HRESULT CopySecurity(CKSError& error, IKSObject* from, IKSObject* to) {
  ComPtr<IKSObjectSecurity> source, target;
  HRESULT hr = error.Ask(from, IID_IKSObjectSecurity, source.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.Ask(to, IID_IKSObjectSecurity, target.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue descriptor;
  if (FAILED(hr = source->GetObjectDescriptor(descriptor.Ptr()))) return error.TakeOver(hr, source.Get());
  return error.TakeOverFailure(target->PutObjectDescriptor(descriptor.Ptr()), target.Get());
}

}  // namespace

// ---- Listing and opening

HRESULT CKSWorkPackage::get_SubWorkPackages(IDispatch** workPackages) {
  if (!workPackages) return Error().Raise(E_INVALIDARG);
  *workPackages = nullptr;
  if (!context_) return NotBound();
  return Error().TakeOverFailure(context_->GetSubContexts(VARIANT_TRUE, nullptr, -3, workPackages), context_.Get());
}

HRESULT CKSWorkPackage::GetSubWorkPackage(BSTR reference, IDispatch** workPackage) {
  if (!workPackage) return Error().Raise(E_INVALIDARG);
  *workPackage = nullptr;
  if (!reference) return Error().Raise(E_INVALIDARG);
  if (!context_) return NotBound();
  ComPtr<IKSContext> context;
  HRESULT hr = context_->GetContextByID(reference, &context);
  if (FAILED(hr)) return Error().TakeOver(hr, context_.Get());
  return HostOf(context.Get(), IID_IKSWorkPackage, reinterpret_cast<void**>(workPackage));
}

// ---- Creating

HRESULT CKSWorkPackage::ReadTemplateValue(IKSObject* templateObject, const OLECHAR* name, VARIANT* value) {
  ComPtr<IKSExtendedObject> object;
  HRESULT hr = Error().Ask(templateObject, IID_IKSExtendedObject, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(object->GetAttribute(BStr(name).Get(), value), object.Get());
}

// Where the new work package may be placed: at the main area only with a template that allows it there, below a
// work package only with a template that its current state allows.
HRESULT CKSWorkPackage::CheckTemplateAllowed(IKSObject* templateObject) {
  ComPtr<IKSObject> state;
  HRESULT hr = Object()->GetUniqueChild(kKsLinkWorkPackageCurrentState, &state);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    VariantValue allowed;
    if (FAILED(hr = ReadTemplateValue(templateObject, kTemplateVaultLevel, allowed.Ptr()))) return hr;
    return IsTrue(allowed) ? S_OK : Error().Raise(KSEDM_E_NOTALLOWEDONVAULTLEVEL);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, Object());
  LONG allowed = 0;
  if (FAILED(hr = state->HasChild(templateObject, kKsLinkStateSubTemplates, &allowed))) {
    return Error().TakeOver(hr, state.Get());
  }
  return allowed ? S_OK : Error().Raise(KSEDM_E_WPTYPENOTALLOWED);
}

// The template's state machine must be complete before a package follows it. Checked by the template class over
// the template's object, whatever model object the caller handed in for it.
HRESULT CKSWorkPackage::ValidateTemplate(IKSObject* templateObject) {
  ComPtr<IKSWorkPackageTemplate> checker;
  HRESULT hr = KsBindWorkPackageTemplate(Error(), Module(), templateObject, false, &checker);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(checker->Validate(), checker.Get());
}

HRESULT CKSWorkPackage::NewSubWorkPackage(IDispatch* workPackageTemplate, IDispatch** workPackage) {
  return Error().Guard([&] {
    if (!workPackageTemplate || !workPackage) return Error().Raise(E_INVALIDARG);
    *workPackage = nullptr;
    if (!context_) return NotBound();
    ComPtr<IKSObject> templateObject;
    HRESULT hr = KsGetPersistentObjectInterface(this, workPackageTemplate, &templateObject);
    if (FAILED(hr)) return hr;
    // Rights on the template and on its class: rights that cannot be read refuse as missing ones do.
    LONG rights = 0;
    if (FAILED(hr = AccessMaskOf(Error(), templateObject.Get(), &rights))) return hr;
    if (!(rights & kCreateRight)) return Error().Raise(E_ACCESSDENIED);
    ComPtr<IKSObject> classObject;
    if (FAILED(hr = templateObject->GetUniqueChild(kKsLinkTemplateClass, &classObject))) {
      return Error().TakeOver(hr, templateObject.Get());
    }
    if (FAILED(hr = AccessMaskOf(Error(), classObject.Get(), &rights))) return hr;
    if (!(rights & kCreateRight)) return Error().Raise(E_ACCESSDENIED);
    if (FAILED(hr = CheckPrivilege(kCreatePrivilege, 0, E_ACCESSDENIED))) return hr;
    if (FAILED(hr = CheckTemplateAllowed(templateObject.Get()))) return hr;
    if (FAILED(hr = ValidateTemplate(templateObject.Get()))) return hr;
    ComPtr<IDispatch> classWrapper;
    if (FAILED(hr = classObject->GetTypedObject(&classWrapper))) return Error().TakeOver(hr, classObject.Get());
    ComPtr<IKSClass> cls;
    if (FAILED(hr = Error().Ask(classWrapper.Get(), IID_IKSClass, cls.ReleaseAndGetAddressOf()))) return hr;
    BStr base, name;
    const OLECHAR* baseText = KsLoadStringCached(kIdsNewWorkArea);
    if (!baseText) return Error().Raise(E_UNEXPECTED);
    base = BStr(baseText);
    if (FAILED(hr = Object()->MakeUniqueDisplayName(kKsSubContextLink, base.Get(), nullptr, &name))) {
      return Error().TakeOver(hr, Object());
    }
    return BuildSubWorkPackage(templateObject.Get(), cls.Get(), name.Get(), workPackage);
  });
}

HRESULT CKSWorkPackage::BuildSubWorkPackage(IKSObject* templateObject, IKSClass* cls, const OLECHAR* name,
                                            IDispatch** out) {
  std::unique_ptr<CKSPrivilegedAccess> own, other;
  HRESULT hr = KsBeginPrivilegedAccess(*this, GetSection(), PersistentObject(), &own);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> templateSection;
  if (FAILED(hr = templateObject->GetSectionInterface(IID_IKSSection, &templateSection))) {
    return Error().TakeOver(hr, templateObject);
  }
  if (templateSection.Get() != static_cast<IKSSection*>(GetSection()) &&
      FAILED(hr = KsBeginPrivilegedAccess(*this, templateSection.Get(), templateObject, &other))) {
    return hr;
  }
  VariantValue maintain, retain, isolation, onImport;
  if (FAILED(hr = ReadTemplateValue(templateObject, kTemplateMaintainHistory, maintain.Ptr())) ||
      FAILED(hr = ReadTemplateValue(templateObject, kTemplateRetainHistory, retain.Ptr())) ||
      FAILED(hr = ReadTemplateValue(templateObject, kTemplateIsolation, isolation.Ptr())) ||
      FAILED(hr = ReadTemplateValue(templateObject, kTemplateOnImport, onImport.Ptr()))) {
    return hr;
  }
  ComPtr<IKSObject> initial;
  VariantValue kind(kInitialState);
  hr = templateObject->FindChild(kKsLinkWorkPackageStates, BStr(kStateKind).Get(), kind.Get(), &initial);
  if (hr == KSOM_E_OBJECTNOTFOUND) return Error().Raise(KSEDM_E_NOINITIALWORKPACKAGESTATEASSIGNED);
  if (FAILED(hr)) return Error().TakeOver(hr, templateObject);
  // From here on the vault changes: a failure abandons the section's transaction.
  auto abandon = [this](HRESULT failure) {
    GetSection()->Abort();
    return failure;
  };
  LONG flags = 0;
  if (IsTrue(maintain)) flags |= kFlagMaintainHistory;
  if (IsTrue(maintain) && IsTrue(retain)) flags |= kFlagRetainHistory;
  if (!IsTrue(isolation)) flags |= kFlagNoIsolation;
  ComPtr<IKSContext> subContext;
  if (FAILED(hr = context_->CreateSubContext(nullptr, flags, cls, &subContext))) {
    return abandon(Error().TakeOver(hr, context_.Get()));
  }
  ComPtr<CKSWorkPackage> made;
  if (FAILED(hr = CreateAndInitializeObject(Module(), subContext.Get(), made.ReleaseAndGetAddressOf()))) {
    return abandon(Error().Raise(hr));
  }
  IKSObject* newObject = made->PersistentObject();
  ComPtr<IKSObject> stateCopy;
  if (FAILED(hr = CopyStateGraph(newObject, made->GetSection(), initial.Get(), &stateCopy))) return abandon(hr);
  if (FAILED(hr = newObject->AddRelation(nullptr, stateCopy.Get(), kKsLinkWorkPackageCurrentState, 0))) {
    return abandon(Error().TakeOver(hr, newObject));
  }
  if (FAILED(hr = newObject->CopyAttributesFrom(templateObject))) return abandon(Error().TakeOver(hr, newObject));
  const LONG importMode = onImport.Type() == VT_I4 ? onImport.Get().lVal : 0;
  if (FAILED(hr = made->PutPropertyBool(kIdsMaintainHistory, IsTrue(maintain) ? VARIANT_TRUE : VARIANT_FALSE)) ||
      FAILED(hr = made->PutPropertyBool(kIdsRetainHistory, IsTrue(retain) ? VARIANT_TRUE : VARIANT_FALSE)) ||
      FAILED(hr = made->PutPropertyBool(kIdsWorkIsolation, IsTrue(isolation) ? VARIANT_TRUE : VARIANT_FALSE)) ||
      FAILED(hr = made->PutPropertyLong(kIdsOnImportDocument, importMode))) {
    Error().AssignFrom(made->Error());
    return abandon(hr);
  }
  ComPtr<IKSObject> columns;
  hr = templateObject->GetUniqueChild(kKsInternalPropertyDefCollectionLinkB, &columns);
  if (SUCCEEDED(hr)) {
    if (FAILED(hr = newObject->AddRelation(nullptr, columns.Get(), kKsInternalPropertyDefCollectionLinkB, 1))) {
      return abandon(Error().TakeOver(hr, newObject));
    }
  } else if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
  } else {
    return abandon(Error().TakeOver(hr, templateObject));
  }
  // The template's document-reference type goes with the new work package's reference view.
  ComPtr<IKSDocRefView> templateView, newView;
  if (FAILED(hr = KsMakeDocRefView(static_cast<IKSWorkPackage4*>(this), templateSection.Get(), templateObject,
                                   &templateView)) ||
      FAILED(hr = KsMakeDocRefView(static_cast<IKSWorkPackage4*>(made.Get()), made->GetSection(), newObject,
                                   &newView))) {
    return abandon(Error().Raise(hr));
  }
  ComPtr<IDispatch> refType;
  hr = templateView->get_DocRefType(&refType);
  if (hr == KSEDM_E_NODOCREFTYPEASSOCIATED) {
    Error().ClearErrorInfo();
  } else if (FAILED(hr)) {
    return abandon(Error().TakeOver(hr, templateView.Get()));
  } else if (FAILED(hr = newView->put_DocRefType(refType.Get()))) {
    return abandon(Error().TakeOver(hr, newView.Get()));
  }
  ComPtr<IKSObjectSecurity> security;
  if (FAILED(hr = Error().Ask(newObject, IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf()))) {
    return abandon(hr);
  }
  VariantValue none;
  none.Ptr()->vt = VT_NULL;
  if (FAILED(hr = security->PutObjectDescriptor(none.Ptr()))) return abandon(Error().TakeOver(hr, security.Get()));
  if (FAILED(hr = made->put_DisplayName(const_cast<OLECHAR*>(name)))) {
    Error().AssignFrom(made->Error());
    return abandon(hr);
  }
  // The new work package starts with the security of its initial state.
  ComPtr<IKSObjectSecurity> stateSecurity;
  if (FAILED(hr = Error().Ask(stateCopy.Get(), IID_IKSObjectSecurity, stateSecurity.ReleaseAndGetAddressOf()))) {
    return abandon(hr);
  }
  VariantValue descriptor;
  if (FAILED(hr = stateSecurity->GetObjectDescriptor(descriptor.Ptr()))) {
    return abandon(Error().TakeOver(hr, stateSecurity.Get()));
  }
  if (descriptor.Type() != VT_EMPTY && descriptor.Type() != VT_NULL &&
      FAILED(hr = subContext->put_Security(descriptor.Get()))) {
    return abandon(Error().TakeOver(hr, subContext.Get()));
  }
  return Error().Ask(static_cast<IKSWorkPackage4*>(made.Get()), IID_IKSWorkPackage4, out);
}

// ---- The copied state machine

HRESULT CKSWorkPackage::CopyStateGraph(IKSObject* owner, IKSSection* section, IKSObject* state, IKSObject** copy) {
  *copy = nullptr;
  BStr name;
  HRESULT hr = state->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, state);
  hr = owner->FindChildByInternalName(kKsLinkWorkPackageStates, name.Get(), copy);
  if (SUCCEEDED(hr)) return S_OK;
  if (hr != KSOM_E_OBJECTNOTFOUND) return Error().TakeOver(hr, owner);
  Error().ClearErrorInfo();
  ComPtr<IKSObject> made;
  if (FAILED(hr = state->CopyToSection(section, &made))) return Error().TakeOver(hr, state);
  if (FAILED(hr = owner->AddRelation(nullptr, made.Get(), kKsLinkWorkPackageStates, 1))) {
    return Error().TakeOver(hr, owner);
  }
  if (FAILED(hr = CopySecurity(Error(), state, made.Get()))) return hr;
  if (FAILED(hr = CopyAllowedTemplates(state, made.Get(), section))) return hr;
  if (FAILED(hr = CopyOutgoingTransitions(owner, state, made.Get(), section))) return hr;
  *copy = made.Detach();
  return S_OK;
}

HRESULT CKSWorkPackage::CopyAllowedTemplates(IKSObject* state, IKSObject* copy, IKSSection* section) {
  std::vector<GUID> ids;
  HRESULT hr = KsLinkedIds(Error(), state, kKsLinkStateSubTemplates, false, &ids);
  if (FAILED(hr)) return hr;
  for (const GUID& id : ids) {
    ComPtr<IKSObject> allowed;
    if (FAILED(hr = section->OpenObject(id, &allowed))) return Error().TakeOver(hr, section);
    if (FAILED(hr = copy->AddRelation(nullptr, allowed.Get(), kKsLinkStateSubTemplates, 0))) {
      return Error().TakeOver(hr, copy);
    }
  }
  return S_OK;
}

HRESULT CKSWorkPackage::CopyOutgoingTransitions(IKSObject* owner, IKSObject* state, IKSObject* copy,
                                                IKSSection* section) {
  std::vector<GUID> ids;
  HRESULT hr = KsLinkedIds(Error(), state, kKsTransitionSourceLink, false, &ids);
  if (FAILED(hr)) return hr;
  for (const GUID& id : ids) {
    ComPtr<IKSObject> transition, transitionCopy;
    if (FAILED(hr = section->OpenObject(id, &transition))) return Error().TakeOver(hr, section);
    if (FAILED(hr = CopyTransition(owner, section, transition.Get(), &transitionCopy))) return hr;
    if (FAILED(hr = copy->AddRelation(nullptr, transitionCopy.Get(), kKsTransitionSourceLink, 0))) {
      return Error().TakeOver(hr, copy);
    }
  }
  return S_OK;
}

HRESULT CKSWorkPackage::CopyTransition(IKSObject* owner, IKSSection* section, IKSObject* transition,
                                       IKSObject** copy) {
  *copy = nullptr;
  BStr name;
  HRESULT hr = transition->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, transition);
  hr = owner->FindChildByInternalName(kKsLinkWorkPackageTransitions, name.Get(), copy);
  if (SUCCEEDED(hr)) return S_OK;
  if (hr != KSOM_E_OBJECTNOTFOUND) return Error().TakeOver(hr, owner);
  Error().ClearErrorInfo();
  ComPtr<IKSObject> made;
  if (FAILED(hr = transition->CopyToSection(section, &made))) return Error().TakeOver(hr, transition);
  if (FAILED(hr = owner->AddRelation(nullptr, made.Get(), kKsLinkWorkPackageTransitions, 1))) {
    return Error().TakeOver(hr, owner);
  }
  if (FAILED(hr = CopySecurity(Error(), transition, made.Get()))) return hr;
  ComPtr<IKSObject> target, targetCopy;
  hr = transition->GetUniqueChild(kKsTransitionTargetLink, &target);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, transition);
  } else {
    // The copy is linked below its owner before its target is copied, so a cycle ends at the name lookup.
    if (FAILED(hr = CopyStateGraph(owner, section, target.Get(), &targetCopy))) return hr;
    if (FAILED(hr = made->AddRelation(nullptr, targetCopy.Get(), kKsTransitionTargetLink, 0))) {
      return Error().TakeOver(hr, made.Get());
    }
  }
  *copy = made.Detach();
  return S_OK;
}

// ---- Removing

HRESULT CKSWorkPackage::RemoveSubWorkPackage(IDispatch* workPackage) {
  return Error().Guard([&] {
    if (!workPackage) return Error().Raise(E_INVALIDARG);
    if (!context_) return NotBound();
    ComPtr<IKSWorkPackage> sub;
    HRESULT hr = Error().Ask(workPackage, IID_IKSWorkPackage, sub.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // The sub package's context is found by its ID among this package's, in this section: the package handed in
    // may be a client's proxy, whose context is no object of this process.
    BStr subId;
    if (FAILED(hr = sub->get_ID(&subId))) return Error().TakeOver(hr, sub.Get());
    ComPtr<IKSContext> subContext;
    if (FAILED(hr = context_->GetContextByID(subId.Get(), &subContext))) return Error().TakeOver(hr, context_.Get());
    ComPtr<IKSSection> subSection;
    if (FAILED(hr = GetSection()->CloneSection(subContext.Get(), &subSection))) {
      return Error().TakeOver(hr, GetSection());
    }
    ComPtr<IKSObjectQuery> documents;
    if (FAILED(hr = QueryDocumentsByContextPath(Error(), kQueryAllContexts | kQueryWithOwnPath, subSection.Get(),
                                                &documents))) {
      return hr;
    }
    LONG count = 0;
    if (FAILED(hr = documents->get_Count(&count))) return Error().TakeOver(hr, documents.Get());
    subSection->Abort();
    if (count > 0) return Error().Raise(KSEDM_E_WORKPACKAGESTILLACTIVE);
    LONG cleaned = 0;
    if (FAILED(hr = RemoveSubContextAssignments(subContext.Get(), &cleaned))) return hr;
    hr = context_->RemoveSubContext(subContext.Get());
    if (FAILED(hr)) {
      hr = hr == KSOM_E_CONTEXTSTILLACTIVE ? Error().Raise(KSEDM_E_WORKPACKAGESTILLACTIVE)
                                           : Error().TakeOver(hr, context_.Get());
      if (cleaned) GetSection()->Abort();
    }
    return hr;
  });
}

// The role assignments made in the sub work package end with it. Taking an assignment out is otherwise only for
// who may change the vault's configuration; here it is the upkeep of a removal the caller was allowed, done in a
// privileged scope.
HRESULT CKSWorkPackage::RemoveSubContextAssignments(IKSContext* subContext, LONG* cleaned) {
  *cleaned = 0;
  std::unique_ptr<CKSPrivilegedAccess> scope;
  HRESULT hr = KsBeginPrivilegedAccess(*this, GetSection(), nullptr, &scope);
  if (FAILED(hr)) return hr;
  hr = RemoveEnclosureAssignments(subContext, cleaned);
  KsEndPrivilegedAccess(&scope);
  return hr;
}

HRESULT CKSWorkPackage::RemoveEnclosureAssignments(IKSContext* subContext, LONG* cleaned) {
  ComPtr<IKSRoleBasedEnclosure> enclosure;
  HRESULT hr = Error().Ask(subContext, IID_IKSRoleBasedEnclosure, enclosure.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> assignments;
  hr = enclosure->GetAssignments(&assignments);
  if (hr == E_NOINTERFACE) {
    // An object of a class that encloses no role assignments has none to clean.
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, enclosure.Get());
  if (!assignments) return S_OK;
  // The object layer hands the assignments out as its keyed collection; each is removed by its key.
  ComPtr<IKSCollection> collection;
  if (FAILED(hr = Error().Ask(assignments.Get(), IID_IKSCollection, collection.ReleaseAndGetAddressOf()))) return hr;
  LONG count = 0;
  if (FAILED(hr = collection->get_Count(&count))) return Error().TakeOver(hr, collection.Get());
  std::vector<BStr> keys;
  for (LONG row = 0; row < count; ++row) {
    BStr key;
    if (FAILED(hr = collection->get_KeyByIndex(row, &key))) return Error().TakeOver(hr, collection.Get());
    keys.push_back(std::move(key));
  }
  for (const BStr& key : keys) {
    hr = collection->Remove(key.Get());
    if (hr == KSOM_E_KEYNOTFOUND) {
      Error().ClearErrorInfo();
      continue;
    }
    if (FAILED(hr)) {
      Error().TakeOver(hr, collection.Get());
      if (*cleaned) GetSection()->Abort();
      return hr;
    }
    *cleaned = 1;
  }
  return S_OK;
}

}  // namespace edm

// The data-store-wide steps of a schema upgrade and the walk over the data store's sections.
#include "CKSVaultUpgrade.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsClassRegistration.h"
#include "CKSSectionUpgrade.h"
#include "KsUpgradeGates.h"
#include "edm/KsPersistentObjects.h"
#include "KsPersistentLocks.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"

#include <Com/VariantValue.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

constexpr char16_t kVaultCounter[] = u"Vault";

// The elements of a one-dimensional VT_ARRAY | VT_VARIANT, copied; false for any other shape.
bool Elements(const VARIANT& value, std::vector<VariantValue>* elements) {
  if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray || SafeArrayGetDim(value.parray) != 1) return false;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  SafeArrayGetUBound(value.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VariantValue element;
    if (FAILED(SafeArrayGetElement(value.parray, &i, element.Ptr()))) return false;
    elements->push_back(std::move(element));
  }
  return true;
}

}  // namespace

HRESULT CKSVaultUpgrade::SectionNames(std::vector<BStr>* names) {
  VariantValue list;
  HRESULT hr = store_->get_Sections(list.Ptr());
  if (FAILED(hr)) return owner_.Error().TakeOver(hr, store_.Get());
  std::vector<VariantValue> entries;
  if (!Elements(list.Get(), &entries)) return owner_.Error().Raise(E_UNEXPECTED);
  for (const VariantValue& entry : entries) {
    std::vector<VariantValue> fields;
    if (!Elements(entry.Get(), &fields) || fields.empty() || fields[0].Type() != VT_BSTR) {
      return owner_.Error().Raise(E_UNEXPECTED);
    }
    names->emplace_back(fields[0].Get().bstrVal);
  }
  return S_OK;
}

HRESULT CKSVaultUpgrade::OpenSection(BSTR name, IKSSection** section) {
  const HRESULT hr = store_->OpenSection(name, nullptr, 0, nullptr, 2, nullptr, section);
  return FAILED(hr) ? owner_.Error().TakeOver(hr, store_.Get()) : S_OK;
}

HRESULT CKSVaultUpgrade::ForEachSection(const std::function<HRESULT(IKSSection* section)>& visit) {
  std::vector<BStr> names;
  HRESULT hr = SectionNames(&names);
  for (size_t i = 0; SUCCEEDED(hr) && i < names.size(); ++i) {
    ComPtr<IKSSection> section;
    if (SUCCEEDED(hr = OpenSection(names[i].Get(), &section))) hr = visit(section.Get());
  }
  return hr;
}

HRESULT CKSVaultUpgrade::Finish(IKSSection* section, HRESULT hr) {
  if (SUCCEEDED(hr)) return owner_.Error().TakeOverFailure(section->Commit(), section);
  section->Abort();
  return hr;
}

HRESULT CKSVaultUpgrade::UpgradeClassSecurity() {
  return ForEachSection(
      [&](IKSSection* section) { return CKSSectionUpgrade(owner_, section).SecureConfigurationClasses(); });
}

// Older vaults kept one workflow state per document; the sound form fills only the contexts that show none, so a
// document in a workflow state other than Released keeps it.
HRESULT CKSVaultUpgrade::UpgradeWorkflowData() {
  return ForEachSection([&](IKSSection* section) { return CKSSectionUpgrade(owner_, section).UpgradeWorkflowData(); });
}
// Every work-area template isolates its work. A failure in a section is the upgrade's failure: the vault must not be
// stamped current while a template lacks it.
HRESULT CKSVaultUpgrade::EnableWorkIsolation() {
  return ForEachSection([&](IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    HRESULT hr = section->get_MetaStore(&metaStore);
    if (FAILED(hr)) return owner_.Error().TakeOver(hr, section);
    ComPtr<IKSObject> metaObject;
    std::vector<GUID> templates;
    if (FAILED(hr = KsGetPersistentObjectInterface(&owner_, metaStore.Get(), &metaObject))) return hr;
    if (FAILED(hr = KsLinkedIds(owner_.Error(), metaObject.Get(), kKsWorkPackageTemplatesLink, false, &templates))) {
      return hr;
    }
    if (templates.empty()) return S_OK;
    BStr path;
    hr = KsPropertyPathOfText(owner_.Error(), u"KSWorkPackageTemplatePropertySet", u"_PET2_LOCAL_WIM", &path,
                              nullptr, nullptr);
    VARIANT on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    for (size_t i = 0; SUCCEEDED(hr) && i < templates.size(); ++i) {
      ComPtr<IKSObject> object;
      ComPtr<IKSExtendedObject> extended;
      if (FAILED(hr = section->OpenObject(templates[i], &object))) {
        owner_.Error().TakeOver(hr, section);
      } else if (SUCCEEDED(hr = owner_.Error().Ask(object.Get(), IID_IKSExtendedObject, &extended))) {
        hr = owner_.Error().TakeOverFailure(extended->SetAttribute(1, 0, path.Get(), on), extended.Get());
      }
    }
    return Finish(section, hr);
  });
}

// The vault's counter used to be named "Vault"; the unnamed one takes its value. A vault without that counter has
// nothing to copy. The copy is committed, else closing the section would lose it.
HRESULT CKSVaultUpgrade::CopyVaultSequenceCounter() {
  return ForEachSection([&](IKSSection* section) {
    ULONG value = 0;
    if (FAILED(section->get_SequenceNumber(GUID_NULL, BStr(kVaultCounter).Get(), &value))) {
      owner_.Error().ClearErrorInfo();
      return S_OK;
    }
    HRESULT hr = section->ResetSequence(GUID_NULL, BStr(u"").Get(), value);
    if (FAILED(hr)) owner_.Error().TakeOver(hr, section);
    return Finish(section, hr);
  });
}

// A failure in a section is the upgrade's failure: the vault must not be stamped current without its privileges.
HRESULT CKSVaultUpgrade::AddSectionUpgradePrivileges() {
  return ForEachSection([&](IKSSection* section) {
    ComPtr<IKSObject> root;
    HRESULT hr = section->get_RootObject(&root);
    if (FAILED(hr)) return owner_.Error().TakeOver(hr, section);
    hr = KsAddUpgradePrivileges(owner_.Error(), root.Get(), vaultVersion_);
    return Finish(section, hr);
  });
}

// Progress (the total of the number of sections + 1 was reported before the upgrade began): 1 before the first
// section, then one more after each.
HRESULT CKSVaultUpgrade::RunSectionSteps() {
  std::vector<BStr> names;
  HRESULT hr = SectionNames(&names);
  if (FAILED(hr)) return hr;
  const bool reporting = reporting_ && !names.empty();
  if (reporting) progress_->SetPosition(1);
  for (size_t i = 0; i < names.size(); ++i) {
    ComPtr<IKSSection> section;
    if (FAILED(hr = OpenSection(names[i].Get(), &section))) return hr;
    if (FAILED(hr = CKSSectionUpgrade(owner_, section.Get()).Run(vaultVersion_))) return hr;
    section.Reset();
    if (reporting) progress_->SetPosition(static_cast<LONG>(i) + 2);
  }
  owner_.Error().ClearErrorInfo();
  return S_OK;
}

// Every property definition's data type written back, so that the object layer stores it as it does now; a locked
// definition is unlocked just around the write.
HRESULT CKSVaultUpgrade::RewritePropertyDefTypes() {
  return ForEachSection([&](IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    HRESULT hr = section->get_MetaStore(&metaStore);
    if (FAILED(hr)) return owner_.Error().TakeOver(hr, section);
    ComPtr<IDispatch> view;
    if (FAILED(hr = metaStore->get_PropertyDefs(&view))) return owner_.Error().TakeOver(hr, metaStore.Get());
    ComPtr<IKSTableViewCollectionBase> definitions;
    if (FAILED(hr = owner_.Error().Ask(view.Get(), IID_IKSTableViewCollectionBase, &definitions))) return hr;
    LONG count = 0;
    if (FAILED(hr = definitions->get_Count(&count))) return owner_.Error().TakeOver(hr, definitions.Get());
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) hr = RewritePropertyDefType(definitions.Get(), i);
    return count > 0 ? Finish(section, hr) : hr;
  });
}

HRESULT CKSVaultUpgrade::RewritePropertyDefType(IKSTableViewCollectionBase* definitions, LONG index) {
  VARIANT position;
  position.vt = VT_I4;
  position.lVal = index;
  VariantValue item;
  HRESULT hr = definitions->Item(position, item.Ptr());
  if (FAILED(hr)) return owner_.Error().TakeOver(hr, definitions);
  if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return owner_.Error().Raise(E_UNEXPECTED);
  ComPtr<DKSPropertyDef> definition;
  if (FAILED(hr = owner_.Error().Ask(item.Get().pdispVal, IID_DKSPropertyDef, &definition))) return hr;
  ComPtr<IKSExtendedObject> object;
  if (FAILED(hr = PersistentObjectOf(definition.Get(), &object))) return hr;
  LONG type = 0, locked = 0;
  if (FAILED(hr = definition->get_Type(&type))) return owner_.Error().TakeOver(hr, definition.Get());
  if (FAILED(hr = object->IsLocked(&locked, 0, 0))) return owner_.Error().TakeOver(hr, object.Get());
  if (locked && FAILED(hr = KsSetPersistentObjectLock(&owner_.Error(), object.Get(), false))) return hr;
  hr = definition->put_Type(type);
  if (FAILED(hr)) owner_.Error().TakeOver(hr, definition.Get());
  if (SUCCEEDED(hr) && locked) hr = KsSetPersistentObjectLock(&owner_.Error(), object.Get(), true);
  return hr;
}

HRESULT CKSVaultUpgrade::PersistentObjectOf(IUnknown* model, IKSExtendedObject** object) {
  ComPtr<IKSObject> persistent;
  HRESULT hr = KsGetPersistentObjectInterface(&owner_, model, &persistent);
  return SUCCEEDED(hr) ? owner_.Error().Ask(persistent.Get(), IID_IKSExtendedObject, object) : hr;
}

}  // namespace edm

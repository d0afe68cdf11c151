#include "CKSMetaObject.h"

#include "CKSCollectionEventSink.h"
#include "KsConfigurationRight.h"
#include "KsKeptMetaChildren.h"
#include "KsModelIds.h"
#include "KsObjectOwnQuery.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <string>

const OLECHAR kKsChangeRightName[] = u"_CAN_CHANGE";

namespace {

constexpr OLECHAR kChangeRightPrefix[] = u"_CAN_CHANGE_";
// Room of the right name, terminator included.
constexpr size_t kRightNameCapacity = 256;
// Views made from queries: the section's ordered (read-only) form, rows in the query's order.
constexpr LONG kOrderedView = 1;
constexpr LONG kQueryOrder = -1;
// A link step restricted to the query's context path; the engine's equality operator.
constexpr LONG kWithinContexts = 0;
constexpr ULONG kEqual = 1;

// The persistent object behind a wrapper (or the object itself), as its internal interface.
HRESULT InternalObjectOf(IUnknown* object, IInternalKSObject2** out) {
  *out = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(out)))) return S_OK;
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = object->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist));
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> persistent;
  hr = persist->GetPersistentObject(&persistent);
  if (FAILED(hr)) return hr;
  if (!persistent) return E_UNEXPECTED;
  return persistent->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(out));
}

}  // namespace

CKSMetaObject::CKSMetaObject(UINT propertySetId, CLibrary* library, REFGUID metaClassId)
    : CKSEDMBase(propertySetId, library), metaClassId_(metaClassId) {}

CKSMetaObject::~CKSMetaObject() {
  // Sinks first, then the table and the section, as binding acquired them.
  for (TableEntry& entry : table_) entry.sink = nullptr;
  table_.clear();
  extendedSection_ = nullptr;
}

HRESULT CKSMetaObject::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (!PersistentObject()) return Error().Raise(E_FAIL);
  OLECHAR buffer[40];
  if (StringFromGUID2(metaClassId_, buffer, 40) == 0) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSMetaObject::InitPersist(IUnknown* section, IUnknown* object) {
  HRESULT hr = CKSEDMBase::InitPersist(section, object);
  if (FAILED(hr)) return hr;
  return BindExtendedSection();
}

HRESULT CKSMetaObject::BindExtendedSection() {
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = GetSection()->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended));
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  extendedSection_ = std::move(extended);
  return S_OK;
}

HRESULT CKSMetaObject::SetExtensionTable(LONG count, const KsChildViewEntry* entries) {
  if (!table_.empty()) return Error().Raise(E_UNEXPECTED);
  if (count < 0 || (count > 0 && !entries)) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&] {
    std::vector<TableEntry> table;
    table.reserve(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) table.push_back(TableEntry{entries[i], nullptr});
    table_ = std::move(table);
    return S_OK;
  });
}

HRESULT CKSMetaObject::FindChild(HRESULT errorCode, REFGUID linkClass, const OLECHAR* name, bool byDisplayName,
                                 REFIID itemIid, void** out) {
  if (out) *out = nullptr;
  if (!GetSection() || !PersistentObject()) return Error().Raise(E_UNEXPECTED);
  if (!name || !out) return Error().Raise(E_INVALIDARG);
  BStr nameText(name);
  ComPtr<IKSObject> child;
  // A lookup by internal name is kept for the section's unit of work (KsKeptMetaChildren).
  ComPtr<KsKeptMetaChildren> kept;
  if (!byDisplayName) kept = KsKeptMetaChildren::Of(extendedSection_.Get());
  GUID parentId{};
  if (kept && FAILED(PersistentObject()->GetID(&parentId))) kept.Reset();
  if (kept) child = kept->Find(parentId, linkClass, name);
  HRESULT hr = S_OK;
  if (!child) {
    hr = byDisplayName ? PersistentObject()->FindChildByDisplayName(linkClass, nameText, &child)
                       : PersistentObject()->FindChildByInternalName(linkClass, nameText, &child);
    if (SUCCEEDED(hr) && !child) hr = KSOM_E_OBJECTNOTFOUND;
    if (SUCCEEDED(hr) && kept) kept->Keep(parentId, linkClass, name, child.Get());
  }
  if (FAILED(hr)) {
    Error().PropagateErrorNoLogFor(KSOM_E_OBJECTNOTFOUND, hr, PersistentObject());
  } else {
    ComPtr<IDispatch> wrapper;
    hr = child->GetTypedObject(&wrapper);
    if (SUCCEEDED(hr) && !wrapper) hr = E_UNEXPECTED;
    if (FAILED(hr)) {
      Error().TakeOver(hr, child.Get());
    } else {
      hr = wrapper->QueryInterface(itemIid, out);
      if (FAILED(hr)) Error().TakeOver(hr, wrapper.Get());
    }
  }
  if (FAILED(hr)) {
    Error().Raise(errorCode, 1, name);
    return errorCode;
  }
  return S_OK;
}

HRESULT CKSMetaObject::GetChildByName(HRESULT errorCode, REFGUID linkClass, const OLECHAR* name, REFIID itemIid,
                                      void** out) {
  return FindChild(errorCode, linkClass, name, false, itemIid, out);
}

HRESULT CKSMetaObject::GetChildByDisplayName(REFGUID linkClass, const OLECHAR* name,
                                             IKSComplexLookupListBranch** out) {
  return FindChild(KSOM_E_KSBRANCHNOTFOUND, linkClass, name, true, IID_IKSComplexLookupListBranch,
                   reinterpret_cast<void**>(out));
}

HRESULT CKSMetaObject::FindViewPropertySet(UINT propertySetId, IUnknown** set) {
  *set = nullptr;
  BStr name;
  HRESULT hr = Error().LoadStringBstr(propertySetId, &name);
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSPropertySet> propertySet;
  hr = metaStore->GetPropertySet(name, &propertySet);
  if (SUCCEEDED(hr) && !propertySet) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  *set = propertySet.Detach();
  return S_OK;
}

HRESULT CKSMetaObject::OpenChildView(const TableEntry& entry, LONG index, IUnknown** out) {
  ComPtr<IUnknown> propertySet;
  if (entry.entry.propertySetId != 0) {
    HRESULT hr = FindViewPropertySet(entry.entry.propertySetId, &propertySet);
    if (FAILED(hr)) return hr;
  }
  static constexpr GUID kNoOwner{};
  const GUID& owner = entry.entry.ownerId ? *entry.entry.ownerId : kNoOwner;
  ComPtr<IUnknown> view;
  HRESULT hr = PersistentObject()->GetChildrenTable(*entry.entry.linkClass, owner, *entry.entry.itemIid, 1,
                                                    propertySet.Get(), -1, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (entry.entry.advise) {
    ComPtr<IKSEventSinkHost> host;
    hr = QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&host));
    if (FAILED(hr)) return Error().Raise(hr);
    hr = KsAdviseCollectionEvents(Error(), index, *entry.entry.itemIid, host.Get(), view.Get());
    if (FAILED(hr)) return hr;
  }
  *out = view.Detach();
  return S_OK;
}

HRESULT CKSMetaObject::GetChildView(HRESULT errorCode, LONG index, IUnknown** out) {
  if (out) *out = nullptr;
  if (table_.empty()) return Error().Raise(E_UNEXPECTED);
  if (!out) return Error().Raise(E_INVALIDARG);
  if (!GetSection() || !PersistentObject()) return Error().Raise(E_UNEXPECTED);
  const LONG slot = index < 0 ? ~index : index;
  if (slot >= static_cast<LONG>(table_.size())) return Error().Raise(E_INVALIDARG);
  HRESULT hr = OpenChildView(table_[static_cast<size_t>(slot)], index, out);
  if (FAILED(hr)) {
    Error().Raise(errorCode, 1);
    return errorCode;
  }
  return S_OK;
}

HRESULT CKSMetaObject::OpenQueryView(IKSObjectQuery* query, UINT propertySetId, IDispatch** view) {
  *view = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IUnknown> propertySet;
  HRESULT hr = FindViewPropertySet(propertySetId, &propertySet);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> collection;
  hr = GetSection()->CreateTableViewCollection(kOrderedView, &collection);
  if (SUCCEEDED(hr) && !collection) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSTableViewCollectionWrite> writer;
  hr = Error().Ask(collection.Get(), IID_IKSTableViewCollectionWrite, &writer);
  if (FAILED(hr)) return hr;
  hr = writer->Fill(query, propertySet.Get(), kQueryOrder);
  if (FAILED(hr)) return Error().TakeOver(hr, writer.Get());
  hr = collection->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(view));
  return FAILED(hr) ? Error().TakeOver(hr, collection.Get()) : S_OK;
}

HRESULT CKSMetaObject::OpenComRefsOfType(REFGUID linkClass, BSTR typeId, IDispatch** view) {
  *view = nullptr;
  ComPtr<IKSObjectQuery> own;
  HRESULT hr = KsObjectOwnQuery(Error(), PersistentObject(), &own);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> linked;
  hr = own->Navigate1(linkClass, kWithinContexts, &linked);
  if (SUCCEEDED(hr) && !linked) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, own.Get());
  BStr path;
  hr = KsGetPropertyPathInSet(Error(), IDS_PN_COMREFPROPERTYSET, IDS_PN_CR_TYPEID, &path);
  if (FAILED(hr)) return hr;
  BSTR paths[1] = {path.Get()};
  ULONG operators[1] = {kEqual};
  VariantValue value(typeId);
  ComPtr<IKSObjectQuery> matching;
  hr = linked->SelectByPaths(0, 1, paths, operators, value.Ptr(), 0, 0, &matching);
  if (SUCCEEDED(hr) && !matching) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, linked.Get());
  return OpenQueryView(matching.Get(), kComRefPropertySetId, view);
}

HRESULT CKSMetaObject::BuildChangeRightName(const OLECHAR* text, BSTR* out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  if (!text) return Error().Raise(E_INVALIDARG);
  std::u16string name(kChangeRightPrefix);
  name += text;
  // A name that does not fit the right's text is refused rather than cut: a cut name could match another
  // property's right.
  if (name.size() >= kRightNameCapacity) return Error().Raise(E_INVALIDARG);
  *out = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
  return *out ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSMetaObject::BuildChangeRightName(DKSPropertyDef* definition, BSTR* out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  if (!definition) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSPropertySet> set;
  HRESULT hr = definition->get_PropertySet(&set);
  if (SUCCEEDED(hr) && !set) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  BStr setName;
  hr = set->get_InternalName(&setName);
  if (FAILED(hr)) return Error().TakeOver(hr, set.Get());
  BStr propertyName;
  hr = definition->get_InternalName(&propertyName);
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  std::u16string text(setName.View());
  text += u'.';
  text += propertyName.View();
  return BuildChangeRightName(text.c_str(), out);
}

HRESULT CKSMetaObject::ReadVaultRights(LONG* rights) {
  *rights = 0;
  if (!extendedSection_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSInternalSection> section;
  HRESULT hr = Error().Ask(extendedSection_.Get(), IID_IKSInternalSection, &section);
  if (FAILED(hr)) return hr;
  hr = section->GetVaultRights(rights);
  return FAILED(hr) ? Error().TakeOver(hr, section.Get()) : S_OK;
}

HRESULT CKSMetaObject::CheckVaultAdministrator() {
  LONG rights = 0;
  HRESULT hr = ReadVaultRights(&rights);
  if (FAILED(hr)) return hr;
  return (rights & kKsVaultAdministrator) ? S_OK : Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSMetaObject::CheckConfigurationChange() {
  if (!extendedSection_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSInternalSection> section;
  const HRESULT hr = Error().Ask(extendedSection_.Get(), IID_IKSInternalSection, &section);
  return FAILED(hr) ? hr : KsCheckConfigurationRight(Error(), section.Get());
}

// The vault's role-based security definition is its meta store, asked for the definition's interface iid.
HRESULT CKSMetaObject::ReadSecurityDefinition(REFIID iid, IUnknown** definition) {
  *definition = nullptr;
  if (!extendedSection_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = extendedSection_->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, extendedSection_.Get());
  ComPtr<IUnknown> asked;
  hr = Error().Ask(metaStore.Get(), iid, &asked);
  if (FAILED(hr)) return hr;
  *definition = asked.Detach();
  return S_OK;
}

HRESULT CKSMetaObject::FindPrivilege(BSTR name, IUnknown** privilege) {
  ComPtr<IUnknown> asked;
  HRESULT hr = ReadSecurityDefinition(IID_IKSRoleBasedSecurityDefinition, &asked);
  if (FAILED(hr)) return hr;
  auto* definition = static_cast<IKSRoleBasedSecurityDefinition*>(asked.Get());
  ComPtr<IKSPrivilege> found;
  hr = definition->GetPrivilege(name, &found);
  if (SUCCEEDED(hr) && !found) hr = KSOM_E_PRIVILEGENOTFOUND;
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  *privilege = found.Detach();
  return S_OK;
}

// The name of the privilege that the security definition's change right names; S_FALSE when none is assigned.
HRESULT CKSMetaObject::ReadChangePrivilegeName(BSTR* name) {
  *name = nullptr;
  ComPtr<IUnknown> asked;
  HRESULT hr = ReadSecurityDefinition(IID_IKSExtendedRoleBasedSecurityDefinition, &asked);
  if (FAILED(hr)) return hr;
  auto* definition = static_cast<IKSExtendedRoleBasedSecurityDefinition*>(asked.Get());
  hr = definition->get_ChangePrivilegeName(name);
  if (hr == KSOM_E_PRIVILEGENOTFOUND) {
    Error().ClearErrorInfo();
    SysFreeString(*name);
    *name = nullptr;
    return S_FALSE;
  }
  if (SUCCEEDED(hr) && !*name) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, definition) : S_OK;
}

HRESULT CKSMetaObject::CheckOperationPrivilege() {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  BStr privilege;
  HRESULT hr = ReadChangePrivilegeName(&privilege);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return S_OK;  // no privilege on the right: anyone may change assignments
  ComPtr<IKSRoleBasedSecuredObject> secured;
  hr = Error().Ask(PersistentObject(), IID_IKSRoleBasedSecuredObject, &secured);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL granted = VARIANT_FALSE;
  hr = secured->HasPrivilege(privilege, &granted);
  if (FAILED(hr)) return Error().TakeOver(hr, secured.Get());
  if (granted != VARIANT_FALSE) return S_OK;
  Error().Raise(E_ACCESSDENIED);
  Error().AppendDescription(privilege);
  Error().Publish();
  return E_ACCESSDENIED;
}

HRESULT CKSMetaObject::SetRightPrivilegeName(const OLECHAR* rightName, const OLECHAR* privilegeName) {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  if (!rightName) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckOperationPrivilege();
  if (FAILED(hr)) return hr;
  VariantValue value;
  if (privilegeName) {
    value = VariantValue(privilegeName);
  } else {
    value.Ptr()->vt = VT_NULL;
  }
  BStr right(rightName);
  hr = PersistentObject()->SetAttribute(1, 0, right, value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSMetaObject::SetRightPrivilege(const OLECHAR* rightName, IUnknown* privilege) {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  if (!privilege) return SetRightPrivilegeName(rightName, nullptr);
  ComPtr<IInternalKSObject2> object;
  HRESULT hr = InternalObjectOf(privilege, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, privilege);
  BStr name;
  hr = object->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  return SetRightPrivilegeName(rightName, name ? name.Get() : u"");
}

HRESULT CKSMetaObject::GetRightPrivilege(const OLECHAR* rightName, IUnknown** privilege, BSTR* name) {
  if (privilege) *privilege = nullptr;
  if (name) *name = nullptr;
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  if (!rightName) return Error().Raise(E_INVALIDARG);
  BStr right(rightName);
  VariantValue value;
  HRESULT hr = PersistentObject()->GetAttribute(right, &value);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (value.Type() == VT_EMPTY || value.Type() == VT_NULL) {
    if (name && !privilege) return Error().Raise(KSOM_E_PRIVILEGENOTFOUND);
    return S_OK;
  }
  if (value.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  if (privilege) {
    HRESULT found = FindPrivilege(value.Get().bstrVal, privilege);
    if (FAILED(found)) return found;
  }
  if (name) {
    *name = SysAllocString(value.Get().bstrVal);
    if (!*name) return Error().Raise(E_OUTOFMEMORY);
  }
  return S_OK;
}

bool CKSMetaObject::IsBound(Binding binding) const {
  return PersistentObject() && (binding == Binding::ObjectOnly || GetSection());
}

HRESULT CKSMetaObject::ReadInternalName(BSTR* name, Binding binding) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!IsBound(binding)) return Error().Raise(E_UNEXPECTED);
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSMetaObject::ReadDisplayName(BSTR* name, Binding binding) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!IsBound(binding)) return Error().Raise(E_UNEXPECTED);
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSMetaObject::WriteDisplayName(BSTR name, Binding binding) {
  if (!IsBound(binding)) return Error().Raise(E_UNEXPECTED);
  return Error().TakeOverFailure(PersistentObject()->PutDisplayName(name), PersistentObject());
}

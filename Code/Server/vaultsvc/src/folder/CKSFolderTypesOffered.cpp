// The folder types a folder offers for its new sub-folders: the vault's folder types the caller may create folders
// of ("_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE" of each type), optionally only those reserved for projects or only
// the others, as a read-only table view over the types' columns.
#include "folder/CKSFolder.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsTableViews.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsFieldPath.h>

#include <vector>

namespace edm {

namespace {

constexpr char16_t kCreatePrivilege[] = u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE";
constexpr char16_t kOnlyForProjects[] = u"KSFolderTypePropertySet._ONLY4PROJECTS";
constexpr char16_t kTypeColumns[] = u"KSFolderTypePropertySet";
constexpr char16_t kFieldPathRole[] = u"__COMPLEXLOOKUPVALUELINKROLE";

}  // namespace

HRESULT CKSFolder::IsGovernedByFieldPath(bool* governed) {
  *governed = false;
  BStr role;
  HRESULT hr = GetNamedStringProperty(kFieldPathRole, &role);
  if (FAILED(hr)) return hr;
  *governed = role.Get() && *role.Get();
  return S_OK;
}

HRESULT CKSFolder::FieldPathControllingObject(IKSObject** controlling) {
  *controlling = nullptr;
  LONG kind = kNoBinding;
  ComPtr<IKSObject> binding;
  HRESULT hr = GetFieldPathBinding(&kind, &binding);
  if (FAILED(hr) || !binding) return hr;
  const GUID& mirrorLink = kind == kRootBinding    ? kKsFieldPathListMirrorLink
                           : kind == kLevelBinding ? kKsFieldPathLevelMirrorLink
                                                   : kKsFieldPathBranchMirrorLink;
  hr = binding->GetUniqueParent(mirrorLink, controlling);
  return FAILED(hr) ? Error().TakeOver(hr, binding.Get()) : S_OK;
}

HRESULT CKSFolder::CreatableFolderTypes(bool projectTypes, bool otherTypes, VARIANT_BOOL* anyType,
                                        IDispatch** types) {
  if (!anyType || !types) return Error().Raise(E_POINTER);
  *anyType = VARIANT_FALSE;
  *types = nullptr;
  if (!projectTypes && !otherTypes) return Error().Raise(E_INVALIDARG);
  if (!Bound() || !fileSystem_) return NotBound();
  ComPtr<IUnknown> store;
  HRESULT hr = GetMetaStoreObject(&store);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> source;
  if (FAILED(hr = Error().Ask(store.Get(), IID_IKSObject, source.ReleaseAndGetAddressOf()))) return hr;
  // The vault's folder types, or where a field path governs the folder those that the definition, level or branch
  // it is filed under makes available; that one may also rule out folders of no type.
  GUID typesLink = kKsFolderTypesLink;
  VARIANT_BOOL any = VARIANT_TRUE;
  ComPtr<IKSObject> controlling;
  if (FAILED(hr = FieldPathControllingObject(&controlling))) return hr;
  if (controlling) {
    ComPtr<IDispatch> typed;
    hr = controlling->GetTypedObject(&typed);
    if (SUCCEEDED(hr) && !typed) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, controlling.Get());
    ComPtr<IKSFieldPathFolderTypeAvailability> availability;
    if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSFieldPathFolderTypeAvailability,
                                availability.ReleaseAndGetAddressOf())))
      return hr;
    VARIANT_BOOL disabled = VARIANT_FALSE;
    if (FAILED(hr = availability->get_DisableNormalFolder(&disabled))) return Error().TakeOver(hr, availability.Get());
    any = disabled ? VARIANT_FALSE : VARIANT_TRUE;
    source = controlling;
    typesLink = kKsFieldPathFolderTypeLink;
  }
  std::vector<KSLINK> records;
  ComPtr<IEnumKSLINK> links;
  if (FAILED(hr = source->EnumChildren(typesLink, &links))) return Error().TakeOver(hr, source.Get());
  for (; links;) {
    KSLINK batch[64];
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(64, batch, &fetched))) return Error().TakeOver(hr, links.Get());
    records.insert(records.end(), batch, batch + fetched);
    if (hr != S_OK || fetched < 64) break;
  }
  ComPtr<IKSObjectQuery> kept;
  for (const KSLINK& record : records) {
    ComPtr<IKSObject> type;
    if (FAILED(hr = GetSection()->OpenObject(record.childId, &type))) return Error().TakeOver(hr, GetSection());
    // The type's own privilege, held where the vault's configuration privileges are: at the meta store object.
    BStr key;
    if (FAILED(hr = JoinWithInternalName(kCreatePrivilege, type.Get(), &key))) return hr;
    VARIANT_BOOL granted = VARIANT_FALSE;
    if (FAILED(hr = HasPrivilege(store.Get(), key.Get(), 0, &granted))) return hr;
    if (!granted) continue;
    if (!projectTypes || !otherTypes) {
      ComPtr<IKSExtendedObject2> attributes;
      if (FAILED(hr = Error().Ask(type.Get(), IID_IKSExtendedObject2, attributes.ReleaseAndGetAddressOf()))) return hr;
      VariantValue only;
      hr = attributes->GetAttributeEx(1, BStr(kOnlyForProjects).Get(), only.Ptr());
      if (FAILED(hr)) return Error().TakeOver(hr, attributes.Get());
      const bool forProjects = only.Get().vt == VT_BOOL && only.Get().boolVal != VARIANT_FALSE;
      if (forProjects ? !projectTypes : !otherTypes) continue;
    }
    ComPtr<IKSObjectQuery> alone;
    if (FAILED(hr = type->GetParentsQuery(&alone))) return Error().TakeOver(hr, type.Get());
    if (!kept) {
      kept = alone;
      continue;
    }
    ComPtr<IKSInternalObjectQuery> other;
    if (FAILED(hr = Error().Ask(alone.Get(), IID_IKSInternalObjectQuery, other.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IKSObjectQuery> united;
    if (FAILED(hr = kept->Union(other.Get(), &united))) return Error().TakeOver(hr, kept.Get());
    kept = united;
  }
  ComPtr<IKSTableViewROCollection> view;
  if (FAILED(hr = KsGetTableViewCollection(this, GetSection(), &view))) return hr;
  if (kept) {
    ComPtr<IKSMetaStore> metaStore;
    hr = GetSection()->get_MetaStore(&metaStore);
    if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSPropertySet> columns;
    if (FAILED(hr = metaStore->GetPropertySet(BStr(kTypeColumns).Get(), &columns)))
      return Error().TakeOver(hr, metaStore.Get());
    ComPtr<IKSTableViewCollectionWrite> filling;
    if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionWrite, filling.ReleaseAndGetAddressOf())))
      return hr;
    if (FAILED(hr = filling->Fill(kept.Get(), columns.Get(), -1))) return Error().TakeOver(hr, filling.Get());
  }
  *anyType = any;
  return Error().Ask(view.Get(), IID_IDispatch, types);
}

HRESULT CKSFolder::GetCreatableFolderTypes(VARIANT_BOOL* anyType, IDispatch** types) {
  return Error().Guard([&] { return CreatableFolderTypes(true, true, anyType, types); });
}

HRESULT CKSFolder::GetCreatableFolderTypesEx(VARIANT_BOOL* anyType, VARIANT_BOOL withProjects,
                                             VARIANT_BOOL withPlain, IDispatch** types) {
  return Error().Guard([&] {
    return CreatableFolderTypes(withProjects == VARIANT_TRUE, withPlain == VARIANT_TRUE, anyType, types);
  });
}

}  // namespace edm

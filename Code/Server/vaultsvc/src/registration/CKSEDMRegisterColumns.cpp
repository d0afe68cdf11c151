// The column collections every vault holds: the default user collection, the archive, folder-search, project-copy,
// revision, reference, set-property-value and hotspot collections and the environment's special collections, each
// with the columns the clients expect in it. A collection is found by its name (or its link) first and made only
// when missing; a column is added only when the collection lacks it; nothing a user added is removed. So a second
// run changes nothing.
//
// A collection the object layer can no longer read in order (KSOM_E_CANNOTSORT) is unlinked from its owner rather
// than failing the registration: the owner makes a fresh one the next time it is asked for.
#include "registration/CKSEDMRegister.h"

#include "environment/CKSEDMEnvironment.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSelection.h>

namespace edm {

namespace {

constexpr char16_t kFSObjectSet[] = u"KSFSObjectPropertySet";
constexpr char16_t kDocumentSet[] = u"KSDocumentPropertySet";
constexpr char16_t kVersionableSet[] = u"KSVersionablePropertySet";
constexpr char16_t kWorkflowSet[] = u"KSDocumentWorkFlowPropertySet";
constexpr char16_t kFolderSet[] = u"KSFolderPropertySet";
constexpr char16_t kProjectCopySet[] = u"ICProjectCopyPropertySet";

constexpr KsColumnSpec kStandardColumns[] = {
    {kFSObjectSet, u"_PET4_LOCAL_ISFOLDER"},
    {kFSObjectSet, u"_PET3_REMOTE_ICONINDEX"},
    {kDocumentSet, u"_PET2_LOCAL_ISHYBRID"},
    {kDocumentSet, u"*XC4800881716f11d1b47b000000000000%"},
    {kDocumentSet, u"*class%.*XC4800981716F11D1B47B000000000000%"},
    {kDocumentSet, u"_PET0_REMOTE_DOCLOCKID"},
    {kVersionableSet, u"_PET3_REMOTE_ISUNDERREVISION"},
    {kVersionableSet, u"_PET3_REMOTE_CONTEXTPATH"},
    {kVersionableSet, u"_PET2_REMOTE_VERSIONNUMBER"},
    {kVersionableSet, u"_PET3_REMOTE_UNDERREVISIONBY"},
    {kWorkflowSet, u"_PET2_REMOTE_TODOPERSON"},
    {kWorkflowSet, u"_PET2_REMOTE_STATUS"},
    {kVersionableSet, u"_PET3_REMOTE_WORKPACKAGE"},
    {kFSObjectSet, u"_PET2_LOCAL_SIZE"},
    {kVersionableSet, u"_PET2_REMOTE_SUBMITRELEASEDATETIME"},
    {kWorkflowSet, u"_PET2_REMOTE_STATUSTEXT"},
    {kFolderSet, u"_PET3_LOCAL__WORKFLOW_PROJECT"},
    {kDocumentSet, u"_PET0_LOCAL_NUMOFWAITINGPCS"},
    {kProjectCopySet, u"_PET2_LOCAL_ACTIVESTATUS"},
};

constexpr KsColumnSpec kProjectCopyColumns[] = {
    {kVersionableSet, u"_PET3_REMOTE_CONTEXTPATH"},     {kWorkflowSet, u"_PET2_REMOTE_STATUS"},
    {kWorkflowSet, u"_PET2_REMOTE_TODOPERSON"},         {kVersionableSet, u"_PET3_REMOTE_ISUNDERREVISION"},
    {kVersionableSet, u"_PET3_REMOTE_UNDERREVISIONBY"}, {kDocumentSet, u"_PET0_REMOTE_DOCLOCKID"},
    {kFSObjectSet, u"_PET1_LOCAL_MODIFIED"},            {kDocumentSet, u"_PET2_LOCAL_ISHYBRID"},
    {kProjectCopySet, u"_PET2_LOCAL_ACTIVESTATUS"},     {kProjectCopySet, u"_PET2_LOCAL_MASTERMODIFIED"},
    {kProjectCopySet, u"_PET2_LOCAL_CNCE_OPTIONS"},     {kProjectCopySet, u"_PET0_LOCAL_WPCREORDERCOMMENT"},
};

constexpr KsColumnSpec kRevisionColumns[] = {
    {kVersionableSet, u"_PET2_REMOTE_VERSIONNUMBER"},   {kVersionableSet, u"_PET3_REMOTE_ISUNDERREVISION"},
    {kVersionableSet, u"_PET3_REMOTE_UNDERREVISIONBY"}, {kVersionableSet, u"_PET3_REMOTE_CONTEXTPATH"},
    {kWorkflowSet, u"_PET2_REMOTE_STATUS"},             {kFSObjectSet, u"_PET1_LOCAL_MODIFIEDBY"},
    {kDocumentSet, u"_PET0_REMOTE_DOCLOCKID"},          {kDocumentSet, u"_PET2_LOCAL_ISHYBRID"},
    {kProjectCopySet, u"_PET2_LOCAL_ACTIVESTATUS"},
};

constexpr KsColumnSpec kFolderColumns[] = {
    {kFSObjectSet, u"_PET4_LOCAL_ISFOLDER"},
    {kFSObjectSet, u"_PET3_REMOTE_ICONINDEX"},
    {kFolderSet, u"*XC4800880716f11d1b47b000000000000%"},
    {kFolderSet, u"*class%.*X20562E0CDAB9492981078D9437C3B617%"},
    {kFolderSet, u"_PET3_LOCAL__WORKFLOW_PROJECT"},
};

constexpr KsColumnSpec kHotspotColumns[] = {
    {kDocumentSet, u"_PET2_LOCAL_RENDITION_UPDATED"},
};

template <size_t N>
constexpr KsColumnTable Table(const KsColumnSpec (&columns)[N]) {
  return {columns, N};
}

constexpr char16_t kDefaultUserCollection[] = u"DefaultUserPropertyDefCollection";
constexpr char16_t kArchiveCollection[] = u"ArchivePropertyDefCollection_B3DF8842_4CDF_42fb_AD20_D3E41793D6BB";
constexpr char16_t kFolderSearchCollection[] =
    u"PreferredForFolderSearchPropertyDefCollection_F908849D-B41D-4144-A6E7-BA75B782EF72";
constexpr char16_t kReferencesCollection[] = u"ReferencesPropertyDefCollection_A434BEFE_3489_45EF_9810_2A041AA2BBEE";
constexpr char16_t kSetPropertyValueCollection[] =
    u"SetPropertyValuePropertyDefCollection_1E0B44D9-8C84-4B79-97F1-631A879EB159";

struct NamedColumns {
  const char16_t* name;
  const char16_t* displayName;
  KsColumnTable columns;
};

constexpr NamedColumns kProjectCopies{u"ProjectCopiesPropertyDefCollection", u"Project Copies Columns",
                                      Table(kProjectCopyColumns)};
constexpr NamedColumns kRevisions{u"VersionsPropertyDefCollection_10506D5C_0040_45A9_B287_14B9C20B0AEC",
                                  u"Revision Dialog Columns", Table(kRevisionColumns)};
constexpr NamedColumns kHotspots{u"HotspotPropertyDefCollection_537C7FC9-E280-4BDA-A7FD-2165033E2149",
                                 u"Hotspot Target Property Collection", Table(kHotspotColumns)};

}  // namespace

const KsColumnTable kKsStandardColumns = Table(kStandardColumns);
const KsColumnTable kKsFolderColumns = Table(kFolderColumns);

HRESULT CKSEDMRegister::InstallColumnCollections(CKSEDMEnvironment* environment) {
  HRESULT hr = EnsureDefaultUserCollection(environment);
  bool made = false;
  ComPtr<IDispatch> collection;
  // The archive collection starts with every property the document types have; later runs leave its list alone.
  if (SUCCEEDED(hr)) hr = MakeCollectionOnce(environment, kArchiveCollection, &made, collection.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && made) hr = AddDocumentTypeColumns(environment, collection.Get());
  if (SUCCEEDED(hr)) {
    hr = EnsureSpecialColumns(environment, &CKSEDMEnvironment::get_ArchivePropertyDefCollection,
                              kKsArchivePropertyDefCollectionLink, kKsStandardColumns);
  }
  if (SUCCEEDED(hr)) hr = SpecialCollectionExists(environment, &CKSEDMEnvironment::get_PropertyDefCollectionA);
  if (SUCCEEDED(hr)) hr = MakeCollectionOnce(environment, kFolderSearchCollection, &made, collection.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = EnsureSpecialColumns(environment, &CKSEDMEnvironment::get_PreferredForFolderSearchPropertyDefCollection,
                              kKsFolderSearchPropertyDefCollectionLink, kKsStandardColumns);
  }
  for (const NamedColumns* named : {&kProjectCopies, &kRevisions}) {
    if (SUCCEEDED(hr)) hr = EnsureColumnCollection(environment, named->name, named->displayName, named->columns);
  }
  if (SUCCEEDED(hr)) {
    hr = EnsureSpecialColumns(environment, &CKSEDMEnvironment::get_PropertyDefCollectionB,
                              kKsPropertyDefCollectionLinkB, kKsFolderColumns);
  }
  if (SUCCEEDED(hr)) hr = MakeCollectionOnce(environment, kReferencesCollection, &made, collection.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && made) hr = AddColumns(collection.Get(), kKsStandardColumns);
  if (SUCCEEDED(hr)) hr = MakeCollectionOnce(environment, kSetPropertyValueCollection, &made, collection.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = EnsureColumnCollection(environment, kHotspots.name, kHotspots.displayName, kHotspots.columns);
  return hr;
}

// The default collection stays when it is still one of the environment's collections; otherwise (none, or one
// that left the environment's list) "DefaultUserPropertyDefCollection" (found or made) becomes the default.
HRESULT CKSEDMRegister::EnsureDefaultUserCollection(CKSEDMEnvironment* environment) {
  IInternalKSObject2* root = environment->PersistentObject();
  ComPtr<IDispatch> current;
  HRESULT hr = environment->DefaultStoredPropertyDefCollection(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  if (current) {
    ComPtr<IKSObject> object;
    hr = PersistentOf(current.Get(), object.ReleaseAndGetAddressOf());
    LONG listed = 0;
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(root->HasChild(object.Get(), kKsPropertyDefCollectionsLink, &listed), root);
    }
    if (FAILED(hr)) return hr;
    if (!listed) {
      current.Reset();
      hr = environment->putref_DefaultStoredPropertyDefCollection(nullptr);
      if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
    }
  }
  if (!current) {
    bool made = false;
    hr = MakeCollectionOnce(environment, kDefaultUserCollection, &made, current.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = environment->putref_DefaultStoredPropertyDefCollection(current.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  }
  return AddColumns(current.Get(), kKsStandardColumns);
}

// The collection of that name: made when missing (*made true), else the existing one.
HRESULT CKSEDMRegister::MakeCollectionOnce(CKSEDMEnvironment* environment, const char16_t* name, bool* made,
                                           IDispatch** collection) {
  *made = false;
  *collection = nullptr;
  IInternalKSObject2* root = environment->PersistentObject();
  ComPtr<IKSObject> found;
  HRESULT hr = root->FindChildByInternalName(kKsPropertyDefCollectionsLink, BStr(name).Get(), &found);
  if (SUCCEEDED(hr) && found) {
    hr = environment->BindStoredPropertyDefCollection(found.Get(), collection);
    return FAILED(hr) ? Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment)) : S_OK;
  }
  if (hr != KSOM_E_OBJECTNOTFOUND && FAILED(hr)) return Error().TakeOver(hr, root);
  Error().ClearErrorInfo();
  hr = environment->NewSystemStoredPropertyDefCollection(name, collection);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  *made = true;
  return S_OK;
}

// A stored collection bound to its model class directly, whatever class the vault names for it.
// A named collection made with its display name when missing, then completed with its columns.
HRESULT CKSEDMRegister::EnsureColumnCollection(CKSEDMEnvironment* environment, const char16_t* name,
                                               const char16_t* displayName, const KsColumnTable& columns) {
  bool made = false;
  ComPtr<IDispatch> collection;
  HRESULT hr = MakeCollectionOnce(environment, name, &made, collection.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  if (made) {
    ComPtr<IKSStoredPropertyDefCollection> stored;
    hr = Error().Ask(collection.Get(), kKsStoredPropertyDefCollectionIid, stored.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(stored->put_DisplayName(BStr(displayName).Get()), stored.Get());
    if (FAILED(hr)) return hr;
  }
  return AddColumns(collection.Get(), columns);
}

HRESULT CKSEDMRegister::SpecialCollectionExists(CKSEDMEnvironment* environment, SpecialGetter getter) {
  ComPtr<IDispatch> collection;
  HRESULT hr = (environment->*getter)(&collection);
  return FAILED(hr) ? Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment)) : S_OK;
}

// One of the environment's special collections (made when missing) completed with columns; a collection that
// cannot be read in order is unlinked from the environment instead.
HRESULT CKSEDMRegister::EnsureSpecialColumns(CKSEDMEnvironment* environment, SpecialGetter getter, REFGUID link,
                                             const KsColumnTable& columns) {
  ComPtr<IDispatch> collection;
  HRESULT hr = (environment->*getter)(&collection);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  hr = AddColumns(collection.Get(), columns);
  if (hr != KSOM_E_CANNOTSORT) return hr;
  Error().ClearErrorInfo();
  return DetachFromOwner(environment->PersistentObject(), collection.Get(), link);
}

HRESULT CKSEDMRegister::DetachFromOwner(IKSObject* owner, IDispatch* collection, REFGUID link) {
  ComPtr<IKSObject> object;
  HRESULT hr = PersistentOf(collection, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(owner->RemoveChild(object.Get(), link), owner);
}

// Every property definition of the document types' classes added to collection.
HRESULT CKSEDMRegister::AddDocumentTypeColumns(CKSEDMEnvironment* environment, IDispatch* collection) {
  ComPtr<IDispatch> view;
  HRESULT hr = environment->get_DocumentTypePropertyDefsTableView(&view);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSEDMEnvironment16*>(environment));
  ComPtr<IKSTableViewCollectionBase> rows;
  hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionBase, rows.ReleaseAndGetAddressOf());
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(rows->get_Count(&count), rows.Get());
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    VariantValue index(i);
    VariantValue item;
    hr = Error().TakeOverFailure(rows->Item(index.Get(), item.Ptr()), rows.Get());
    if (SUCCEEDED(hr) && item.Get().vt != VT_DISPATCH) hr = Error().Raise(E_POINTER);
    if (SUCCEEDED(hr)) hr = AddDefinition(collection, item.Get().pdispVal);
  }
  return hr;
}

HRESULT CKSEDMRegister::AddColumns(IDispatch* collection, const KsColumnTable& columns) {
  for (size_t i = 0; i < columns.count; ++i) {
    HRESULT hr = AddColumn(collection, columns.columns[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The column's definition, found in its property set by its stored name, added unless the collection holds it.
HRESULT CKSEDMRegister::AddColumn(IDispatch* collection, const KsColumnSpec& column) {
  ComPtr<DKSPropertyDef2> definition;
  HRESULT hr = FindDefinition(column, &definition);
  return FAILED(hr) ? hr : AddDefinition(collection, definition.Get());
}

HRESULT CKSEDMRegister::FindDefinition(const KsColumnSpec& column, DKSPropertyDef2** definition) {
  ComPtr<IKSPropertySet> set;
  HRESULT hr = metaStore_->GetPropertySet(BStr(column.set).Get(), &set);
  if (SUCCEEDED(hr) && !set) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  const OLECHAR* name = nullptr;
  LONG elementType = 0;
  BOOL local = FALSE;
  if (FAILED(KsDecodePropertyName(column.property, true, &name, &elementType, &local))) {
    return Error().Raise(E_UNEXPECTED);
  }
  hr = set->GetPropertyDef(BStr(name).Get(), definition);
  if (SUCCEEDED(hr) && !*definition) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, set.Get()) : S_OK;
}

HRESULT CKSEDMRegister::AddDefinition(IDispatch* collection, IDispatch* definition) {
  ComPtr<IKSObject> owner, member;
  HRESULT hr = PersistentOf(collection, owner.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = PersistentOf(definition, member.ReleaseAndGetAddressOf());
  LONG held = 0;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(owner->HasChild(member.Get(), kKsPropertyDefCollectionMemberLink, &held),
                                 owner.Get());
  }
  if (FAILED(hr) || held) return hr;
  ComPtr<IKSStoredPropertyDefCollection> stored;
  hr = Error().Ask(collection, kKsStoredPropertyDefCollectionIid, stored.ReleaseAndGetAddressOf());
  ComPtr<IKSTableViewCollection> members;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(stored->get_PropertyDefs(&members), stored.Get());
  if (FAILED(hr)) return hr;
  VARIANT added;
  added.vt = VT_DISPATCH;
  added.pdispVal = definition;  // borrowed
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  hr = members->Add(added, none, none, none);
  return FAILED(hr) ? Error().TakeOver(hr, members.Get()) : S_OK;
}

HRESULT CKSEDMRegister::PersistentOf(IUnknown* wrapper, IKSObject** object) {
  ComPtr<IUnknown> persistent;
  HRESULT hr = ::KsGetPersistentObjectOf(Error(), wrapper, &persistent);
  if (FAILED(hr)) return hr;
  return Error().Ask(persistent.Get(), IID_IKSObject, object);
}

}  // namespace edm

#include "CKSComplexLookupList.h"

#include "CKSComplexLookupListLevel.h"
#include "CKSError.h"
#include "KsFieldPathPaths.h"
#include "KsFieldPathTree.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsPropertyNameIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

#include <new>

const GUID KsFieldPathDefinitionMetaClassId = {0x67CB6D35, 0xB4AD, 0x11D0,
                                               {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const OLECHAR kKsFieldPathValueRoleName[] = u"__COMPLEXLOOKUPVALUELINKROLE";

namespace {
// The definition's levels, ordered by the level chain, their events to the definition.
const KsChildViewEntry kDefinitionViews[1] = {
    {1, &kKsTreeLevelsLink, &kKsTreeLevelOrderLink, &IID_IKSComplexLookupListLevel, IDS_PN_LEVELPROPERTYSET}};
}  // namespace

CKSComplexLookupList::CKSComplexLookupList(CLibrary* library)
    : CKSMetaObject(IDS_PN_COMPLEXLOOKUPLISTPROPERTYSET, library, KsFieldPathDefinitionMetaClassId) {
  Error().SetInterfaceId(IID_IKSComplexLookupList);
  InitTypeInfo(IID_IKSComplexLookupList2, static_cast<IKSComplexLookupList2*>(this));
}

CKSComplexLookupList::~CKSComplexLookupList() = default;

void* CKSComplexLookupList::GetInterface(REFIID iid) {
  if (iid == IID_IKSComplexLookupList || iid == IID_IKSComplexLookupList2 || iid == IID_IDispatch) {
    return static_cast<IKSComplexLookupList2*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSComplexLookupList::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                             IUnknown* object, IKSComplexLookupList** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSComplexLookupList> made;
  made.Attach(new (std::nothrow) CKSComplexLookupList(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSComplexLookupList2*>(made.Detach());
  return S_OK;
}

HRESULT CKSComplexLookupList::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                             IUnknown* object, IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSComplexLookupList* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;
  return hr;
}

HRESULT CKSComplexLookupList::InitializeObject(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = SetExtensionTable(1, kDefinitionViews);
  return FAILED(hr) ? hr : InitPersist(section, object);
}

HRESULT CKSComplexLookupList::CheckBoundObject() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSComplexLookupList::get_Name(BSTR* name) { return ReadInternalName(name, Binding::WithSection); }

HRESULT CKSComplexLookupList::get_DisplayName(BSTR* name) { return ReadDisplayName(name, Binding::WithSection); }

HRESULT CKSComplexLookupList::put_DisplayName(BSTR name) {
  const HRESULT hr = CheckBoundConfigurationChange();
  return FAILED(hr) ? hr : WriteDisplayName(name, Binding::WithSection);
}

HRESULT CKSComplexLookupList::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : Error().TakeOverFailure(GetSection()->IdToString(ObjectId(), id), GetSection());
}

// ---- Link roles: stored as "X" and 32 hexadecimal digits, handed out and taken in registry form.

HRESULT CKSComplexLookupList::ReadLinkRole(UINT nameId, GUID* role) {
  BStr text;
  HRESULT hr = GetPropertyString(nameId, &text);
  if (FAILED(hr)) return hr;
  hr = KsParseObjectId(text.Get(), role);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSComplexLookupList::GetLinkRoleText(UINT nameId, BSTR* role) {
  if (!role) return Error().Raise(E_INVALIDARG);
  *role = nullptr;
  HRESULT hr = CheckBoundObject();
  GUID id{};
  if (SUCCEEDED(hr)) hr = ReadLinkRole(nameId, &id);
  return FAILED(hr) ? hr : Error().TakeOverFailure(GetSection()->IdToString(id, role), GetSection());
}

HRESULT CKSComplexLookupList::PutLinkRoleText(UINT nameId, BSTR role) {
  HRESULT hr = CheckBoundConfigurationChange();
  if (FAILED(hr)) return hr;
  GUID id{};
  if (role && role[0] && FAILED(GetSection()->IdFromString(role, &id))) {
    return Error().Raise(KSOM_E_INVALIDLONGID, 0, role);
  }
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(id, text);
  return PutPropertyString(nameId, text);
}

HRESULT CKSComplexLookupList::get_ValuesLinkRole(BSTR* role) { return GetLinkRoleText(IDS_PN_VALUESLINKROLE, role); }
HRESULT CKSComplexLookupList::put_ValuesLinkRole(BSTR role) { return PutLinkRoleText(IDS_PN_VALUESLINKROLE, role); }
HRESULT CKSComplexLookupList::get_ObjectLinkRole(BSTR* role) { return GetLinkRoleText(IDS_PN_OBJECTLINKROLE, role); }
HRESULT CKSComplexLookupList::put_ObjectLinkRole(BSTR role) { return PutLinkRoleText(IDS_PN_OBJECTLINKROLE, role); }

// ---- Root folder.

HRESULT CKSComplexLookupList::RootFolder(REFGUID link, IKSObject** folder) {
  return KsUniqueChildOrNone(Error(), PersistentObject(), link, folder);
}

HRESULT CKSComplexLookupList::get_RootFolder(IDispatch** folder) {
  if (!folder) return Error().Raise(E_INVALIDARG);
  *folder = nullptr;
  HRESULT hr = CheckBoundObject();
  ComPtr<IKSObject> root;
  if (SUCCEEDED(hr)) hr = RootFolder(kKsTreeRootFolderLink, &root);
  if (FAILED(hr) || !root) return hr;
  return Error().Ask(root.Get(), IID_DKSObject, folder);
}

HRESULT CKSComplexLookupList::PutRootFolder(VARIANT_BOOL owned, IUnknown* folder) {
  HRESULT hr = CheckBoundConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> next;
  if (folder && FAILED(hr = KsPersistentObjectOf(Error(), folder, &next))) return hr;
  ComPtr<IKSObject> present;
  hr = RootFolder(kKsTreeRootFolderLink, &present);
  if (FAILED(hr)) return hr;
  if (present && FAILED(hr = KsRemoveLink(Error(), PersistentObject(), present.Get(), kKsTreeRootFolderLink))) {
    return hr;
  }
  if (!next) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, next.Get(), kKsTreeRootFolderLink, owned ? 1 : 0);
  if (FAILED(hr)) {
    Error().TakeOver(hr, PersistentObject());
    GetSection()->Abort();
    Error().Publish();
  }
  return hr;
}

// The folder rules find the root by the second link and by its "*" mark. Marking twice changes nothing.
HRESULT CKSComplexLookupList::MarkRootFolder() {
  HRESULT hr = CheckBoundConfigurationChange();
  ComPtr<IKSObject> root;
  if (SUCCEEDED(hr)) hr = RootFolder(kKsTreeRootFolderLink, &root);
  if (FAILED(hr)) return hr;
  if (!root) return Error().Raise(KSOM_E_CANNOTGETUNIQUECHILD);
  ComPtr<IKSExtendedObject> extended;
  hr = Error().Ask(root.Get(), IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  VARIANT mark;
  mark.vt = VT_BSTR;
  BStr star(u"*");
  mark.bstrVal = star.Get();
  hr = extended->SetAttribute(1, 2, BStr(kKsFieldPathValueRoleName).Get(), mark);
  if (FAILED(hr)) return Error().TakeOver(hr, extended.Get());
  LONG linked = 0;
  hr = PersistentObject()->HasChild(root.Get(), kKsRootFolderDefinitionLink, &linked);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (linked) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, root.Get(), kKsRootFolderDefinitionLink, 0);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

// ---- Levels.

HRESULT CKSComplexLookupList::get_Levels(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  ComPtr<IUnknown> opened;
  HRESULT hr = GetChildView(KSOM_E_CANNOTLOADLEVELCOLLECTION, 0, &opened);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view)), opened.Get());
}

HRESULT CKSComplexLookupList::AddLevel(BSTR name, LONG position, IKSComplexLookupListLevel** level) {
  if (level) *level = nullptr;
  const HRESULT hr = CheckBoundConfigurationChange();
  return FAILED(hr) ? hr : CKSComplexLookupListLevel::AddToOwner(*this, Library(), PersistentObject(), name, position,
                                                                 level);
}

HRESULT CKSComplexLookupList::GetLevel(BSTR name, IKSComplexLookupListLevel** level) {
  return GetChildByName(KSOM_E_KSLEVELNOTFOUND, kKsTreeLevelsLink, name, IID_IKSComplexLookupListLevel,
                        reinterpret_cast<void**>(level));
}

// ---- IKSEventSinkHost.

HRESULT CKSComplexLookupList::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (tag != 0) return S_OK;
  *allowed = VARIANT_FALSE;
  HRESULT hr = CheckBoundConfigurationChange();
  if (SUCCEEDED(hr)) hr = KsReleaseRemovedLevel(Error(), item);
  if (SUCCEEDED(hr)) *allowed = VARIANT_TRUE;
  return hr;
}

HRESULT CKSComplexLookupList::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSComplexLookupList::DetachSink(LONG) { return S_OK; }
HRESULT CKSComplexLookupList::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSComplexLookupList::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSComplexLookupList::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSComplexLookupList::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSComplexLookupList::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }

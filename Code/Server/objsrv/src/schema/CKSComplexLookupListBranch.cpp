#include "CKSComplexLookupListBranch.h"

#include "CKSComplexLookupListLevel.h"
#include "CKSError.h"
#include "KsFieldPathPaths.h"
#include "KsFieldPathTree.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <new>
#include <Com/VariantValue.h>

const GUID KsFieldPathBranchMetaClassId = {0x67CB6D37, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {
// The branch's own chain of levels, their events to the branch.
const KsChildViewEntry kBranchViews[1] = {
    {1, &kKsTreeLevelsLink, &kKsTreeLevelOrderLink, &IID_IKSComplexLookupListLevel, IDS_PN_LEVELPROPERTYSET}};
}  // namespace

CKSComplexLookupListBranch::CKSComplexLookupListBranch(CLibrary* library)
    : CKSMetaObject(IDS_PN_BRANCHPROPERTYSET, library, KsFieldPathBranchMetaClassId) {
  Error().SetInterfaceId(IID_IKSComplexLookupListBranch);
  InitTypeInfo(IID_IKSComplexLookupListBranch, static_cast<IKSComplexLookupListBranch*>(this));
}

CKSComplexLookupListBranch::~CKSComplexLookupListBranch() = default;

void* CKSComplexLookupListBranch::GetInterface(REFIID iid) {
  if (iid == IID_IKSComplexLookupListBranch || iid == IID_IDispatch) {
    return static_cast<IKSComplexLookupListBranch*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSComplexLookupListBranch::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                                   IUnknown* object, IKSComplexLookupListBranch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSComplexLookupListBranch> made;
  made.Attach(new (std::nothrow) CKSComplexLookupListBranch(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSComplexLookupListBranch*>(made.Detach());
  return S_OK;
}

HRESULT CKSComplexLookupListBranch::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                                   IUnknown* object, IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSComplexLookupListBranch* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;
  return hr;
}

HRESULT CKSComplexLookupListBranch::InitializeObject(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = SetExtensionTable(1, kBranchViews);
  return FAILED(hr) ? hr : InitPersist(section, object);
}

HRESULT CKSComplexLookupListBranch::CheckBoundObject() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSComplexLookupListBranch::get_Name(BSTR* name) { return ReadInternalName(name, Binding::WithSection); }

HRESULT CKSComplexLookupListBranch::get_DisplayName(BSTR* name) { return ReadDisplayName(name, Binding::WithSection); }

HRESULT CKSComplexLookupListBranch::put_DisplayName(BSTR name) {
  const HRESULT hr = CheckBoundConfigurationChange();
  return FAILED(hr) ? hr : WriteDisplayName(name, Binding::WithSection);
}

HRESULT CKSComplexLookupListBranch::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : Error().TakeOverFailure(GetSection()->IdToString(ObjectId(), id), GetSection());
}

HRESULT CKSComplexLookupListBranch::get_IconIndex(LONG* icon) {
  if (!icon) return Error().Raise(E_INVALIDARG);
  *icon = 0;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyLong(IDS_PN_BRN_ICONINDEX, icon);
}

HRESULT CKSComplexLookupListBranch::put_IconIndex(LONG icon) {
  HRESULT hr = CheckBoundConfigurationChange();
  return FAILED(hr) ? hr : PutPropertyLong(IDS_PN_BRN_ICONINDEX, icon);
}

HRESULT CKSComplexLookupListBranch::get_Levels(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  ComPtr<IUnknown> opened;
  HRESULT hr = GetChildView(KSOM_E_CANNOTLOADLEVELCOLLECTION, 0, &opened);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view)), opened.Get());
}

// The levels of a branch are owned by the definition above it: the branch point's owner.
HRESULT CKSComplexLookupListBranch::AddLevel(BSTR name, LONG position, IKSComplexLookupListLevel** level) {
  if (!name || !level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  HRESULT hr = CheckBoundConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> branchPoint;
  hr = PersistentObject()->GetUniqueParent(kKsTreeBranchesLink, &branchPoint);
  if (SUCCEEDED(hr) && !branchPoint) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSObject> definition;
  hr = branchPoint->GetUniqueParent(kKsFieldPathDefinitionLink, &definition);
  if (SUCCEEDED(hr) && !definition) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, branchPoint.Get());
  return CKSComplexLookupListLevel::AddToOwner(*this, Library(), definition.Get(), name, position, level);
}

HRESULT CKSComplexLookupListBranch::GetLevel(BSTR name, IKSComplexLookupListLevel** level) {
  return GetChildByName(KSOM_E_KSLEVELNOTFOUND, kKsTreeLevelsLink, name, IID_IKSComplexLookupListLevel,
                        reinterpret_cast<void**>(level));
}

// ---- IKSEventSinkHost.

HRESULT CKSComplexLookupListBranch::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (tag != 0) return S_OK;
  *allowed = VARIANT_FALSE;
  HRESULT hr = CheckBoundConfigurationChange();
  if (SUCCEEDED(hr)) hr = KsReleaseRemovedLevel(Error(), item);
  if (SUCCEEDED(hr)) *allowed = VARIANT_TRUE;
  return hr;
}

HRESULT CKSComplexLookupListBranch::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSComplexLookupListBranch::DetachSink(LONG) { return S_OK; }
HRESULT CKSComplexLookupListBranch::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSComplexLookupListBranch::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSComplexLookupListBranch::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSComplexLookupListBranch::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSComplexLookupListBranch::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }

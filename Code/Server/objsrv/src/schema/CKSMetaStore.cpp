#include "CKSMetaStore.h"

#include "CLibrary.h"
#include "KsBehaviorRegistration.h"
#include "KsErrorTable.h"

#include <objsrv/KsomErrors.h>

CKSMetaStore::CKSMetaStore(CLibrary* library) : CKSEDMBase(0, library) {
  Error().SetInterfaceId(IID_IKSMetaStore5);
  InitTypeInfo(IID_IKSMetaStore5, static_cast<IKSMetaStore5*>(this));
}

CKSMetaStore::~CKSMetaStore() = default;

void* CKSMetaStore::GetInterface(REFIID iid) {
  if (iid == IID_IKSMetaStore || iid == IID_IKSMetaStore2 || iid == IID_IKSMetaStore3 ||
      iid == IID_IKSMetaStore4 || iid == IID_IKSMetaStore5) {
    return static_cast<IKSMetaStore5*>(this);
  }
  if (iid == IID_IKSExtendedMetaStore) return static_cast<IKSExtendedMetaStore*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSMetaStore::CreateInstance(CKSError&, CLibrary*, IUnknown*, IUnknown*, IKSMetaStore** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT CKSMetaStore::CreateDispatch(CKSError&, CLibrary*, IUnknown*, IUnknown*, IDispatch** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT CKSMetaStore::OpenOrCreate(IUnknown*, IUnknown*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::RegisterBehaviors(BOOL reset) {
  return Error().Guard([&] {
    KsBehaviorRegistration run(Error(), GetSection(), [this] { return bootstrapDone_ ? S_OK : EnsureBootstrap(); });
    return run.Run(reset);
  });
}
HRESULT CKSMetaStore::CreateClass(BOOL, const OLECHAR*, REFGUID, IKSClass** out) {
  if (out) *out = nullptr;
  return Error().Raise(E_NOTIMPL);
}
HRESULT CKSMetaStore::CreatePropertySet(BOOL, const OLECHAR*, const OLECHAR*, IKSPropertySet** out) {
  if (out) *out = nullptr;
  return Error().Raise(E_NOTIMPL);
}
HRESULT CKSMetaStore::StoreBootstrapClassID(LONG, REFGUID) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::EnsureBootstrap() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSMetaStore::AddClass(BSTR, IKSClass**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::Reserved8() { return E_NOTIMPL; }
HRESULT CKSMetaStore::AddLogicExtension(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::AddPropertySet(BSTR, IKSPropertySet**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_Classes(IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_UIExtensions(IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_LogicExtensions(IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_PropertySets(IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetClass(BSTR, IKSClass**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetUIExtension(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetLogicExtension(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetPropertySet(BSTR, IKSPropertySet**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_Host(IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::put_HostProgID(BSTR) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_HostProgID(BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetUIExtensionsOfType(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_PropertyDefs(IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::AddLookupList(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_LookupLists(IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetLookupList(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::AddComplexLookupList(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_ComplexLookupLists(IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetComplexLookupList(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::put_UseRoleBasedSecurity(VARIANT_BOOL) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_UseRoleBasedSecurity(VARIANT_BOOL*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::AddUIExtension(BSTR, IDispatch**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::put_UseVisibilityFilter(VARIANT_BOOL) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::get_UseVisibilityFilter(VARIANT_BOOL*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetRoutedPropertyDef(BSTR, LONG, DKSPropertyDef2**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::ParseRoutedPropertyPath(BSTR, LONG*, BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetBootstrapClassID(LONG, GUID*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::InitializeObject(IUnknown*, IUnknown*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMetaStore::GetClassID(BSTR*) { return Error().Raise(E_NOTIMPL); }

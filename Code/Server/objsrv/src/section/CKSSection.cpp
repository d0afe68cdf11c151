#include "CKSSection.h"

#include "CKSRunningKSObjects.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

HRESULT CKSSection::CreateInstance(CKSError& callerError, const Setup&, const OLECHAR*, IKSSection** out) {
  if (out) *out = nullptr;
  return callerError.Raise(E_NOTIMPL);
}

HRESULT CKSSection::CreateInstanceInContext(CKSError& callerError, const Setup&, IKSContext*, IKSSection** out) {
  if (out) *out = nullptr;
  return callerError.Raise(E_NOTIMPL);
}

bool CKSSection::ReadCacheObjectsOption() { return true; }

CKSSection::CKSSection(const Setup& setup, const OLECHAR*) : CKSObjectCounter(setup.creator) {}

CKSSection::~CKSSection() = default;

void* CKSSection::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSSection || iid == IID_IKSExtendedSection ||
      iid == IID_IKSCooperatingSection || iid == IID_IKSInternalSection) {
    return static_cast<IKSInternalSection*>(this);
  }
  return CKSObjectCounter::GetInterface(iid);
}

CKSSecurity* CKSSection::Security() const { return nullptr; }
CKSSimpleContext* CKSSection::ContextPath() const { return nullptr; }

HRESULT CKSSection::Open(IKSSection*, IUnknown*, IKSDataServer*, const OLECHAR*, const OLECHAR*, const OLECHAR*) {
  return Error().Raise(E_NOTIMPL);
}
void CKSSection::OnRelease(LONG count) { CKSObjectCounter::OnRelease(count); }
int CKSSection::MayDelete() { return 1; }
void CKSSection::OnAddConnection(LONG count) { CKSObjectCounter::OnAddConnection(count); }
void CKSSection::OnLastConnectionReleased() {}
HRESULT CKSSection::BeginTransaction(IKSSection*, IUnknown*, const VARIANT*, LONG, GUID*, LONG) { return E_NOTIMPL; }
HRESULT CKSSection::EndTransaction() { return E_NOTIMPL; }
HRESULT CKSSection::RequireOpen() { return open_ ? S_OK : Error().Raise(KSOM_E_NOTCONNECTED); }
void CKSSection::ReportToErrorSink(HRESULT) {}

HRESULT CKSSection::Abort() { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::Commit() { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::OpenObject(REFGUID, IKSObject**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::CreateObject(IDispatch*, LONG, IKSObject**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_MetaStore(IKSMetaStore**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_RootObject(IKSObject**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_Name(BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_FullName(BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::IdFromString(LPCOLESTR, GUID*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::IdToString(REFGUID, BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::GuidFromString(LPCOLESTR, GUID*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::GuidToString(REFGUID, BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::DeriveObject(REFGUID, IKSObject**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_DataStore(IKSExtendedDataStore2**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::FlushObjectCache() { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_User(BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_OpenMode(LONG*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_SessionId(GUID*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::CreateObjectOfClass(IDispatch*, IKSObject**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_IsRevoked(LONG*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_CompoundItemService(IKSCompoundItemService**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_ItemService(IKSItemCopyService**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_StreamService(IKSStreamService**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::NewObjectId(GUID*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::Cooperate(IKSSection*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::CheckObjectOfSection(REFGUID, LONG*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::CreateObjectWithId(REFGUID, REFGUID, LONG, IKSObject**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::CreateObjectEx(REFGUID, LONG, IKSObject**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_DataStoreName(BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::CacheKeyedObject(REFGUID, REFGUID, IUnknown*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::FindKeyedObject(REFGUID, REFGUID, IUnknown**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::FindCachedObject(REFGUID, IUnknown**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_LoginName(BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_Database(IKSDataServer**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_IsOpening(LONG*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_CooperatingSectionsList(IUnknown**) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::put_CooperatingSectionsList(IUnknown*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::SetCooperatingSectionsList(IUnknown*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::AttachCooperatingSectionsList(IUnknown*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_TransactionRevoked(LONG*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::GetIdPrefix(SHORT*, BYTE*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::put_SectionOptions(LONG) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_SectionOptions(LONG*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_RootWasCreated(LONG*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::put_SessionIdentification(BSTR) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::get_SessionIdentification(BSTR*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSSection::OnAsyncError(HRESULT, BSTR, BSTR, BSTR, DWORD) { return Error().Raise(E_NOTIMPL); }

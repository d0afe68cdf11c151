#include "CKSSectionEventSink.h"

#include "KsErrorTable.h"

CKSSectionEventSink::CKSSectionEventSink() {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSSectionEventSinkHost);
}

CKSSectionEventSink::~CKSSectionEventSink() = default;

void* CKSSectionEventSink::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSSectionEventSinkHost) return static_cast<IKSSectionEventSinkHost*>(this);
  return CKSBase::GetInterface(iid);
}

HRESULT CKSSectionEventSink::BeforeSetAttribute(IKSObject*, LONG, LPCOLESTR, VARIANT*) { return S_OK; }
HRESULT CKSSectionEventSink::AfterSetAttribute(IKSObject*, LONG, LPCOLESTR, VARIANT*) { return S_OK; }
HRESULT CKSSectionEventSink::BeforeAddRelationByID(IKSObject*, REFGUID, REFGUID, REFGUID, LONG) { return S_OK; }
HRESULT CKSSectionEventSink::AfterAddRelationByID(IKSObject*, REFGUID, REFGUID, REFGUID, LONG) { return S_OK; }
HRESULT CKSSectionEventSink::BeforeDeleteRelationByID(IKSObject*, REFGUID, REFGUID) { return S_OK; }
HRESULT CKSSectionEventSink::AfterDeleteRelationByID(IKSObject*, REFGUID, REFGUID) { return S_OK; }
HRESULT CKSSectionEventSink::BeforeCreateVersion(IKSObject*, GUID*) { return S_OK; }
HRESULT CKSSectionEventSink::AfterCreateVersion(IKSObject*, GUID*) { return S_OK; }
HRESULT CKSSectionEventSink::BeforeCreateRevision(IKSObject*, LONG) { return S_OK; }
HRESULT CKSSectionEventSink::AfterCreateRevision(IKSObject*, LONG) { return S_OK; }
HRESULT CKSSectionEventSink::BeforeRestoreVersion(IKSObject*, IUnknown*) { return S_OK; }
HRESULT CKSSectionEventSink::AfterRestoreVersion(IKSObject*, IUnknown*) { return S_OK; }

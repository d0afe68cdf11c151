// The section's side of its events: the event host that persistent objects fire through, and the container of
// the connection point that sinks subscribe to.
#include "CKSSection.h"
#include "CKSSectionEvents.h"

#include <new>

HRESULT CKSSection::PassEventResult(HRESULT hr) {
  return FAILED(hr) ? Error().TakeOver(hr, static_cast<IKSSectionEventSinkHost*>(events_.Get())) : hr;
}

HRESULT CKSSection::BeforeSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) {
  return events_ ? PassEventResult(events_->BeforeSetAttribute(object, kind, name, value)) : S_OK;
}

HRESULT CKSSection::AfterSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) {
  return events_ ? PassEventResult(events_->AfterSetAttribute(object, kind, name, value)) : S_OK;
}

HRESULT CKSSection::BeforeAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId,
                                          REFGUID relationClass, LONG flag) {
  return events_ ? PassEventResult(events_->BeforeAddRelationByID(object, firstId, otherId, relationClass, flag))
                 : S_OK;
}

HRESULT CKSSection::AfterAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId, REFGUID relationClass,
                                         LONG flag) {
  return events_ ? PassEventResult(events_->AfterAddRelationByID(object, firstId, otherId, relationClass, flag))
                 : S_OK;
}

HRESULT CKSSection::BeforeDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) {
  return events_ ? PassEventResult(events_->BeforeDeleteRelationByID(object, firstId, secondId)) : S_OK;
}

HRESULT CKSSection::AfterDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) {
  return events_ ? PassEventResult(events_->AfterDeleteRelationByID(object, firstId, secondId)) : S_OK;
}

HRESULT CKSSection::BeforeCreateVersion(IKSObject* object, GUID* versionId) {
  return events_ ? PassEventResult(events_->BeforeCreateVersion(object, versionId)) : S_OK;
}

HRESULT CKSSection::AfterCreateVersion(IKSObject* object, GUID* versionId) {
  return events_ ? PassEventResult(events_->AfterCreateVersion(object, versionId)) : S_OK;
}

HRESULT CKSSection::BeforeCreateRevision(IKSObject* object, LONG value) {
  return events_ ? PassEventResult(events_->BeforeCreateRevision(object, value)) : S_OK;
}

HRESULT CKSSection::AfterCreateRevision(IKSObject* object, LONG value) {
  return events_ ? PassEventResult(events_->AfterCreateRevision(object, value)) : S_OK;
}

HRESULT CKSSection::BeforeRestoreVersion(IKSObject* object, IUnknown* version) {
  return events_ ? PassEventResult(events_->BeforeRestoreVersion(object, version)) : S_OK;
}

HRESULT CKSSection::AfterRestoreVersion(IKSObject* object, IUnknown* version) {
  return events_ ? PassEventResult(events_->AfterRestoreVersion(object, version)) : S_OK;
}

// ---- IConnectionPointContainer

HRESULT CKSSection::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSSection::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return Error().Raise(E_INVALIDARG);
  *point = nullptr;
  if (iid != IID_IKSSectionEventSinkHost) return Error().Raise(CONNECT_E_NOCONNECTION);
  if (!events_) {
    events_.Attach(new (std::nothrow) CKSSectionEvents(static_cast<IConnectionPointContainer*>(this), Library()));
    if (!events_) return Error().Raise(E_OUTOFMEMORY);
  }
  *point = static_cast<IConnectionPoint*>(events_.Get());
  (*point)->AddRef();  // the caller's reference, also one on the section
  return S_OK;
}

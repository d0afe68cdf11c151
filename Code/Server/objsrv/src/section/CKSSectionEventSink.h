// CKSSectionEventSink: a base for the library's own listeners to section events. It accepts every event (S_OK);
// a listener overrides the events it follows, and vetoes a Before-event by failing it (with an error raised on
// its Error(), so the description reaches the caller of the refused operation).
//
// Subscribe with CKSSectionEvents::Advise(callerError, section, listener, &cookie). A subscribed listener is held
// by the section's connection point: a listener that also holds the section makes a cycle, so hold the section
// without a reference or Unadvise before letting go.
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"

#include <objsrv/KsomSection.h>

class CKSSectionEventSink : public CKSBase, public IKSSectionEventSinkHost {
 public:
  CKSSectionEventSink();

  KS_FORWARD_IUNKNOWN_TO_CKSBASE

  HRESULT BeforeSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) override;
  HRESULT AfterSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) override;
  HRESULT BeforeAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId, REFGUID relationClass,
                                LONG flag) override;
  HRESULT AfterAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId, REFGUID relationClass,
                               LONG flag) override;
  HRESULT BeforeDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) override;
  HRESULT AfterDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) override;
  HRESULT BeforeCreateVersion(IKSObject* object, GUID* versionId) override;
  HRESULT AfterCreateVersion(IKSObject* object, GUID* versionId) override;
  HRESULT BeforeCreateRevision(IKSObject* object, LONG value) override;
  HRESULT AfterCreateRevision(IKSObject* object, LONG value) override;
  HRESULT BeforeRestoreVersion(IKSObject* object, IUnknown* version) override;
  HRESULT AfterRestoreVersion(IKSObject* object, IUnknown* version) override;

 protected:
  ~CKSSectionEventSink() override;
  void* GetInterface(REFIID iid) override;
};

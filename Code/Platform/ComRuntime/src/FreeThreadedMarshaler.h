// The free-threaded marshaler (runtime-internal view): CoCreateFreeThreadedMarshaler makes it, the unmarshal
// class CLSID_InProcFreeMarshaler is answered by CvGetFreeMarshalerClassObject, and hand-overs inside the process
// skip the proxy for objects that aggregate it.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

struct IUnknown;

// True when obj answers IMarshal with the free-threaded marshaler's class for an in-process hand-over of iid.
bool CvIsFreeThreaded(IUnknown* obj, REFIID iid);

// The class object of CLSID_InProcFreeMarshaler (lives for the process; *ppv needs no release but may get one).
HRESULT CvGetFreeMarshalerClassObject(REFIID iid, void** ppv);

// The built-in class object of CLSID_StdGlobalInterfaceTable: activation answers it before any registration.
#pragma once

#include <Com/StdInterfaces.h>

// The process-wide class object (never destroyed; AddRef/Release do not count). E_NOINTERFACE for other IIDs.
HRESULT CvGetGitClassObject(REFIID iid, void** ppv);

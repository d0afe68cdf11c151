// The process's global interface table (CLSID_StdGlobalInterfaceTable): interface pointers registered by one
// apartment and fetched by any. IGlobalInterfaceTable:
//   RegisterInterfaceInGlobal(pUnk, riid, &cookie): keeps riid of pUnk (a strong connection) for the caller's
//     apartment; cookies are never 0. E_INVALIDARG for null arguments, E_NOINTERFACE when pUnk refuses riid.
//   GetInterfaceFromGlobal(cookie, riid, ppv): the original pointer in the registering apartment, else a proxy
//     for the caller's; the caller owns *ppv. E_INVALIDARG for an unknown cookie.
//   RevokeInterfaceFromGlobal(cookie): from any apartment; the reference is released on the registering
//     apartment. E_INVALIDARG for an unknown cookie.
// All three give CO_E_NOTINITIALIZED outside apartments.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>
#include <Base/Guid.h>

CV_BEGIN_EXPORTS

extern "C" {
// The table (one object per process; its AddRef/Release do nothing) as riid. E_NOINTERFACE for an interface
// other than IUnknown and IGlobalInterfaceTable, E_INVALIDARG for null ppv.
HRESULT CvGetGlobalInterfaceTable(REFIID riid, void** ppv);
}

CV_END_EXPORTS

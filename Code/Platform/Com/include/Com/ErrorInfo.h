// The thread's error object: one slot per thread that a failing method fills and its caller takes.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>
#include <Base/Guid.h>

CV_BEGIN_EXPORTS

struct IErrorInfo;
struct ICreateErrorInfo;

extern "C" {

// Replaces the calling thread's error object by perrinfo (a reference is taken; null clears the slot); the
// object held before is released. dwReserved must be 0 (else E_INVALIDARG).
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the calling thread's error object to the caller (who owns the reference) and empties the slot. S_OK, or
// S_FALSE with *pperrinfo null when the slot is empty. E_INVALIDARG for null pperrinfo or dwReserved != 0.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// A new, empty error object (GUID_NULL, no texts, help context 0). Its ICreateErrorInfo setters copy their
// arguments; its IErrorInfo getters return new BSTRs that the caller frees. The caller owns *pperrinfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
}

// Builds an error object from the arguments, makes it the calling thread's error object and returns hr, so a
// method can end with `return CvSetErrorInfo(E_FAIL, u"Source", u"What went wrong");`. When the object cannot
// be made the slot is cleared; hr is returned all the same.
HRESULT CvSetErrorInfo(HRESULT hr, const char16_t* source, const char16_t* description, REFGUID iid = GUID_NULL,
                       const char16_t* helpFile = nullptr, DWORD helpContext = 0);

CV_END_EXPORTS

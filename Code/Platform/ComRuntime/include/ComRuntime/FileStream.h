// File streams: an IStream over a file, reached by the platform's path rules (<Files/Paths.h>: "\" or "/",
// drive letters, case-insensitive lookup).
//
// The stream reads and writes the file directly (Commit flushes it to disk, Revert has nothing to undo).
// Clones share the open file and keep their own seek positions. Seeking past the end is allowed; a write there
// fills the gap with zeros. Region locks are not supported (STG_E_INVALIDFUNCTION). Stat gives STGTY_STREAM,
// the file size and times, the access and share bits of the mode and, unless STATFLAG_NONAME is asked, the
// file name as the caller wrote it (CoTaskMemAlloc memory the caller frees). Safe to use from any thread.
//
// Stream results: Read on a write-only stream, and Write or SetSize on a read-only one, give
// STG_E_ACCESSDENIED; a write on a full disk STG_E_MEDIUMFULL (the count tells how much went out); a
// position before the start or an unknown seek origin STG_E_INVALIDFUNCTION; null buffers
// STG_E_INVALIDPOINTER; other file failures the HRESULT of the Win32 error.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>

CV_BEGIN_EXPORTS

struct IStream;  // and the STGM_ modes: <Com/StdInterfaces.h>

extern "C" {

// Opens or creates file as a stream. grfMode: STGM_READ, STGM_WRITE or STGM_READWRITE, any STGM_SHARE_*
// (accepted, not enforced) and STGM_CREATE; other bits give E_INVALIDARG. What happens to the file:
//   STGM_CREATE            creates it, or empties an existing one (create is not consulted);
//   create TRUE otherwise  creates it; an existing file gives HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
//   create FALSE otherwise opens it; a missing file gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
// attributes are those of a new file (FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY, ...). Failures to open
// are HRESULT_FROM_WIN32 of the Win32 error: ERROR_PATH_NOT_FOUND for a missing folder or undefined drive,
// ERROR_ACCESS_DENIED for a folder or a file the caller may not open, ERROR_INVALID_NAME, ... templ must be
// null. The caller owns *stream (null on failure); E_INVALIDARG for null file or stream.
HRESULT SHCreateStreamOnFileEx(LPCWSTR file, DWORD grfMode, DWORD attributes, BOOL create, IStream* templ,
                               IStream** stream);
// SHCreateStreamOnFileEx(file, grfMode, FILE_ATTRIBUTE_NORMAL, FALSE, null, stream).
HRESULT SHCreateStreamOnFileW(LPCWSTR file, DWORD grfMode, IStream** stream);
}

CV_END_EXPORTS

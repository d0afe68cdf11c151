// Version information of a module file, read from its resources without running any of its code.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

extern "C" {
// Bytes GetFileVersionInfoW needs for the file's version information; *handle (optional) is set to 0.
// 0 with ERROR_FILE_NOT_FOUND (no such module file), ERROR_BAD_EXE_FORMAT or ERROR_RESOURCE_TYPE_NOT_FOUND
// (no version information).
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
// Copies the version information (at most size bytes) into data; FALSE with the errors above.
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
// Looks into a block from GetFileVersionInfoW: "\" gives the VS_FIXEDFILEINFO (*length its bytes),
// "\VarFileInfo\Translation" the array of language/code-page word pairs (*length bytes) and
// "\StringFileInfo\<lang><codepage>\<name>" a text (*length characters with the NUL). *buffer points
// into block. FALSE (ERROR_RESOURCE_TYPE_NOT_FOUND) when the path names nothing.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
}

CV_END_EXPORTS

// How the tools library names computers and reaches a vault server on one. A computer name is a UTF-16 text; null
// or empty means this computer; it is passed on unchanged (no backslashes are added). Objects on another computer
// are created through the remote calls (TLS, and a login with the credentials the calling user stored for that
// computer); on this computer without any server information.
#pragma once

#include <Base/Export.h>
#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct DKSServer;

CV_BEGIN_EXPORTS

// The size of the buffer KsNormalizeComputerName fills.
constexpr size_t KS_COMPUTER_NAME_BUFFER = 261;

// Fills buffer (KS_COMPUTER_NAME_BUFFER bytes, zero-filled first) with the upper-cased name in UTF-8, cut at 260
// bytes on a character boundary. An empty name stands for this computer: its NetBIOS name, or its fully qualified
// DNS name when useDns is non-zero. Returns non-zero on success, 0 when this computer's name cannot be read (the
// buffer then holds the empty string).
int KsNormalizeComputerName(LPCWSTR name, char* buffer, BOOL useDns);

// True when both names denote the same computer: two empty names; names equal without regard to case; or, when
// exactly one is empty, the other is this computer's NetBIOS or fully qualified DNS name in any case. Two given
// names are compared literally (a NetBIOS name and a DNS name of one computer count as different computers).
bool KsIsSameComputer(LPCWSTR a, LPCWSTR b);

// A copy of name when it is not empty; otherwise this computer's fully qualified DNS name, else string 509 of the
// program's string table, else the empty string. The caller frees the BSTR.
BSTR KsGetComputerDisplayName(LPCWSTR name);
// KsGetComputerDisplayName of this computer.
BSTR KsLocalComputerDisplayName();

// Creates one object of clsid on computer and stores its iid interface in *out (the caller's reference). This
// computer: no server information. Another computer: its name with authentication WinNT, packet integrity (which
// the remote calls carry encrypted) and impersonation, and no identity of its own (the credentials the calling user
// stored for that computer). Returns the activation's failure as it is (RPC_S_SERVER_UNAVAILABLE as an HRESULT,
// REGDB_E_CLASSNOTREG, E_ACCESSDENIED, ...), else the interface's own result; *out is written only on success.
HRESULT KsToolsCreateObjectOnComputer(LPCWSTR computer, REFCLSID clsid, REFIID iid, void** out);

// The vault server of computer: its KSLocalServer object, through the server's automation face DKSServer (the face
// that crosses processes). The caller owns *server.
HRESULT KsToolsConnectToServer(LPCWSTR computer, DKSServer** server);

CV_END_EXPORTS

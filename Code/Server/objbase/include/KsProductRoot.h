// The product registry root (HKLM\Software\Pellam\<product>\CurrentVersion) and the registry helpers of the
// library. The root is computed at its first use (the process attach, or the first reader) and never when the
// library is merely loaded; the helpers take subkeys that begin with "\" and are appended to it. Win32 failures
// come back as HRESULT_FROM_WIN32; nothing is raised on error objects.
//
// Threads: the root is written at the first use (once) and by the setters, which the library itself does not call
// later; everything else only reads it.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string>

constexpr size_t kKsProductRootChars = 512;  // with terminator

// The root text (process-wide buffer, never null).
const OLECHAR* KsGetProductRoot();
// Recomputes the root as at load: "Software\Pellam\" + KsProductPartOf(HKLM "Software\Pellam") +
// "\CurrentVersion".
const OLECHAR* KsReadProductRoot();
// The product part of the root that a computer's "Software\Pellam" key names (maker: that key opened for reading,
// or null when the computer has none): its "Active Product" when that is a REG_SZ holding a text of 1 to 128
// characters, else "Kestrane Crewline". The server, the object layer and the tools library (for this computer
// or another) all take the product part from here, so that a setting the tools write on a server computer is
// where that computer's server reads it.
std::u16string KsProductPartOf(HKEY maker);
// Replace or extend the root. E_INVALIDARG for null text or a result longer than 511 characters (unchanged).
HRESULT KsSetProductRoot(const OLECHAR* text);
HRESULT KsAppendProductRoot(const OLECHAR* text);

// HKLM\<root><subkey> opened with KEY_READ. *key is null first and on failure.
HRESULT KsOpenProductKey(const OLECHAR* subkey, HKEY* key);
// HKLM\<root><subkey> created or opened (non-volatile) with access.
HRESULT KsCreateProductKey(const OLECHAR* subkey, DWORD access, HKEY* key);

// A 4-byte value; missing or unreadable gives 0; S_OK (E_INVALIDARG for a null out pointer).
HRESULT KsRegQueryDword(HKEY key, const OLECHAR* name, DWORD* value);
HRESULT KsRegSetDword(HKEY key, const OLECHAR* name, DWORD value);
// A value of any size as a new BSTR (*out, caller frees); unreadable -> a copy of defaultText (null for null).
// E_OUTOFMEMORY when a copy fails.
HRESULT KsRegQueryString(HKEY key, const OLECHAR* name, const OLECHAR* defaultText, BSTR* out);
// REG_SZ with the terminator.
HRESULT KsRegSetString(HKEY key, const OLECHAR* name, BSTR text);

// "EnterpriseServerAddress": REG_BINARY is protected with the machine's data protection and is decrypted;
// a REG_SZ (left by older versions) is read as clear text and, when the key is writable, rewritten protected.
// Missing: "". Other types: E_UNEXPECTED. Decryption failure: HRESULT_FROM_WIN32 of the last error.
HRESULT KsRegQueryEnterpriseServerAddress(HKEY key, BSTR* out);
// Always written protected (REG_BINARY), whatever protect says: the address may carry a password.
HRESULT KsRegSetEnterpriseServerAddress(HKEY key, BSTR text, BOOL protect);

// Codes above 0 become 0x8007xxxx (low 16 bits kept); 0 and negative values pass unchanged.
HRESULT KsHResultFromWin32(LONG code);
void* KsZeroMemory(void* buffer, size_t size);

// ---- The vault server's registry access (shared with the object layer's root)
// HKLM\<root><subkey> opened with access. *key is null first and on failure.
HRESULT KsOpenProductKeyEx(const OLECHAR* subkey, DWORD access, HKEY* key);
// HKLM\<root>\Installed DataStores opened with access (the root opened with the same access first).
HRESULT KsOpenInstalledDataStoresKey(DWORD access, HKEY* key);
// A 4-byte value, or defaultValue when it cannot be read (missing, another size); always S_OK (E_INVALIDARG for a
// null out pointer). The value's type is not checked.
HRESULT KsRegQueryDwordOr(HKEY key, const OLECHAR* name, DWORD defaultValue, DWORD* value);
// A text kept clear (REG_SZ) or protected with the machine's data protection (REG_BINARY, decrypted; the clear
// copy is wiped). Missing or unreadable: a copy of defaultText. Other types: E_UNEXPECTED. A blob that cannot be
// decrypted (another machine's): HRESULT_FROM_WIN32 of the last error.
HRESULT KsRegQueryProtectedString(HKEY key, const OLECHAR* name, const OLECHAR* defaultText, BSTR* out);
// The text (null: "") with its terminator, protected with the machine's data protection, as REG_BINARY: for a
// value that must not stand in the clear in a hive every local account can read.
HRESULT KsRegSetProtectedString(HKEY key, const OLECHAR* name, BSTR text);

// The privileged-access key: the text a section's security context takes for entering and leaving privileged
// mode. It is 14 characters: a 10-character prefix and the 4 upper-case hexadecimal digits of a 16-bit value
// of the section (Data2 of its identifier). The prefix is the setting HKLM\<root>\OML "PrivilegedAccessKeyPrefix"
// (REG_SZ of exactly 10 characters; otherwise the default "KSOMPRIVAC"), read once per process as every OML
// setting is.
//
// In-process only: a key is valid only as the very string this process issued (KsBuildPrivilegedAccessKey) and
// has not yet freed. A text that arrives from elsewhere - through a proxy, from a client, typed in - is a
// different allocation and is refused even when its characters match; the interfaces that carry the key are
// declared local and are never marshalled.
//
// Threads: safe from any thread.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IUnknown;

constexpr size_t kKsPrivilegedKeyLength = 14;
constexpr size_t kKsPrivilegedKeyPrefixLength = 10;
extern const OLECHAR kKsDefaultPrivilegedKeyPrefix[];

// The key section (its IKSInternalSection) requires, issued for this process into *key (free it with
// KsFreePrivilegedAccessKey). Failures of the section are taken over; E_OUTOFMEMORY raised; E_POINTER for null.
HRESULT KsBuildPrivilegedAccessKey(CKSError& error, IUnknown* section, BSTR* key);
// Forgets and frees an issued key (null: nothing).
void KsFreePrivilegedAccessKey(BSTR key);
// S_OK only for a live key issued in this process whose text is the key section requires now; otherwise
// E_ACCESSDENIED raised.
HRESULT KsCheckPrivilegedAccessKey(CKSError& error, IUnknown* section, BSTR key);
// Makes the next key read the prefix setting again (tests that change it between cases).
void KsForgetPrivilegedKeyPrefix();

// Small helpers beside the identifiers: the "\OML" registry key path and the security-context queries.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

struct IUnknown;

constexpr size_t KS_OML_KEY_PATH_LENGTH = 260;  // characters of a key path buffer, with the terminator

// The section's security context and the member of its interface chain asked for by KsQuerySecurityContext4.
inline constexpr IID kKsSecurityContextIid = {
    0x77CB6B13, 0xB4AD, 0x31D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
inline constexpr IID kKsSecurityContext4Iid = {
    0x77CB6B13, 0xB4AD, 0x31D3, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// Copies root into buffer (KS_OML_KEY_PATH_LENGTH characters). S_OK; STRSAFE_E_INSUFFICIENT_BUFFER with the
// text cut (and terminated) when it does not fit; STRSAFE_E_INVALID_PARAMETER for a null argument.
HRESULT KsCopyOmlKeyPath(OLECHAR* buffer, const OLECHAR* root);
// Appends "\OML" to the path in buffer, with the results of KsCopyOmlKeyPath.
HRESULT KsAppendOmlKey(OLECHAR* buffer);

// object's IKSSecurityContext (or its chain member) into *out, counted for the caller. E_POINTER for a null
// object or out; otherwise the result of QueryInterface.
HRESULT KsQuerySecurityContext(IUnknown* object, void** out);
HRESULT KsQuerySecurityContext4(IUnknown* object, void** out);

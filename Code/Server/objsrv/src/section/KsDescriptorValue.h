// Stored descriptor values of the two storage modes and their evaluation against a token.
//
// Descriptor mode stores self-relative security descriptors, ACL mode bare ACLs, both as VT_ARRAY|VT_UI1. A value
// is evaluated as a descriptor (an ACL becomes the DACL of a descriptor owned by LocalSystem with group
// Everyone; a descriptor without owner or group gets those) with MAXIMUM_ALLOWED and the vault's generic mapping.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

// Whether value has the form of the storage mode (aclMode: an ACL of at least 8 bytes whose size field equals
// its length; else a self-relative descriptor of at least 40 bytes). Both must be valid.
bool KsIsDescriptorValue(const VARIANT& value, bool aclMode);
// Whether two byte-array values of the storage mode are the same (equal sizes and bytes).
bool KsSameDescriptorValue(const VARIANT& a, const VARIANT& b, bool aclMode);
// The rights token (an impersonation token) holds under the byte-array value: S_OK with the granted rights (0
// when nothing is granted); on failure *mask is 0 and the result is the failure (0x8007053A for a descriptor
// that cannot be made absolute).
HRESULT KsEvaluateDescriptor(const VARIANT& value, bool aclMode, HANDLE token, DWORD* mask);
// The descriptor property name of kind under key in the mode: "__" + 32 hexadecimal digits of key + the ending.
HRESULT KsDescriptorPropertyName(long kind, REFGUID key, bool aclMode, BSTR* name);

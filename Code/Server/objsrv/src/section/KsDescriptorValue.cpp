#include "KsDescriptorValue.h"

#include "CKSSecurity.h"
#include "KsByteArrayValue.h"
#include "KsModelIds.h"
#include "KsSecuritySettings.h"

#include <Com/OleAuto.h>
#include <Security/Access.h>
#include <Security/SecurityDescriptor.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kMinimumAclBytes = 8;
constexpr DWORD kMinimumDescriptorBytes = 40;

GENERIC_MAPPING VaultMapping() { return GENERIC_MAPPING{0x2000, 0x6000, 0xA000, kKsRightsAll}; }

bool IsAcl(const std::vector<BYTE>& bytes) {
  if (bytes.size() < kMinimumAclBytes) return false;
  WORD size = 0;
  std::memcpy(&size, bytes.data() + 2, sizeof(size));
  if (size != bytes.size()) return false;
  std::vector<BYTE> copy(bytes);  // aligned, writable for the check
  return IsValidAcl(reinterpret_cast<PACL>(copy.data())) != FALSE;
}

bool IsSelfRelativeDescriptor(std::vector<BYTE> bytes) {
  if (bytes.size() < kMinimumDescriptorBytes) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  std::memcpy(&control, bytes.data() + 2, sizeof(control));
  if (!(control & SE_SELF_RELATIVE)) return false;
  return RtlValidRelativeSecurityDescriptor(bytes.data(), static_cast<ULONG>(bytes.size()), 0) != FALSE;
}

// The granted rights of token under an absolute descriptor (owner and group set).
HRESULT Check(PSECURITY_DESCRIPTOR absolute, HANDLE token, DWORD* mask) {
  GENERIC_MAPPING mapping = VaultMapping();
  BYTE privileges[20] = {};
  DWORD privilegesLength = sizeof(privileges);
  DWORD granted = 0;
  BOOL status = FALSE;
  if (!AccessCheck(absolute, token, MAXIMUM_ALLOWED, &mapping, reinterpret_cast<PRIVILEGE_SET*>(privileges),
                   &privilegesLength, &granted, &status)) {
    return HResultFromLastError();  // nothing granted when the check itself fails
  }
  if (status) {
    MapGenericMask(&granted, &mapping);
    *mask = granted;
  }
  return S_OK;
}

HRESULT EvaluateAcl(std::vector<BYTE> acl, HANDLE token, DWORD* mask) {
  SECURITY_DESCRIPTOR absolute{};
  if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE) ||
      !SetSecurityDescriptorOwner(&absolute, KsLocalSystemSid(), FALSE) ||
      !SetSecurityDescriptorGroup(&absolute, KsEveryoneSid(), FALSE)) {
    return HResultFromLastError();
  }
  return Check(&absolute, token, mask);
}

HRESULT EvaluateDescriptor(std::vector<BYTE> relative, HANDLE token, DWORD* mask) {
  DWORD absoluteSize = 0, daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
  MakeAbsoluteSD(relative.data(), nullptr, &absoluteSize, nullptr, &daclSize, nullptr, &saclSize, nullptr,
                 &ownerSize, nullptr, &groupSize);
  // Every part in its own buffer, each at least one pointer wide so that the data stays aligned.
  std::vector<ULONG_PTR> absolute(absoluteSize / sizeof(ULONG_PTR) + 1), dacl(daclSize / sizeof(ULONG_PTR) + 1),
      sacl(saclSize / sizeof(ULONG_PTR) + 1), owner(ownerSize / sizeof(ULONG_PTR) + 1),
      group(groupSize / sizeof(ULONG_PTR) + 1);
  if (!MakeAbsoluteSD(relative.data(), absolute.data(), &absoluteSize, reinterpret_cast<PACL>(dacl.data()),
                      &daclSize, reinterpret_cast<PACL>(sacl.data()), &saclSize, owner.data(), &ownerSize,
                      group.data(), &groupSize)) {
    return HRESULT_FROM_WIN32(ERROR_INVALID_SECURITY_DESCR);
  }
  PSID present = nullptr;
  BOOL defaulted = FALSE;
  if (GetSecurityDescriptorOwner(absolute.data(), &present, &defaulted) && !present) {
    SetSecurityDescriptorOwner(absolute.data(), KsLocalSystemSid(), FALSE);
  }
  present = nullptr;
  if (GetSecurityDescriptorGroup(absolute.data(), &present, &defaulted) && !present) {
    SetSecurityDescriptorGroup(absolute.data(), KsEveryoneSid(), FALSE);
  }
  return Check(absolute.data(), token, mask);
}

}  // namespace

bool KsIsDescriptorValue(const VARIANT& value, bool aclMode) {
  const std::vector<BYTE> bytes = KsBytesOf(value);
  return aclMode ? IsAcl(bytes) : IsSelfRelativeDescriptor(bytes);
}

bool KsSameDescriptorValue(const VARIANT& a, const VARIANT& b, bool aclMode) {
  const std::vector<BYTE> left = KsBytesOf(a);
  return !left.empty() && left == KsBytesOf(b);
}

HRESULT KsEvaluateDescriptor(const VARIANT& value, bool aclMode, HANDLE token, DWORD* mask) {
  *mask = 0;
  if (!KsIsDescriptorValue(value, aclMode)) return aclMode ? E_INVALIDARG : HRESULT_FROM_WIN32(ERROR_INVALID_SECURITY_DESCR);
  const HRESULT hr = aclMode ? EvaluateAcl(KsBytesOf(value), token, mask) : EvaluateDescriptor(KsBytesOf(value), token, mask);
  if (FAILED(hr)) *mask = 0;
  return hr;
}

HRESULT KsDescriptorPropertyName(long kind, REFGUID key, bool aclMode, BSTR* name) {
  *name = nullptr;
  const OLECHAR* ending = nullptr;
  if (kind == KS_SECURITY_INHERITED) {
    ending = aclMode ? u"_ACL_INH" : u"_SD2_INH";
  } else if (kind == KS_SECURITY_CUSTOM) {
    ending = aclMode ? u"_ACL_CUST" : u"_SD2_CUST";
  } else {
    ending = aclMode ? u"_ACL" : u"_SD2_";
  }
  // "__", the key's 16 bytes as 32 upper-case hex digits in the order Data1, Data2, Data3, Data4, and the ending.
  // Written digit by digit: every access check of an object names a descriptor property, and a formatted print
  // costs more than the rest of building the name.
  OLECHAR text[48] = {u'_', u'_'};
  OLECHAR* out = text + 2;
  auto hex = [&out](uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = u"0123456789ABCDEF"[(value >> shift) & 0xF];
  };
  hex(key.Data1, 8);
  hex(key.Data2, 4);
  hex(key.Data3, 4);
  for (BYTE byte : key.Data4) hex(byte, 2);
  for (const OLECHAR* c = ending; *c; ++c) *out++ = *c;
  *name = SysAllocStringLen(text, static_cast<UINT>(out - text));
  return *name ? S_OK : E_OUTOFMEMORY;
}

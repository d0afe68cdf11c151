// Security descriptors and ACLs in the platform's binary layout (they are stored in vault data as they are).
//
// Descriptor: revision 1, Sbz1, 16-bit control, then owner, group, SACL and DACL: in self-relative form
// (SE_SELF_RELATIVE) 32-bit offsets from the descriptor's start (0 = absent), in absolute form pointers.
// ACL: revision 2 (4 with object ACEs), Sbz1, 16-bit size of the whole ACL, 16-bit ACE count, Sbz2, then the ACEs:
// type, flags, 16-bit size (a multiple of 4), 32-bit mask, SID.
//
// Reading untrusted bytes: a descriptor read from storage goes through RtlValidRelativeSecurityDescriptor with
// its length first; that check refuses truncated descriptors, offsets outside the buffer, ACLs whose size runs
// past it and ACEs that run past their ACL, and reads nothing outside the buffer. The other calls take no length
// (as on the platform) and trust the extent the descriptor's own header and ACL sizes give; they still check
// the structure inside that extent and answer ERROR_INVALID_SECURITY_DESCR or ERROR_INVALID_ACL.
#pragma once

#include <Base/Export.h>

#include <Security/Sid.h>
#include <Security/Token.h>

CV_BEGIN_EXPORTS

using SECURITY_DESCRIPTOR_CONTROL = WORD;
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_INFORMATION = DWORD;

struct ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
};
using PACL = ACL*;

struct ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
};
struct ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;
};
using ACCESS_DENIED_ACE = ACCESS_ALLOWED_ACE;

struct SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
};
struct SECURITY_DESCRIPTOR_RELATIVE {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  DWORD Owner;
  DWORD Group;
  DWORD Sacl;
  DWORD Dacl;
};

struct GENERIC_MAPPING {
  ACCESS_MASK GenericRead;
  ACCESS_MASK GenericWrite;
  ACCESS_MASK GenericExecute;
  ACCESS_MASK GenericAll;
};

enum ACL_INFORMATION_CLASS { AclRevisionInformation = 1, AclSizeInformation };
struct ACL_REVISION_INFORMATION {
  DWORD AclRevision;
};
struct ACL_SIZE_INFORMATION {
  DWORD AceCount;
  DWORD AclBytesInUse;
  DWORD AclBytesFree;
};

constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = sizeof(SECURITY_DESCRIPTOR);
constexpr DWORD ACL_REVISION = 2;
constexpr DWORD ACL_REVISION_DS = 4;

constexpr SECURITY_DESCRIPTOR_CONTROL SE_OWNER_DEFAULTED = 0x0001;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_GROUP_DEFAULTED = 0x0002;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PRESENT = 0x0004;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_DEFAULTED = 0x0008;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SACL_PRESENT = 0x0010;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SACL_DEFAULTED = 0x0020;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_AUTO_INHERITED = 0x0400;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PROTECTED = 0x1000;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;

constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;
constexpr BYTE SYSTEM_AUDIT_ACE_TYPE = 2;

constexpr BYTE OBJECT_INHERIT_ACE = 0x1;
constexpr BYTE CONTAINER_INHERIT_ACE = 0x2;
constexpr BYTE NO_PROPAGATE_INHERIT_ACE = 0x4;
constexpr BYTE INHERIT_ONLY_ACE = 0x8;
constexpr BYTE INHERITED_ACE = 0x10;

constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x2;
constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;
constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x8;

constexpr DWORD SDDL_REVISION_1 = 1;

extern "C" {
// An empty absolute descriptor (no owner, group or ACLs). Revision other than 1: ERROR_INVALID_REVISION.
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, DWORD revision);
// Revision 1 and a sound structure (see above). FALSE with ERROR_INVALID_SECURITY_DESCR otherwise.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR sd);
// Bounded check of a self-relative descriptor of length bytes; requiredInformation bits (OWNER_/GROUP_...)
// name parts that must be present. Reads nothing outside [sd, sd + length).
BOOLEAN RtlValidRelativeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, ULONG length,
                                           SECURITY_INFORMATION requiredInformation);
// Bytes of the self-relative form: the header and every part (for a self-relative descriptor, the end of its
// last part). 0 for an invalid descriptor.
DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR sd);
BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR sd, SECURITY_DESCRIPTOR_CONTROL* control, LPDWORD revision);
// Only SE_DACL_PROTECTED, SE_DACL_AUTO_INHERITED and SE_*_DEFAULTED can be set this way.
BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR sd, SECURITY_DESCRIPTOR_CONTROL mask,
                                  SECURITY_DESCRIPTOR_CONTROL bits);
// The Get calls point into the descriptor. The Set calls work on absolute descriptors only (a self-relative
// one gives ERROR_INVALID_SECURITY_DESCR) and store the caller's pointers, which must outlive the descriptor.
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID* owner, LPBOOL defaulted);
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID owner, BOOL defaulted);
BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR sd, PSID* group, LPBOOL defaulted);
BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR sd, PSID group, BOOL defaulted);
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, LPBOOL present, PACL* dacl, LPBOOL defaulted);
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL present, PACL dacl, BOOL defaulted);
// Self-relative to absolute. Every size in bytes; any too small: ERROR_INSUFFICIENT_BUFFER with every size set
// to what is needed. An absolute source: ERROR_BAD_DESCRIPTOR_FORMAT.
BOOL MakeAbsoluteSD(PSECURITY_DESCRIPTOR selfRelative, PSECURITY_DESCRIPTOR absolute, LPDWORD absoluteSize,
                    PACL dacl, LPDWORD daclSize, PACL sacl, LPDWORD saclSize, PSID owner, LPDWORD ownerSize,
                    PSID primaryGroup, LPDWORD primaryGroupSize);
// Absolute to self-relative. Too small: ERROR_INSUFFICIENT_BUFFER with *length the size needed.
BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative, LPDWORD length);

// An empty ACL of length bytes (a multiple of 4, at least 8). Revision 2 or 4.
BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision);
// Revision 2..4, every ACE inside AclSize with a size that is a multiple of 4 and a valid SID in it.
BOOL IsValidAcl(PACL acl);
BOOL GetAclInformation(PACL acl, LPVOID info, DWORD length, ACL_INFORMATION_CLASS infoClass);
// Appends an ACE after the last one. No room: ERROR_ALLOTTED_SPACE_EXCEEDED. The ACL's revision is raised to
// revision when that is higher.
BOOL AddAccessAllowedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid);
BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid);
BOOL AddAccessDeniedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid);
BOOL AddAccessDeniedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid);
// Points *ace at ACE number index. Past the count: ERROR_INVALID_PARAMETER.
BOOL GetAce(PACL acl, DWORD index, LPVOID* ace);
// Replaces the generic bits of *mask by what mapping says they mean.
void MapGenericMask(PDWORD mask, GENERIC_MAPPING* mapping);

// The string form, for defaults and tests: "O:<sid>G:<sid>D:<flags>(<ace>)...", each part optional; a SID is a
// two-letter alias ("WD", "SY", "BA", ...) or "S-1-..."; flags "P" (protected) and "AI"; an ACE
// "(A|D;<flags OI CI NP IO ID>;<rights: GA GR GW GX RC SD WD WO, or a 0x number>;;;<sid>)". The descriptor is a
// self-relative one in LocalAlloc memory (*size its length when size is not null). Malformed text:
// ERROR_INVALID_PARAMETER; an unknown SID ERROR_INVALID_SID.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision, PSECURITY_DESCRIPTOR* sd,
                                                         ULONG* size);
// The parts that information names, in the form above (rights as 0x numbers unless they are a single generic
// or standard right's name). LocalAlloc text; *length its length without terminator when not null.
BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR sd, DWORD revision,
                                                         SECURITY_INFORMATION information, LPWSTR* text,
                                                         ULONG* length);
}

CV_END_EXPORTS

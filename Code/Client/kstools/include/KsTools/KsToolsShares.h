// Network shares of a server computer and their access rights: an owned share record, the share calls of the
// platform on it, share security descriptors, and the rules of the share property page that a console dialog
// applies (the dialog itself is the console's). Errors are HRESULTs of the Win32 facility (0x80070000 with the low
// 16 bits of the code). Records and descriptors handed out here live on the C heap (malloc/free).
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// The share record: an owned copy of a share's level-502 information. A cleared record has every field 0 or
// null and the user limit -1.
struct KS_SHARE_INFO {
  LPWSTR netname;
  DWORD type;  // 0: a disk share
  LPWSTR remark;
  DWORD permissions;
  LONG maxUses;  // -1: no limit
  DWORD currentUses;
  LPWSTR path;
  LPWSTR password;
  DWORD reserved;
  void* securityDescriptor;  // self-relative, or null for none
};

// Share rights offered to the administrator, and how generic rights map onto them.
constexpr DWORD KS_SHARE_FULL_CONTROL = 0x1F01FF;
constexpr DWORD KS_SHARE_CHANGE = 0x130116;
constexpr DWORD KS_SHARE_READ = 0x1200A9;
constexpr DWORD KS_SHARE_GENERIC_READ = 0x120089;
constexpr DWORD KS_SHARE_GENERIC_WRITE = 0x120116;
constexpr DWORD KS_SHARE_GENERIC_EXECUTE = 0x1200A0;
constexpr DWORD KS_SHARE_GENERIC_ALL = 0x1F01FF;

// Control ids of the share property page; KsValidateSharePage answers with one of them.
constexpr int KS_SHARE_PAGE_PATH = 140;
constexpr int KS_SHARE_PAGE_NAME = 141;
constexpr int KS_SHARE_PAGE_LIMITED = 142;     // "Limit users to"
constexpr int KS_SHARE_PAGE_USERS = 143;       // the number of users, a digits-only edit
constexpr int KS_SHARE_PAGE_USERS_SPIN = 144;  // the up-down control of the number
constexpr int KS_SHARE_PAGE_COMMENT = 145;
constexpr int KS_SHARE_PAGE_UNLIMITED = 146;   // "Maximum allowed"
constexpr int KS_SHARE_PAGE_BROWSE = 147;
constexpr int KS_SHARE_PAGE_PERMISSIONS = 148;

// The page's callback: (window, code, argument, share name, record, user data), non-zero for yes. Codes: 0 validate
// the name held in a temporary copy of the record, 1 apply the record, 2 the page is released, 3 initialised, 4 a
// command of another control (its id as argument).
using KS_SHARE_PAGE_CALLBACK = BOOL (*)(HWND window, UINT code, WPARAM argument, LPCWSTR shareName,
                                        KS_SHARE_INFO* record, void* userData);

// Frees what the record holds and clears it.
void KsClearShareInfo(KS_SHARE_INFO* record);
// Frees what the record held, clears it, then stores the numbers and copies of every given text and of the
// descriptor (KsCopySecurityDescriptor). E_OUTOFMEMORY, or HRESULT_FROM_WIN32(ERROR_INVALID_SECURITY_DESCR) for a
// descriptor that is not valid, leaves a cleared record.
HRESULT KsCopyShareInfo(KS_SHARE_INFO* record, LPCWSTR netname, DWORD type, LPCWSTR remark, DWORD permissions,
                        LONG maxUses, LPCWSTR path, LPCWSTR password, void* securityDescriptor);

// Adds the share on server (null: this computer; "\\" is put before a name without it). The path must be one the
// share page accepts on a local fixed drive (KsIsShareablePath), else HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME) and
// nothing is shared; a name that breaks the share-name rule gives HRESULT_FROM_WIN32(ERROR_INVALID_NAME).
HRESULT KsNetShareAdd(LPCWSTR server, const KS_SHARE_INFO* record);
// Deletes the share the record names.
HRESULT KsNetShareDel(LPCWSTR server, const KS_SHARE_INFO* record);
// Clears the record, then reads the share into it; the record stays cleared when the share cannot be read.
HRESULT KsNetShareGetInfo(LPCWSTR server, LPCWSTR shareName, KS_SHARE_INFO* record);

// The access rights of a new share: Everyone may read, Administrators have full control. Null when memory runs
// out; the caller frees it.
void* KsCreateDefaultShareSecurity();
// A self-relative copy on the C heap (converted when the source is absolute); null for none, when the source is
// not valid or when memory runs out.
void* KsCopySecurityDescriptor(void* securityDescriptor);
// Lets the administrator edit the share's rights in the permission editor; non-zero when *descriptor was replaced
// (the old one freed). Without a permission editor in this process the result is 0 and *descriptor stays.
BOOL KsEditShareSecurity(HWND owner, LPCWSTR server, LPCWSTR shareName, void** descriptor);
// The permission editor KsEditShareSecurity hands its arguments to, with the same contract. The console's dialog
// library installs its own when it is loaded; null takes it away. This library has no windows of its own.
using KS_SHARE_SECURITY_EDITOR = BOOL (*)(HWND owner, LPCWSTR server, LPCWSTR shareName, void** descriptor);
void KsSetShareSecurityEditor(KS_SHARE_SECURITY_EDITOR editor);

// Texts of the permission editor in this library's string table: the rights' names, the object the rights are
// for, the title of a share without name.
constexpr UINT KS_IDS_SHARE_FULL_CONTROL = 518;
constexpr UINT KS_IDS_SHARE_CHANGE = 519;
constexpr UINT KS_IDS_SHARE_READ = 520;
constexpr UINT KS_IDS_SHARE_NO_ACCESS = 521;
constexpr UINT KS_IDS_SHARE_ACCESS = 522;
constexpr UINT KS_IDS_NEW_SHARE = 532;

// True for a path the share page accepts: a drive letter, a colon and a backslash first ("d:\data"; "C:" is not).
BOOL KsIsShareablePath(LPCWSTR path);
// The page's validation of what the administrator typed: KS_SHARE_PAGE_PATH when the path is not shareable,
// KS_SHARE_PAGE_NAME when the name is empty or begins with a blank, or when callback (code 0, with a copy of
// record that holds the new name) refuses it; 0 when both are valid. The callback is asked last, and only for a
// name that passed the other checks.
int KsValidateSharePage(LPCWSTR path, LPCWSTR shareName, const KS_SHARE_INFO* record,
                        KS_SHARE_PAGE_CALLBACK callback, void* userData);

CV_END_EXPORTS

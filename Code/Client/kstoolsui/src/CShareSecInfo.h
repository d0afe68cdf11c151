// What the share permission editor edits: the share's title and server, the descriptor being edited, the rights
// offered on a share and how generic rights map onto them. One lives for one edit (on its caller's stack); it owns
// the copy it keeps and hands out copies that the receiver frees.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

// One right the editor offers: its access mask and its name from the tools library's string table.
struct CShareAccessRight {
  DWORD mask;
  std::u16string name;
};

class CShareSecInfo {
 public:
  // The editor may change the owner and the audits; a share's list has no inheritance to protect.
  static constexpr DWORD kEditOwner = 0x1;
  static constexpr DWORD kEditAudit = 0x2;
  static constexpr DWORD kNoAclProtect = 0x200;

  // descriptor: the share's descriptor, not owned; it must outlive this object.
  CShareSecInfo(LPCWSTR server, LPCWSTR shareName, void* descriptor);
  ~CShareSecInfo();
  CShareSecInfo(const CShareSecInfo&) = delete;
  CShareSecInfo& operator=(const CShareSecInfo&) = delete;

  // The editor's flags, the module whose resources hold the texts (the tools library), the server and the object
  // name: the share's name, or "New Share" for a share without one.
  void GetObjectInformation(DWORD* flags, HMODULE* resources, std::u16string* server, std::u16string* name) const;
  // A LocalAlloc copy (the caller frees it with LocalFree) of the edited descriptor, or of the share's while none
  // was edited. E_OUTOFMEMORY, or HRESULT_FROM_WIN32(ERROR_INVALID_SECURITY_DESCR) when there is none to copy.
  HRESULT GetSecurity(void** descriptor) const;
  // Keeps a self-relative copy of descriptor as the edited one, in place of the one before.
  HRESULT SetSecurity(void* descriptor);
  // The three rights (full control, change, read) and the index of the one a new account gets (read).
  void GetAccessRights(std::vector<CShareAccessRight>* rights, ULONG* defaultIndex) const;
  // Replaces the generic rights in *mask by the share rights they stand for.
  void MapGeneric(DWORD* mask) const;

  // The edited descriptor (C heap), now the caller's; null when SetSecurity never succeeded.
  void* TakeEdited();

 private:
  std::u16string server_;
  std::u16string shareName_;
  void* descriptor_;
  void* edited_ = nullptr;
};

// One vault drive: a letter and the vault location remembered for it, and what the letter is mapped to on this
// computer now.
#pragma once

#include "CKSFSItem.h"

class CKSFSDrivesList;

class CKSFSDrive : public CKSFSItem {
 public:
  CKSFSDrive(CKSFSDrivesList* list, char16_t letter, const CString& address);

  char16_t letter() const { return letter_; }
  const CString& address() const { return address_; }

  // Maps the letter to the drive's vault device (force: even when the letter is in use) or removes its mapping
  // (force: whatever it is mapped to); the tools library's result.
  HRESULT Map(bool map, bool force);
  // Reads the drive's location again after its page changed it; a letter that is gone makes the list read anew.
  void Reload(IConsole* console);
  HRESULT OnDelete(const NodeContext& context) override;
  CString ColumnText(int column) const override;
  // The Drive page.
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;

 protected:
  HRESULT OnPropertyChange(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  CKSFSDrivesList* drives() const;
  void UpdateAddressText();

  char16_t letter_;
  CString address_;
  // Another computer's mapping cannot be seen: its text is set once.
  mutable CString remoteMapping_;
};

// The string id of what a drive letter of this computer is (a KsGetDriveKind answer).
unsigned KsDriveKindStringId(int kind);

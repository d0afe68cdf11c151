// The root node: one managed computer (null: this computer) and its administration nodes, present or absent by
// the snap-in's machine settings ("NodesMask" under the snap-in key). Retargeting it to another computer renames it
// and, with a console, rebuilds its children.
#pragma once

#include "CKSToolsContainerNode.h"

class CKSToolsRootNode : public CKSToolsContainerNode {
 public:
  // The children the settings may ask for.
  static constexpr DWORD kVaultServerBit = 2;
  static constexpr DWORD kWebAccessBit = 4;
  static constexpr DWORD kFileSystemServiceBit = 8;
  static constexpr DWORD kUserManagementBit = 16;
  static constexpr DWORD kDefaultNodesMask = 0x1E;
  static constexpr DWORD kDefaultFileSystemSubNodesMask = 0x20;

  CKSToolsRootNode();

  // The managed computer; empty for this computer.
  const CString& computer() const { return computer_; }
  // Null for this computer: what the tools library takes as the computer argument.
  const char16_t* computerArgument() const { return computer_.IsEmpty() ? nullptr : computer_.GetString(); }
  bool isExtension() const { return extension_; }
  // Stores the computer (leading backslashes dropped; null or empty: this computer) and the extension flag, renames
  // the root and, with a console, rebuilds the children.
  void SetComputer(const char16_t* computer, IConsole* console, bool extension);
  // Rebuilds the children from the settings. Always S_FALSE.
  HRESULT CreateChildren(IConsole* console);

  // The children's places, -1 when absent; the file-system service's sub-lists (1 drives / 2 shares, -1 absent).
  int vaultServerPosition() const { return vaultServer_; }
  int webAccessPosition() const { return webAccess_; }
  int drivesListFlag() const { return drivesList_; }
  int sharesListFlag() const { return sharesList_; }

  HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                 DATA_OBJECT_TYPES type) override;
  CString ColumnText(int column) const override;
  HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext& context,
                              DATA_OBJECT_TYPES type) override;
  HRESULT FillData(USHORT format, std::vector<BYTE>* bytes) override;

 protected:
  HRESULT OnShow(const NodeContext& context) override;
  HRESULT OnRefresh(const NodeContext& context) override;
  HRESULT OnPropertyChange(const NodeContext& context) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  void RefreshOwnItems(IConsole* console);
  void ConnectToAnotherComputer(const NodeContext& context);
  void ShowAbout(const NodeContext& context);

  CString computer_;
  bool extension_ = false;
  int vaultServer_ = -1;
  int webAccess_ = -1;
  int fileSystemService_ = -1;
  int userManagement_ = -1;
  int drivesList_ = -1;
  int sharesList_ = -1;
};

// The root's display name and description for a computer (null or empty: this computer).
void KsComputerNodeTexts(const char16_t* computer, CString* displayName, CString* description);

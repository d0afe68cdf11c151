// The advanced engine settings of a vault (cache and log sizes, snapshot interval, extended memory, the engine
// cache option, tracing), edited in the vault page's record: OK collects them into the record's parameters, which
// the page writes at its next apply; Cancel collects nothing.
#pragma once

#include <Ccl/CcDialog.h>

class VaultRecord;

class AdvancedVaultDialog : public CcDialog {
 public:
  static constexpr WORD kQuarrystoreTemplateId = 959, kDatabaseServerTemplateId = 963;

  AdvancedVaultDialog(const DialogTemplate& dialogTemplate, VaultRecord* record, bool quarrycacheOffered,
                      QWidget* parent);
  // The dialog of the record's engine kind over parent; null when the kind has none or the template is missing.
  static AdvancedVaultDialog* Create(VaultRecord* record, bool quarrycacheOffered, QWidget* parent);

  // The extended memory size in MB that the parameters say (0 when it is off).
  static long long ExtendedMemorySize(VaultRecord& record);
  // Sets the extended memory parameters for a new size in MB (0: off, block size and count kept).
  static void SetExtendedMemorySize(VaultRecord& record, long long megabytes);
  // The largest size in MB the record's block size can give with a block count of 32 bits.
  static long long LargestExtendedMemorySize(VaultRecord& record);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void OnOK() override;

 private:
  void EnablePerformance();

  VaultRecord* record_;
  bool quarrycacheOffered_;
};

// The "Vault" page of a vault node: the vault's identity and engine settings from the data store's parameters,
// its display name, history, visibility-filtering and Local Workspace switches, the engine account and the
// backup path, whether it is published with the web client and ready for offline mode. Everything goes through
// the tools library; the page reloads what the server holds after every apply.
#pragma once

#include "KsPropertyPage.h"
#include "VaultRecord.h"

#include <string>

class VaultPage : public KsPropertyPage {
 public:
  static constexpr WORD kQuarrystoreTemplateId = 928, kSqlServerTemplateId = 932, kOracleTemplateId = 943;

  VaultPage(DialogTemplate dialogTemplate, WORD id, std::unique_ptr<VaultRecord> record, IDataObject* data,
            LONG_PTR handle, bool ownsHandle);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  VaultRecord& record() { return *record_; }

  // Whether the vault is ready for offline mode: the web server address is set and not the local host's, the
  // vault uses Local Workspace and it is published. Each check: 0 met, 1 not met, else the failure.
  struct Readiness {
    HRESULT published = 1, address = 1, localWorkspace = 1;
    std::u16string webServerAddress;
    bool Ready() const { return published == 0 && address == 0 && localWorkspace == 0; }
  };
  static Readiness CheckReadiness(VaultRecord& record);
  // Whether a web server address counts as this computer's own ("http://localhost/" in any case).
  static bool IsLocalAddress(const std::u16string& address);

 protected:
  bool ApplyChanges() override;

 private:
  void Fill();
  void FillPublication();
  void CollectFields();
  void CollectText(int id, const char16_t* name, const std::u16string& fallback);
  HRESULT WriteSwitches();
  void ChangeEngineAccount();

  std::unique_ptr<VaultRecord> record_;
  std::u16string publicationTemplate_;
  std::u16string readinessTemplate_;
};

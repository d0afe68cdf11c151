// The "Advanced Features" page of a vault: the audit-trail and notification-table connection strings (their
// passwords kept out of sight), the project workflow switch, the packages repository and the optional client
// extensions registered in the vault.
#pragma once

#include "KsPropertyPage.h"
#include "VaultExtensions.h"

#include <Com/VariantValue.h>

#include <string>

class AdvancedFeaturesPage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 1009;

  AdvancedFeaturesPage(DialogTemplate dialogTemplate, const char16_t* computer, const char16_t* dataStore,
                       const char16_t* section, IDataObject* data, LONG_PTR handle, bool ownsHandle);

  // Reads the data store's audit and notification settings; false when they cannot be read.
  bool ReadSettings();
  void CreateExtensions() { extensions_.Create(computer()); }

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  bool ApplyChanges() override;

 private:
  struct Connection {
    int edit;
    const char16_t* parameter;
    std::u16string shown;
    std::u16string password;
  };
  void Fill();
  void ShowConnection(Connection& connection, const std::u16string& text);
  void EditConnection(Connection& connection);
  std::u16string Entered(const Connection& connection) const;
  void ShowPackages();
  // Registers or unregisters the slot's extension as wanted; false when its state did not follow.
  bool Follow(VaultExtensions::Slot slot, bool wanted);

  std::u16string dataStore_;
  std::u16string section_;
  VariantValue parameters_;
  bool auditEnabled_ = false;
  Connection audit_;
  Connection notifications_;
  VaultExtensions extensions_;
};

// The "Web Location" page of a published web location: its name, scope and vault, and whether it is its vault's
// default location. Opening the page changes nothing; applying writes the location and, when its vault has no
// default location yet, makes this one the default.
#pragma once

#include "KsPropertyPage.h"

#include <string>

class WebLocationPage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 807;

  WebLocationPage(DialogTemplate dialogTemplate, const char16_t* computer, const char16_t* key, IDataObject* data,
                  LONG_PTR handle, bool ownsHandle);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  bool ApplyChanges() override;

 private:
  // The vault's default location as the vault says; false when it cannot be read.
  bool ReadDefault(std::u16string* id, std::u16string* name);
  void ShowDefault();
  void ShowVault();
  void Browse();
  void MakeDefault();
  bool WriteDefault(const std::u16string& vaultAddress, const char16_t* id, const char16_t* name);
  void ForgetOtherDefault();

  std::u16string key_;
  std::u16string name_;
  std::u16string vaultAddress_;
  std::u16string defaultOf_;
  std::u16string virtualDirectory_;
};

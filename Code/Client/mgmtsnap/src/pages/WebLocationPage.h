// The "Web Location" page of a published web location: its name, scope, vault and start page, and whether it is its
// vault's default location. Opening the page changes nothing; applying writes the location and, when its vault has no
// default location yet, makes this one the default.
#pragma once

#include "KsPropertyPage.h"
#include "StartPageList.h"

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
  // The vault's start pages into the list, the one of identifier selected (the first when none is).
  void FillStartPages(const std::u16string& selected);
  // The identifier of the chosen start page; null when none is chosen.
  const char16_t* ChosenStartPage() const;

  std::u16string key_;
  std::u16string name_;
  std::u16string vaultAddress_;
  std::u16string defaultOf_;
  std::u16string virtualDirectory_;
  std::vector<StartPageList::Entry> startPages_;
};

// The "Settings" page of the vault server: the Task Server computer, the mail server parameters (their password
// masked), the Enterprise Server computer (its password part masked too) and whether the server uses the
// Enterprise Server for user management and for the audit log. The page keeps what it last read or wrote, so an
// apply writes only what changed since; the clear passwords stay in the page, never in a control.
#pragma once

#include "KsPropertyPage.h"

#include <string>

class ServerSettingsPage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 974;
  static constexpr DWORD kUserManagementBit = 0x10;

  ServerSettingsPage(DialogTemplate dialogTemplate, const char16_t* computer, IDataObject* data, LONG_PTR handle,
                     bool ownsHandle);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  // The mail server parameters editor over the page, started from the shown text.
  void EditMailParameters();

 protected:
  bool ApplyChanges() override;

 private:
  void ReadServerSettings();
  void ShowEnterpriseAddress();
  bool WriteServerSettings();
  bool WriteTaskServer();
  void RefuseOn(int id, unsigned stringId);

  std::u16string taskServer_;
  std::u16string mail_;
  std::u16string mailPassword_;
  std::u16string enterprise_;
  std::u16string enterprisePassword_;
  bool useForUsers_ = false;
  bool useForAudit_ = false;
  DWORD nodesMask_ = 31;
};

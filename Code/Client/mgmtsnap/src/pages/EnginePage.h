// The vault server's "Engine" page: whether the server is tuned for many users or for one (its batch call
// threshold), how security roles are assigned (Windows global and local groups, local groups only, or product
// groups; three values of the "OML" key) and the account the server uses for the MS SQL Server engine. The page
// connects to the server when it fills and again when it applies; it holds no connection in between.
#pragma once

#include "KsPropertyPage.h"

#include <Com/ComPtr.h>

#include <string>

struct DKSServer;
struct IKSMSSQLEngineParameters;
struct IKSMSSQLEngineParameters2;

class EnginePage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 956;
  // Role assignment.
  static constexpr int kGlobalAndLocalGroups = 1, kLocalGroups = 2, kProductGroups = 3;
  static constexpr LONG kMultiUserThreshold = 500;

  EnginePage(DialogTemplate dialogTemplate, const char16_t* computer);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  // The role assignment the "OML" key of computer says.
  static int ReadRoleAssignment(const char16_t* computer);

 protected:
  bool ApplyChanges() override;

 private:
  void Connect();
  void Disconnect();
  void Fill();
  void SetPassword();
  // The engine steps; the failing step's string id, 0 when none failed.
  UINT ApplyEngine(HRESULT* result, ComPtr<IUnknown>& failedObject);
  // What the administrator asked of the engine that no apply has written yet: the string id of the failure to
  // report when the engine cannot be reached, 0 when nothing is pending.
  UINT PendingEngineChange() const;
  bool ApplyThreshold();
  bool ApplyRoleAssignment();

  ComPtr<DKSServer> server_;
  ComPtr<IKSMSSQLEngineParameters> sql_;
  ComPtr<IKSMSSQLEngineParameters2> sql2_;
  bool connected_ = false;
  // Why the engine parameter object is missing after Connect (the connection's or the server's failure).
  HRESULT engineMissing_ = S_OK;
  // The engine's name and account as the page last showed them; accountShown_ while the account row is shown.
  std::u16string engineName_;
  std::u16string shownAccount_;
  bool accountShown_ = false;
  LONG threshold_ = 0;
  int roleAssignment_ = kLocalGroups;
  std::u16string newPassword_;
  std::u16string oldPassword_;
  bool passwordChanged_ = false;
  bool windowsSupport_ = false;
  bool windowsAuthentication_ = false;
  std::u16string windowsAccount_;
};

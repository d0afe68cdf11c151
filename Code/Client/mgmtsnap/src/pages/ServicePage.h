// The "Service" page of a node bound to a service of its computer: the service's name, display name, program
// path, start-up type and state, read from the computer's service manager; the display name and start-up type are
// changed on apply, start and stop act at once. The vault server's own service adds the server's switch that hides
// vaults from users without access.
#pragma once

#include "KsPropertyPage.h"

#include <optional>
#include <string>

class ServicePage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 801;

  ServicePage(DialogTemplate dialogTemplate, const char16_t* computer, const char16_t* service, IDataObject* data,
              LONG_PTR handle, bool ownsHandle);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

  // What was read of the service; nothing when it could not be read.
  struct Configuration {
    DWORD startType = 0;
    std::u16string path;
    std::u16string displayName;
  };
  // Reads the service's configuration and state on computer; false (outputs untouched) when it cannot be opened.
  static bool ReadService(const char16_t* computer, const std::u16string& service,
                          std::optional<Configuration>* configuration, DWORD* state);

 protected:
  bool ApplyChanges() override;

 private:
  void Refresh();
  void StartOrStop(bool start);
  bool WriteConfiguration();

  std::u16string service_;
  bool vaultServer_ = false;
  std::optional<Configuration> configuration_;
  DWORD state_ = 0;
  int shownStartIndex_ = -1;
  bool hideShown_ = false;
};

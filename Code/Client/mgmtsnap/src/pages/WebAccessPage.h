// The "Webvane" page of the web access node: the computer's web server address and the server-based viewing URLs
// of the web client. Applying writes them and gives every published vault the web client's virtual directory.
#pragma once

#include "KsPropertyPage.h"

#include <string>

class WebAccessPage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 950;
  static constexpr size_t kMaxDirectory = 255;

  WebAccessPage(DialogTemplate dialogTemplate, const char16_t* computer);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  // The web client's virtual directory of an address and a URL mapping: the address (at most 255 characters)
  // with a "/" after it, then the mapping, the whole at most 255 characters.
  static std::u16string VirtualDirectory(const std::u16string& address, const std::u16string& urlMapping);

 protected:
  bool ApplyChanges() override;

 private:
  void PublishDirectory(const std::u16string& directory);

  std::u16string urlMapping_;
};

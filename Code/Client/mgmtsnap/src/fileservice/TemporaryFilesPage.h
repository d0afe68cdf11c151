// The "Temporary Files" page of the file-system service node: whether the service keeps its temporary files in
// the system's temporary folder or in a folder chosen here. Written on apply; the service reads it when it starts.
#pragma once

#include "KsPropertyPage.h"
#include "PageCreators.h"

class TemporaryFilesPage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 947;
  enum : int { kHeading = 732, kSystemFolder = 989, kOtherFolder = 990, kFolder = 988, kBrowse = 719 };

  TemporaryFilesPage(DialogTemplate dialogTemplate, const char16_t* computer);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  bool ApplyChanges() override;

 private:
  void EnableFolder(bool enable);
  void Browse();
};

// The page for the service on computer (null or empty: this computer); null when it cannot be made.
PageHandle KsCreateFileSystemParametersPage(const char16_t* computer);

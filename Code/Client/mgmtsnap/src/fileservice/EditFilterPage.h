// The "Edit Filter" page of an import filter: its mask and description, and a name to try against the mask.
// Applying stores the filter (a changed mask replaces the old filter only once the new one is stored) and tells
// the filter's node, which reads itself again.
#pragma once

#include "FilterForm.h"
#include "KsPropertyPage.h"
#include "PageCreators.h"

class EditFilterPage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 815;
  enum : int { kMask = 746, kDescription = 747, kName = 748, kExecute = 749, kResult = 750 };

  EditFilterPage(DialogTemplate dialogTemplate, const char16_t* computer, const CString& mask,
                 const CString& description, IDataObject* data, LONG_PTR handle, bool ownsHandle);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  bool ApplyChanges() override;

 private:
  void ShowFilter();

  FilterForm form_;
};

// The page of the filter mask on computer (null or empty: this computer); null when it cannot be made (the notify
// handle is then freed when ownsHandle).
PageHandle KsCreateEditFilterPage(const char16_t* computer, const CString& mask, const CString& description,
                                  IDataObject* data, LONG_PTR handle, bool ownsHandle);

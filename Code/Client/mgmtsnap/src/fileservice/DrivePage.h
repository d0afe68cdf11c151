// The "Drive" page of a vault drive: the drive's letter and vault context, what the letter is mapped to on this
// computer, and starting or stopping the drive (mapping or unmapping the letter at once). Applying remembers the
// context under the chosen letter; a letter changed since the last apply loses its remembered context.
#pragma once

#include "KsPropertyPage.h"
#include "PageCreators.h"

#include <string>

class DrivePage : public KsPropertyPage {
 public:
  static constexpr WORD kTemplateId = 816;
  enum : int { kLetter = 753, kContext = 754, kEditContext = 755, kMappedTo = 756, kStart = 32817, kStop = 32819 };

  DrivePage(DialogTemplate dialogTemplate, const char16_t* computer, char16_t letter, IDataObject* data,
            LONG_PTR handle, bool ownsHandle);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  bool ApplyChanges() override;

 private:
  bool OnThisComputer() const;
  // The letter chosen in the list; 0 for none.
  char16_t SelectedLetter() const;
  void ShowContext(const std::u16string& context);
  void RefreshMappedTo();
  void EditContext();
  void StartOrStop(bool start);

  char16_t letter_;
  std::u16string context_;
};

// The page of the drive of letter (upper case; 0 for none) on computer (null or empty: this computer); null when
// it cannot be made (the notify handle is then freed when ownsHandle).
PageHandle KsCreateDrivePage(const char16_t* computer, char16_t letter, IDataObject* data, LONG_PTR handle,
                             bool ownsHandle);

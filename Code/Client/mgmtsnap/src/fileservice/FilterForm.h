// What a filter form (the New Filter dialog, the Edit Filter page) stands for: the filter it edits, if any, on a
// computer, and storing what the administrator typed. Storing never loses the filter the form stood for: a new
// mask is stored first, and only then is the old mask's filter removed, so a refused mask (empty) or a registry
// that cannot be written leaves the old filter in place.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

class FilterForm {
 public:
  // computer: empty for this computer. An empty mask: the form stands for no filter yet.
  FilterForm(const CString& computer, const CString& mask, const CString& description);

  const CString& computer() const { return computer_; }
  const CString& mask() const { return mask_; }
  const CString& description() const { return description_; }

  // Stores mask with description, replacing a filter of the same mask; with a current filter of another mask
  // that one is removed afterwards. The form then stands for the new filter. A failure changes nothing it stands
  // for: E_INVALIDARG for an empty mask, else the registry's error.
  HRESULT Save(const CString& mask, const CString& description);
  // The form stands for no filter (the New Filter dialog after each creation).
  void Forget();

  // The result of testing name against mask (strings 675, 676); empty unless both are given.
  static CString TestText(const CString& mask, const CString& name);

 private:
  const char16_t* computerArgument() const { return computer_.IsEmpty() ? nullptr : computer_.GetString(); }

  CString computer_;
  CString mask_;
  CString description_;
};

#include "FilterForm.h"

#include "FileServiceIds.h"
#include "SnapinStrings.h"

#include <KsTools/KsToolsFileSystem.h>

FilterForm::FilterForm(const CString& computer, const CString& mask, const CString& description)
    : computer_(computer), mask_(mask), description_(description) {}

HRESULT FilterForm::Save(const CString& mask, const CString& description) {
  HRESULT hr = KsAddImportFilter(computerArgument(), mask, description);
  if (FAILED(hr)) return hr;
  if (!mask_.IsEmpty() && mask_.Compare(mask) != 0) {
    // The new filter is stored; a failure to remove the old one leaves both, and says so.
    hr = KsRemoveImportFilter(computerArgument(), mask_);
    if (FAILED(hr)) {
      mask_ = mask;
      description_ = description;
      return hr;
    }
  }
  mask_ = mask;
  description_ = description;
  return S_OK;
}

void FilterForm::Forget() {
  mask_.Empty();
  description_.Empty();
}

CString FilterForm::TestText(const CString& mask, const CString& name) {
  if (mask.IsEmpty() || name.IsEmpty()) return CString();
  const UINT id = KsMatchFilterMask(mask, name) == 0 ? kIdsMaskMatches : kIdsMaskDoesNotMatch;
  return FormatSnapinString(id, {mask.GetString(), name.GetString()});
}

#include "EditFilterPage.h"

#include "FileServiceIds.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

PageHandle KsCreateEditFilterPage(const char16_t* computer, const CString& mask, const CString& description,
                                  IDataObject* data, LONG_PTR handle, bool ownsHandle) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(EditFilterPage::kTemplateId);
  if (!found) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  return PageHandle(new EditFilterPage(std::move(*found), computer, mask, description, data, handle, ownsHandle));
}

EditFilterPage::EditFilterPage(DialogTemplate dialogTemplate, const char16_t* computer, const CString& mask,
                               const CString& description, IDataObject* data, LONG_PTR handle, bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, data, handle, ownsHandle),
      form_(CString(computer), mask, description) {}

void EditFilterPage::ShowFilter() {
  Filling filling(this);
  SetItemText(kMask, std::u16string(form_.mask().GetString()));
  SetItemText(kDescription, std::u16string(form_.description().GetString()));
}

BOOL EditFilterPage::OnInitDialog() {
  ShowFilter();
  EnableItem(kExecute, false);
  return TRUE;
}

BOOL EditFilterPage::OnCommand(WORD id, WORD code, HWND) {
  if ((id == kMask || id == kDescription) && code == EN_CHANGE) {
    MarkChanged();
    return TRUE;
  }
  if (id == kName && code == EN_CHANGE) {
    EnableItem(kExecute, !ItemText(kName).empty());
    return TRUE;
  }
  if (id == kExecute && code == BN_CLICKED) {
    const CString text = FilterForm::TestText(CString(ItemText(kMask)), CString(ItemText(kName)));
    SetItemText(kResult, std::u16string(text.GetString()));
    return TRUE;
  }
  return FALSE;
}

bool EditFilterPage::ApplyChanges() {
  const HRESULT hr = form_.Save(CString(ItemText(kMask)), CString(ItemText(kDescription)));
  if (FAILED(hr)) {
    ShowPageError(kIdsRegistryFailed, hr, nullptr, nullptr);
    return false;
  }
  PostPropertyChange();
  ShowFilter();
  return true;
}

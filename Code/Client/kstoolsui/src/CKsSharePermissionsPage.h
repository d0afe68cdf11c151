// The share property page (see <KsToolsUi/KsSharePage.h>). The page keeps the name the share had when it was last
// applied and the descriptor being edited: the record's own until the administrator changes the permissions, then
// a copy of the page's, which the page frees unless it has become the record's.
#pragma once

#include <Ccl/CcPropertyPage.h>

#include <KsTools/KsToolsShares.h>

#include <string>

class QScrollBar;

class CKsSharePermissionsPage : public CcPropertyPage {
 public:
  CKsSharePermissionsPage(DialogTemplate dialogTemplate, WORD templateId, LPCWSTR server, KS_SHARE_INFO* record,
                          KS_SHARE_PAGE_CALLBACK callback, void* userData);
  // Frees the page's descriptor, then tells the callback (code 2), which may free the record.
  ~CKsSharePermissionsPage() override;

  // The record's path, when it has one, else the template's caption.
  HRESULT GetTitle(BSTR* title) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  // In a wizard the share may be made from this page on: it offers Finish (with Back) wherever it stands.
  BOOL OnSetActive() override;
  BOOL OnApply() override;
  LONG OnWizardNext() override;
  LONG OnWizardBack() override;
  BOOL OnWizardFinish() override;

 private:
  std::u16string text(int id) const;
  // Checks the controls, marks the page changed and enables the number of users by the radio pair; the first
  // invalid control's id, or 0.
  int validate();
  // Stores the controls into the record; false when memory ran out.
  bool store();
  // Validates, stores and asks the callback (code 1); false when the change is refused.
  bool apply();
  int userLimit() const;
  void userNumberChanged();
  void browse();
  void editPermissions();
  void setEdited(void* descriptor);

  std::u16string server_;
  KS_SHARE_INFO* record_;
  KS_SHARE_PAGE_CALLBACK callback_;
  void* userData_;
  std::u16string lastApplied_;
  void* edited_;
  QScrollBar* spin_ = nullptr;
};

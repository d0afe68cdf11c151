// The owner's side of the tools library's share page, for the Share page of a vault share and for the one page of
// the New Share wizard: whether a typed name is free, storing the share record (and keeping the vault server's
// default share on it when it was the default), the share's state on the network and its Start and Stop buttons.
// The context lives as long as its page and keeps the record the page edits.
#pragma once

#include "PageCreators.h"

#include <KsTools/KsToolsShares.h>

#include <Base/CString.h>
#include <Base/Types.h>
#include <Com/ComPtr.h>

struct IDataObject;
class CcPropertyPage;

class SharePageContext {
 public:
  static constexpr WORD kPageTemplateId = 814;
  static constexpr WORD kWizardTemplateId = 503;
  static constexpr int kStatus = 752;

  // The Share page of the share record (copied); null when it cannot be made (the handle then freed when owned).
  static PageHandle CreatePage(const char16_t* computer, const KS_SHARE_INFO& record, IDataObject* data,
                               LONG_PTR handle, bool ownsHandle);
  // The New Share wizard's page, for a share not yet made; *applied is set when a share record was stored, and
  // stays valid until the page is released.
  static CcPropertyPage* CreateWizardPage(const char16_t* computer, bool* applied);

  // The page's callback (KS_SHARE_PAGE_CALLBACK); context is the page's SharePageContext.
  static BOOL Callback(HWND window, UINT request, WPARAM command, LPCWSTR previousName, KS_SHARE_INFO* record,
                       void* context);

 private:
  SharePageContext(const char16_t* computer, IDataObject* data, LONG_PTR handle, bool ownsHandle);
  ~SharePageContext();
  static CcPropertyPage* Make(WORD templateId, SharePageContext* context);

  const char16_t* computer() const { return computer_.IsEmpty() ? nullptr : computer_.GetString(); }
  // typedRecord: the page's copy of the record with the name typed.
  bool NameIsFree(const KS_SHARE_INFO& typedRecord) const;
  bool Apply(HWND window, LPCWSTR previousName, const KS_SHARE_INFO& record);
  // The server's default share follows a share that was the default, and a first share becomes the default.
  void KeepDefaultShare(LPCWSTR previousName, const KS_SHARE_INFO& record) const;
  void ShowStatus(HWND window, const KS_SHARE_INFO& record) const;
  void StartOrStop(HWND window, WPARAM command, const KS_SHARE_INFO& record);
  void PostPropertyChange() const;

  CString computer_;
  ComPtr<IDataObject> data_;
  LONG_PTR handle_;
  bool ownsHandle_;
  KS_SHARE_INFO record_{};
  bool* applied_ = nullptr;
};

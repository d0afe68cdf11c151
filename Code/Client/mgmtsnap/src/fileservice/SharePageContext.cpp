#include "SharePageContext.h"

#include "DefaultShare.h"
#include "FileServiceIds.h"
#include "KsPropertyPage.h"
#include "PageUtilities.h"
#include "ShareRecords.h"
#include "ShareStarter.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"

#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsUtilities.h>
#include <KsToolsUi/KsSharePage.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

namespace {

constexpr UINT kIdsInvalidShareName = 774;
constexpr HRESULT kNoSuchValue = static_cast<HRESULT>(0x80070002);

enum Request : UINT { kRequestNameCheck = 0, kRequestApply = 1, kRequestRelease = 2, kRequestStatus = 3, kRequestCommand = 4 };

QWidget* Owner(HWND window) { return window ? CcDialog::WidgetOf(window) : nullptr; }

}  // namespace

SharePageContext::SharePageContext(const char16_t* computer, IDataObject* data, LONG_PTR handle, bool ownsHandle)
    : computer_(computer ? computer : u""), data_(data), handle_(handle), ownsHandle_(ownsHandle) {
  record_.maxUses = -1;
}

SharePageContext::~SharePageContext() {
  KsClearShareInfo(&record_);
  KsPropertyPage::ReleaseUnusedHandle(handle_, ownsHandle_);
}

CcPropertyPage* SharePageContext::Make(WORD templateId, SharePageContext* context) {
  CcPropertyPage* page = KsCreateSharePermissionsPageIn(SnapinModule(), templateId, context->computer(),
                                                        &context->record_, &SharePageContext::Callback, context);
  // Without a page no release comes: the context goes here.
  if (!page) delete context;
  return page;
}

PageHandle SharePageContext::CreatePage(const char16_t* computer, const KS_SHARE_INFO& record, IDataObject* data,
                                        LONG_PTR handle, bool ownsHandle) {
  auto* context = new SharePageContext(computer, data, handle, ownsHandle);
  if (FAILED(KsCopyShareInfo(&context->record_, record.netname, record.type, record.remark, record.permissions,
                             record.maxUses, record.path, record.password, record.securityDescriptor))) {
    delete context;
    return PageHandle();
  }
  CcPropertyPage* page = Make(kPageTemplateId, context);
  PageHandle handed;
  if (page) handed.Attach(static_cast<IConsolePropertyPage*>(page));
  return handed;
}

CcPropertyPage* SharePageContext::CreateWizardPage(const char16_t* computer, bool* applied) {
  auto* context = new SharePageContext(computer, nullptr, 0, false);
  context->applied_ = applied;
  return Make(kWizardTemplateId, context);
}

BOOL SharePageContext::Callback(HWND window, UINT request, WPARAM command, LPCWSTR previousName,
                                KS_SHARE_INFO* record, void* userData) {
  auto* context = static_cast<SharePageContext*>(userData);
  if (!context || !record) return FALSE;
  switch (request) {
    case kRequestNameCheck: return context->NameIsFree(*record);
    case kRequestApply: return context->Apply(window, previousName, *record);
    case kRequestRelease: delete context; return TRUE;
    case kRequestStatus: context->ShowStatus(window, *record); return TRUE;
    case kRequestCommand: context->StartOrStop(window, command, *record); return TRUE;
    default: return FALSE;
  }
}

// A name kept by another share record is taken; the share's own name (the one it was last stored under, none for
// a new share), and a name the computer refuses (Apply says so), are not this question's.
bool SharePageContext::NameIsFree(const KS_SHARE_INFO& typedRecord) const {
  const CString typed(typedRecord.netname);
  if (record_.netname && typed.CompareNoCase(record_.netname) == 0) return true;
  if (FAILED(KsValidateShareName(computer(), typed.GetString()))) return true;
  return !KsShareRecordExists(computer(), typed);
}

bool SharePageContext::Apply(HWND window, LPCWSTR previousName, const KS_SHARE_INFO& record) {
  if (FAILED(KsValidateShareName(computer(), record.netname))) {
    SnapinMessageBox::Show(Owner(window), LoadSnapinString(kIdsInvalidShareName), kMbOk | kMbIconError);
    if (QWidget* name = Owner(GetDlgItem(window, KS_SHARE_PAGE_NAME))) name->setFocus();
    return false;
  }
  HKEY key = nullptr;
  HRESULT hr = KsOpenSharesKey(computer(), FALSE, &key);
  if (SUCCEEDED(hr)) {
    hr = KsWriteShareRecord(key, previousName, &record);
    RegCloseKey(key);
  }
  if (FAILED(hr)) {
    SnapinMessageBox::Show(Owner(window), KsShareFailureText(KSTOOLS_E_CANNOTACCESSREGISTRY, hr, computer(), record),
                           kMbOk | kMbIconError);
    return false;
  }
  KeepDefaultShare(previousName, record);
  if (applied_) *applied_ = true;
  ShowStatus(window, record);
  PostPropertyChange();
  return true;
}

void SharePageContext::KeepDefaultShare(LPCWSTR previousName, const KS_SHARE_INFO& record) const {
  const CString previous = previousName && *previousName ? CString(previousName) : CString(record.netname);
  BStr current;
  const HRESULT hr = KsGetKsfsSharePath(computer(), &current);
  // A setting that could not be read for another reason (access, an unreachable computer) is left as it is.
  const bool none = hr == E_UNEXPECTED || hr == kNoSuchValue || (SUCCEEDED(hr) && current.Empty());
  const bool wasDefault = SUCCEEDED(hr) && KsMakeSharePath(computer(), previous).CompareNoCase(current.Get()) == 0;
  if (none || wasDefault) KsSetKsfsSharePath(computer(), KsMakeSharePath(computer(), CString(record.netname)));
}

void SharePageContext::ShowStatus(HWND window, const KS_SHARE_INFO& record) const {
  if (!window || !GetDlgItem(window, kStatus) || !record.netname) return;
  SetDlgItemTextW(window, kStatus, KsShareStatusText(computer(), record).GetString());
}

void SharePageContext::StartOrStop(HWND window, WPARAM command, const KS_SHARE_INFO& record) {
  if (command != static_cast<WPARAM>(kCmdStartShare) && command != static_cast<WPARAM>(kCmdStopShare)) return;
  const bool start = command == static_cast<WPARAM>(kCmdStartShare);
  const HRESULT hr = start ? ShareStarter::Start(Owner(window), computer(), &record) : KsNetShareDel(computer(), &record);
  PostPropertyChange();
  ShowStatus(window, record);
  if (FAILED(hr))
    SnapinMessageBox::Show(Owner(window),
                           KsShareFailureText(start ? KSTOOLS_E_CANNOTSHAREPATH : KSTOOLS_E_CANNOTDELETESHARE, hr,
                                              computer(), record),
                           kMbOk | kMbIconError);
}

void SharePageContext::PostPropertyChange() const {
  if (handle_) KsPostPropertyChange(data_.Get(), handle_);
}

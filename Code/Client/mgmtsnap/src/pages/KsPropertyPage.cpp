#include "KsPropertyPage.h"

#include "PageUtilities.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"

#include <Console/PropertyChange.h>
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>

#include <QLineEdit>

namespace {

KsPropertyPage::HandleRelease& HandleReleaser() {
  static KsPropertyPage::HandleRelease release = &MMCFreeNotifyHandle;
  return release;
}

}  // namespace

void KsPropertyPage::SetHandleRelease(HandleRelease release) { HandleReleaser() = release ? release : &MMCFreeNotifyHandle; }

std::optional<DialogTemplate> KsPropertyPage::LoadTemplate(WORD id) { return DialogTemplate::Load(SnapinModule(), id); }

KsPropertyPage::KsPropertyPage(DialogTemplate dialogTemplate, WORD id, const char16_t* computer, IDataObject* data,
                               LONG_PTR handle, bool ownsHandle)
    : CcPropertyPage(std::move(dialogTemplate), id),
      computer_(computer ? computer : u""),
      data_(data),
      handle_(handle),
      ownsHandle_(ownsHandle) {}

KsPropertyPage::~KsPropertyPage() {
  if (ownsHandle_ && handle_) HandleReleaser()(handle_);
}

int KsPropertyPage::SaveChanges(bool save) {
  if (!save) return IsModified() ? 1 : 0;
  // A page whose dialog was never made has nothing of the user's to write.
  if (!handle()) return 1;
  return ApplyChanges() ? 1 : -1;
}

QWidget* KsPropertyPage::parentWidget() const { return dialog(); }

void KsPropertyPage::MarkChanged() {
  if (!filling_) SetModified(true);
}

void KsPropertyPage::PostPropertyChange() { KsPostPropertyChange(data_.Get(), handle_); }

void KsPropertyPage::ShowPageError(UINT stringId, HRESULT result, IErrorInfo* error, const char16_t* extra) {
  LPWSTR errorText = KsToolsFormatMessage(0, result, error, nullptr, computer(), nullptr, nullptr, nullptr, nullptr,
                                          nullptr, 0, nullptr);
  BStr display;
  display.Attach(KsGetComputerDisplayName(computer()));
  const CString text = FormatSnapinString(stringId, {errorText ? errorText : u"", display.Get(), extra});
  LocalFree(errorText);
  SnapinMessageBox::Show(parentWidget(), text, kMbOk | kMbIconError);
}

std::u16string KsPropertyPage::ItemText(int id) const {
  HWND item = GetDlgItem(handle(), id);
  const int length = item ? GetWindowTextLengthW(item) : 0;
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(item ? static_cast<size_t>(GetWindowTextW(item, text.data(), length + 1)) : 0);
  return text;
}

void KsPropertyPage::SetItemText(int id, const std::u16string& text) { SetDlgItemTextW(handle(), id, text.c_str()); }

void KsPropertyPage::LimitText(int id, int chars) {
  if (auto* edit = qobject_cast<QLineEdit*>(CcDialog::WidgetOf(GetDlgItem(handle(), id)))) edit->setMaxLength(chars);
}

void KsPropertyPage::SetReadOnly(int id, bool readOnly) {
  if (auto* edit = qobject_cast<QLineEdit*>(CcDialog::WidgetOf(GetDlgItem(handle(), id)))) edit->setReadOnly(readOnly);
}

void KsPropertyPage::ShowItem(int id, bool show) { KsShowWindow(GetDlgItem(handle(), id), show); }

void KsPropertyPage::EnableItem(int id, bool enable) { EnableWindow(GetDlgItem(handle(), id), enable); }

bool KsPropertyPage::IsChecked(int id) const { return IsDlgButtonChecked(handle(), id) == BST_CHECKED; }

void KsPropertyPage::SetChecked(int id, bool checked) {
  CheckDlgButton(handle(), id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void KsPropertyPage::ReleaseUnusedHandle(LONG_PTR handle, bool ownsHandle) {
  if (ownsHandle && handle) HandleReleaser()(handle);
}

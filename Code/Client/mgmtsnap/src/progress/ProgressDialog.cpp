#include "ProgressDialog.h"

#include "CKSProgressMMC.h"
#include "SnapinStrings.h"

#include <Ccl/DialogApi.h>

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// Starts the work once the dialog is shown, as a command of its own.
constexpr WORD kCommandRun = 100;

ProgressDialog::ReportHook& TestHook() {
  static ProgressDialog::ReportHook hook;
  return hook;
}

}  // namespace

ProgressDialog::ProgressDialog(WORD templateId, QWidget* parent, const CString& message)
    : CcDialog(LoadSnapinDialog(templateId), parent), message_(message) {
  SetTemplateId(templateId);
}

void ProgressDialog::SetReportHook(ReportHook hook) { TestHook() = std::move(hook); }

BOOL ProgressDialog::OnInitDialog() {
  setWindowTitle(QString::fromUtf16(SnapinTitle().GetString()));
  SetDlgItemTextW(handle(), kMessageId, message_.GetString());
  SetDlgItemTextW(handle(), kDetailId, u"");
  setCursor(Qt::BusyCursor);
  QTimer::singleShot(0, this, [this] { sendCommand(kCommandRun, BN_CLICKED, nullptr); });
  return TRUE;
}

BOOL ProgressDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kCommandRun) {
    RunWork();
    return TRUE;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return CcDialog::OnCommand(id, code, control);
}

// Close only asks the running operation to stop; the dialog ends when the operation does.
void ProgressDialog::OnCancel() { cancelled_ = true; }

void ProgressDialog::RunWork() {
  if (!work_) return;
  const Work* work = std::exchange(work_, nullptr);
  QApplication::processEvents();
  result_ = (*work)(*this);
  EndDialog(SUCCEEDED(result_) ? IDOK : IDCANCEL);
}

HRESULT ProgressDialog::Run(const Work& work) {
  work_ = &work;
  result_ = E_FAIL;
  DoModal();
  work_ = nullptr;
  return result_;
}

IKSExtendedProgress* ProgressDialog::NewSink(bool steps) {
  return KsCreateProgressMMC(GetDlgItem(handle(), kBarId), steps ? GetDlgItem(handle(), kDetailId) : nullptr,
                             &ProgressDialog::OnReport, reinterpret_cast<LONG_PTR>(this));
}

void ProgressDialog::SetDetail(const CString& text) { SetDlgItemTextW(handle(), kDetailId, text.GetString()); }

HRESULT ProgressDialog::OnReport(IKSExtendedProgress*, LONG_PTR data) {
  auto* dialog = reinterpret_cast<ProgressDialog*>(data);
  if (QThread::currentThread() == dialog->thread()) {
    QApplication::processEvents();
    if (TestHook()) TestHook()(*dialog);
  }
  return dialog->cancelled_ ? kCancelled : S_OK;
}

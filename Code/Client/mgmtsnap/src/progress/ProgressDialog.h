// A dialog that shows the progress of one long operation and lets the user ask it to stop: a message, a detail
// line (the service at work, or the step of a check), a progress bar and a Close button. The operation runs once
// the dialog is shown, on the dialog's thread; the sinks the dialog hands out keep it painted while the operation
// reports and tell the operation to stop once Close was pressed. The dialog closes itself when the operation ends.
//
// Controls of its templates: 720 the message, 721 the detail line, 741 the progress bar, 2 Close.
#pragma once

#include "IKSExtendedProgress.h"

#include <Ccl/CcDialog.h>

#include <Base/CString.h>

#include <atomic>
#include <functional>

class ProgressDialog : public CcDialog {
 public:
  // The snap-in's own template for an operation's progress.
  static constexpr WORD kOperationTemplate = 20000;
  // What a sink's callback answers once Close was pressed: HRESULT_FROM_WIN32(ERROR_CANCELLED).
  static constexpr HRESULT kCancelled = static_cast<HRESULT>(0x800704C7);
  static constexpr int kMessageId = 720, kDetailId = 721, kBarId = 741;

  ProgressDialog(WORD templateId, QWidget* parent, const CString& message);

  using Work = std::function<HRESULT(ProgressDialog& dialog)>;
  // Shows the dialog modally and runs work in it once it is painted; the dialog then closes with IDOK for a
  // result of 0 or more, else with IDCANCEL. Returns work's result (E_FAIL when the dialog could not run it).
  HRESULT Run(const Work& work);

  // A sink for the dialog's bar, with the detail line as its step text when steps is true. Its callback lets the
  // dialog's waiting events through and answers kCancelled once Close was pressed, else S_OK. The caller releases
  // it with KsReleaseProgressMMC before the dialog goes. Null when it cannot be made.
  IKSExtendedProgress* NewSink(bool steps);
  void SetDetail(const CString& text);
  bool cancelled() const { return cancelled_; }

  // Tests: run on every report of a sink of this dialog, before its answer is given (to press Close in the middle
  // of an operation). An empty function removes it.
  using ReportHook = std::function<void(ProgressDialog& dialog)>;
  static void SetReportHook(ReportHook hook);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void OnCancel() override;

 private:
  static HRESULT OnReport(IKSExtendedProgress* sink, LONG_PTR dialog);
  void RunWork();

  CString message_;
  const Work* work_ = nullptr;
  HRESULT result_ = E_FAIL;
  std::atomic<bool> cancelled_{false};  // set on the dialog's thread, read by reports of any thread
};

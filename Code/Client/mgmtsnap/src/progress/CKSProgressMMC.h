// The snap-in's progress sink: shows the progress that the tools library or the vault server reports in a
// progress bar of a dialog the caller owns and, for the steps of a consistency check, in a static text
// ("Step 3 of 9: Check property indexes for objects"). A callback of the caller runs on every position report;
// it keeps the dialog responsive and decides whether the operation goes on (a failure code asks it to stop).
//
// The windows are given by handle and looked up on every report, so a window that is gone by then is left alone
// (the sink never reaches a destroyed widget). Reports that arrive on another thread than the windows' reach them
// through the windows' event queue; the callback runs on the reporting thread.
#pragma once

#include "IKSExtendedProgress.h"

#include <KsTools/KsProgressSink.h>

#include <Base/Types.h>

class CKSProgressMMC;

// Runs on every position report with the sink and the caller's user data; its result is the report's result.
using KsProgressCallback = HRESULT (*)(IKSExtendedProgress* sink, LONG_PTR userData);

// A sink for the progress bar and the step text (each may be null), with callback (may be null) and userData.
// Returns its IKSExtendedProgress with one reference, the caller's; null when it cannot be made.
IKSExtendedProgress* KsCreateProgressMMC(HWND progressBar, HWND stepText, KsProgressCallback callback,
                                         LONG_PTR userData);
// Cuts the sink off from every process that still holds it (their late calls fail instead of reaching it) and
// releases the caller's reference. Null is ignored.
void KsReleaseProgressMMC(IKSExtendedProgress* progress);

// Answers IUnknown, IKSProgress and IKSExtendedProgress.
class CKSProgressMMC final : public KsProgressSink<IKSExtendedProgress> {
 public:
  // Step names of a consistency check by kind; "Unknown" for a kind outside the table.
  static const char16_t* StepName(LONG kind);

  CKSProgressMMC(HWND progressBar, HWND stepText, KsProgressCallback callback, LONG_PTR userData);

  // A total above 0 is the bar's range; 0 or less makes the bar step round a range of 1000. S_OK.
  HRESULT SetTotal(LONG total) override;
  // Moves the bar (to the position, or one step when the total is unknown) and answers the callback's result,
  // S_OK without one.
  HRESULT SetPosition(LONG position) override;
  // Counts the step and shows "Step n of m: name" in the step text; nothing without a step text. S_OK.
  HRESULT ReportStep(LONG kind) override;
  // Sets counter 0, 1 or 2; E_INVALIDARG (nothing changed) for another index.
  HRESULT SetCounter(LONG index, LONG value) override;

  LONG position() const { return position_; }
  LONG total() const { return total_; }
  LONG counter(int index) const { return counters_[index]; }

 private:
  ~CKSProgressMMC() override;

  HWND progressBar_;
  HWND stepText_;
  KsProgressCallback callback_;
  LONG_PTR userData_;
  LONG position_ = 0;
  LONG total_ = 100;
  LONG stepSize_ = 100;
  LONG counters_[3] = {0, 9, 0};
};

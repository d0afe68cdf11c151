// DataServerProgress: how the engine's long operations talk to an IKSProgress sink passed in by the caller.
//
// A sink whose call fails (a client that went away, E_ACCESSDENIED) is dropped and the operation goes on
// without it; a sink answering a success code other than S_OK asks the operation to stop, which Step reports
// as KSCI_E_ABORTED with error information. Not thread-safe: one operation uses one object on its thread.
#pragma once

#include <Base/Errors.h>

struct IKSProgress;
struct IKSExtendedProgress;

class DataServerProgress {
 public:
  explicit DataServerProgress(IKSProgress* sink);  // sink may be null; a reference is held while in use
  ~DataServerProgress();
  DataServerProgress(const DataServerProgress&) = delete;
  DataServerProgress& operator=(const DataServerProgress&) = delete;

  void SetTotal(long total);
  // Reports the position. S_OK to go on; KSCI_E_ABORTED when the sink asked to stop.
  HRESULT Step(long position);
  // The steps of a consistency check, for a sink that shows them (IKSExtendedProgress); nothing for another sink.
  // PlanSteps sets the planned count, AddSteps the steps found necessary on the way, BeginStep names the next.
  void PlanSteps(long count);
  void AddSteps(long count);
  void BeginStep(long kind);

 private:
  IKSExtendedProgress* StepSink();
  void DropStepSink();

  IKSProgress* sink_;
  IKSExtendedProgress* steps_ = nullptr;
  bool stepsAsked_ = false;
};

#include "DataServerProgress.h"

#include "Store.h"

#include <Com/ErrorInfo.h>
#include <Engine/EngineServer.h>

DataServerProgress::DataServerProgress(IKSProgress* sink) : sink_(sink) {
  if (sink_) sink_->AddRef();
}

DataServerProgress::~DataServerProgress() {
  DropStepSink();
  if (sink_) sink_->Release();
}

void DataServerProgress::DropStepSink() {
  if (steps_) steps_->Release();
  steps_ = nullptr;
}

// Asked once, when the first step is told: only a check tells steps, and a sink of another process answers the
// question with a call of its own.
IKSExtendedProgress* DataServerProgress::StepSink() {
  if (!stepsAsked_ && sink_) {
    stepsAsked_ = true;
    void* extended = nullptr;
    if (SUCCEEDED(sink_->QueryInterface(IID_IKSExtendedProgress, &extended)))
      steps_ = static_cast<IKSExtendedProgress*>(extended);
  }
  return steps_;
}

void DataServerProgress::PlanSteps(long count) {
  if (StepSink() && FAILED(steps_->SetCounter(1, count))) DropStepSink();
}

void DataServerProgress::AddSteps(long count) {
  if (StepSink() && FAILED(steps_->SetCounter(2, count))) DropStepSink();
}

void DataServerProgress::BeginStep(long kind) {
  if (StepSink() && FAILED(steps_->ReportStep(kind))) DropStepSink();
}

void DataServerProgress::SetTotal(long total) {
  if (sink_ && FAILED(sink_->SetTotal(total))) {
    DropStepSink();
    sink_->Release();
    sink_ = nullptr;
  }
}

HRESULT DataServerProgress::Step(long position) {
  if (!sink_) return S_OK;
  HRESULT hr = sink_->SetPosition(position);
  if (FAILED(hr)) {
    DropStepSink();
    sink_->Release();
    sink_ = nullptr;
    return S_OK;
  }
  if (hr != S_OK) return CvSetErrorInfo(KSCI_E_ABORTED, u"Engine", u"The operation was stopped by its caller.");
  return S_OK;
}

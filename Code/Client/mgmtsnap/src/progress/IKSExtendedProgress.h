// The extended progress sink: IKSProgress with the steps of a long check (a vault consistency check reports the
// kind of each step and how many it plans). An operation asks its sink for it and does without when the sink
// has only IKSProgress.
#pragma once

#include <Engine/EngineServer.h>

[[gnu::visibility("hidden")]] inline constexpr IID IID_IKSExtendedProgress = {
    0xE0F1E5CA, 0x12CF, 0x4714, {0xB5, 0x41, 0xD6, 0x66, 0xE8, 0x6D, 0x15, 0xF2}};

struct IKSExtendedProgress : public IKSProgress {
  // The step of the given kind begins.
  virtual HRESULT ReportStep(LONG kind) = 0;
  // Sets counter index (0: steps done, 1: planned steps, 2: additional steps) to value.
  virtual HRESULT SetCounter(LONG index, LONG value) = 0;
};

template <>
struct CvInterfaceTraits<IKSExtendedProgress> {
  static constexpr const IID& iid = IID_IKSExtendedProgress;
};

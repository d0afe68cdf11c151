// The progress object: what its callback receives, what SetPosition answers, the interfaces it offers.
#include <KsTools/KsToolsProgress.h>

#include <Engine/EngineServer.h>

#include <Base/StateRoot.h>
#include <Com/ComPtr.h>
#include <ComContract.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// IKSExtendedProgress, the later progress interface the object does not offer.
constexpr IID kExtendedProgress = {0xE0F1E5CA, 0x12CF, 0x4714, {0xB5, 0x41, 0xD6, 0x66, 0xE8, 0x6D, 0x15, 0xF2}};

struct Call {
  void* userData;
  LONG low, high, position;
  bool operator==(const Call&) const = default;
};

struct Recorder {
  std::vector<Call> calls;
  LONG answer = 0;
};

LONG Record(void* userData, LONG low, LONG high, LONG position) {
  auto* recorder = static_cast<Recorder*>(userData);
  recorder->calls.push_back({userData, low, high, position});
  return recorder->answer;
}

TEST(KsToolsProgressTest, CallbackReceivesUserDataTheLastTotalAndThePositionAndItsAnswerComesBack) {
  struct Step {
    bool isTotal;
    LONG value;
    LONG answer;         // the callback's answer for a position
    HRESULT expected;    // what the call returns
  };
  const Step steps[] = {
      {false, 7, 0, 0},     // a position before any total: high 0
      {true, 100, 0, 0},    // SetTotal reaches no callback and answers 0
      {false, 40, 0, 0},
      {false, 60, 1, 1},    // a callback asking to stop makes SetPosition answer 1
      {true, 200, 1, 0},
      {false, 250, 0, 0},   // a position beyond the total is passed on as it is
  };
  Recorder recorder;
  ComPtr<IKSProgress> progress;
  ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, &recorder, &Record));
  std::vector<Call> expected;
  LONG total = 0;
  for (const Step& s : steps) {
    recorder.answer = s.answer;
    if (s.isTotal) {
      total = s.value;
      EXPECT_EQ(s.expected, progress->SetTotal(s.value));
    } else {
      expected.push_back({&recorder, 0, total, s.value});
      EXPECT_EQ(s.expected, progress->SetPosition(s.value));
    }
  }
  EXPECT_EQ(expected, recorder.calls);
  EXPECT_EQ(0, KsToolsProgressRelease(progress.Detach()));
}

TEST(KsToolsProgressTest, WithoutCallbackEveryCallAnswersZero) {
  ComPtr<IKSProgress> progress;
  ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, nullptr, nullptr));
  EXPECT_EQ(0, progress->SetTotal(10));
  EXPECT_EQ(0, progress->SetPosition(5));
  EXPECT_EQ(0, KsToolsProgressRelease(progress.Detach()));
}

TEST(KsToolsProgressTest, OffersIUnknownAndIKSProgressOnlyAndNoLateBinding) {
  CvTempStateRoot root;
  ComPtr<IKSProgress> progress;
  ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, nullptr, nullptr));
  EXPECT_EQ(1u, CvRefCount(progress.Get()));
  CvExpectComContract(progress.Get(), {IID_IKSProgress}, {kExtendedProgress, IID_IDispatch});
  UINT count = 9;
  EXPECT_EQ(E_NOTIMPL, progress->GetTypeInfoCount(&count));
  EXPECT_EQ(E_NOTIMPL, progress->Invoke(1, IID_NULL, 0, 1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, KsToolsProgressRelease(progress.Detach()));
}

TEST(KsToolsProgressTest, ReleaseOfNullDoesNothingAndCreateWithoutOutPointerFails) {
  EXPECT_EQ(0, KsToolsProgressRelease(nullptr));
  EXPECT_EQ(E_POINTER, KsToolsProgressCreate(nullptr, nullptr, nullptr));
}

}  // namespace

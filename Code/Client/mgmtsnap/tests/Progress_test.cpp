// The progress sink on a dialog's bar and step text, and the progress dialog that runs an operation and lets the
// user ask it to stop.
#include "VaultServerFixture.h"

#include "CKSProgressMMC.h"
#include "ProgressDialog.h"

#include <Ccl/DialogApi.h>
#include <Com/ComPtr.h>
#include <Com/Module.h>
#include <KsTools/KsProgressSink.h>
#include <KsTools/KsToolsDataStores.h>

#include <QCoreApplication>
#include <QProgressBar>

namespace {

QString ItemText(ProgressDialog& dialog, int id) { return CcDialog::WindowText(dialog.item(id)); }

HRESULT CountCalls(IKSExtendedProgress*, LONG_PTR calls) {
  ++*reinterpret_cast<int*>(calls);
  return S_FALSE;
}

// A sink with only IKSProgress, as a program of the tools library passes one: it counts the positions reported.
class PositionCounter final : public KsProgressSink<IKSProgress> {
 public:
  HRESULT SetTotal(LONG) override { return S_OK; }
  HRESULT SetPosition(LONG) override {
    ++positions;
    return S_OK;
  }
  std::atomic<int> positions{0};
};

}  // namespace

TEST(ProgressSink, AnswersItsInterfacesAndLetsTheModuleGoWhenReleased) {
  const LONG locks = CvModuleLockCount();
  IKSExtendedProgress* sink = KsCreateProgressMMC(nullptr, nullptr, nullptr, 0);
  ASSERT_NE(nullptr, sink);
  EXPECT_EQ(locks + 1, CvModuleLockCount());
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, sink->QueryInterface(IID_IDispatch, &out));
  EXPECT_EQ(nullptr, out);
  ComPtr<IKSProgress> plain;
  ASSERT_EQ(S_OK, sink->QueryInterface(IID_IKSProgress, reinterpret_cast<void**>(&plain)));
  EXPECT_EQ(static_cast<IKSProgress*>(sink), plain.Get());
  plain = nullptr;
  EXPECT_EQ(E_NOTIMPL, sink->GetTypeInfoCount(nullptr));
  // Without windows and callback a report only answers.
  EXPECT_EQ(S_OK, sink->SetPosition(5));
  EXPECT_EQ(S_OK, sink->ReportStep(3));
  EXPECT_EQ(E_INVALIDARG, sink->SetCounter(3, 1));
  KsReleaseProgressMMC(sink);
  KsReleaseProgressMMC(nullptr);
  EXPECT_EQ(locks, CvModuleLockCount());
}

TEST(ProgressSink, TheCallbackAnswersEveryReport) {
  int calls = 0;
  IKSExtendedProgress* sink = KsCreateProgressMMC(nullptr, nullptr, &CountCalls, reinterpret_cast<LONG_PTR>(&calls));
  EXPECT_EQ(S_FALSE, sink->SetPosition(1));
  EXPECT_EQ(S_FALSE, sink->SetPosition(2));
  EXPECT_EQ(S_OK, sink->SetTotal(10));
  EXPECT_EQ(2, calls);
  KsReleaseProgressMMC(sink);
}

class ProgressDialogTest : public ::testing::Test {
 protected:
  CvTempStateRoot root_;  // the dialog's operation runs on a root of the test's own
  void SetUp() override {
    dialog_ = std::make_unique<ProgressDialog>(ProgressDialog::kOperationTemplate, nullptr, CString(u"Working"));
    ASSERT_NE(nullptr, dialog_->item(ProgressDialog::kBarId));
    bar_ = qobject_cast<QProgressBar*>(dialog_->item(ProgressDialog::kBarId));
    ASSERT_NE(nullptr, bar_);
  }
  void TearDown() override {
    ProgressDialog::SetReportHook(nullptr);
    dialog_.reset();
  }
  HWND Handle(int id) { return CcDialog::HandleOf(dialog_->item(id)); }

  std::unique_ptr<ProgressDialog> dialog_;
  QProgressBar* bar_ = nullptr;
};

TEST_F(ProgressDialogTest, TheBarFollowsTheTotalOrStepsRoundWhenItIsUnknown) {
  IKSExtendedProgress* sink = KsCreateProgressMMC(Handle(ProgressDialog::kBarId), nullptr, nullptr, 0);
  sink->SetTotal(40);
  sink->SetPosition(30);
  EXPECT_EQ(40, bar_->maximum());
  EXPECT_EQ(30, bar_->value());
  sink->SetTotal(0);
  bar_->setValue(0);
  for (int report = 0; report < 10; ++report) sink->SetPosition(report);
  EXPECT_EQ(1000, bar_->maximum());
  EXPECT_EQ(1000, bar_->value());
  sink->SetPosition(10);
  EXPECT_EQ(100, bar_->value());
  KsReleaseProgressMMC(sink);
}

TEST_F(ProgressDialogTest, StepsAreCountedAndNamedAndTheTextGoesWithTheSink) {
  IKSExtendedProgress* sink = KsCreateProgressMMC(nullptr, Handle(ProgressDialog::kDetailId), nullptr, 0);
  sink->ReportStep(1);
  sink->ReportStep(2);
  sink->ReportStep(3);
  EXPECT_EQ(QStringLiteral("Step 3 of 9: Check property indexes for objects"),
            ItemText(*dialog_, ProgressDialog::kDetailId));
  sink->SetCounter(1, 4);
  sink->SetCounter(2, 2);
  sink->ReportStep(17);
  EXPECT_EQ(QStringLiteral("Step 4 of 6: Unknown"), ItemText(*dialog_, ProgressDialog::kDetailId));
  KsReleaseProgressMMC(sink);
  EXPECT_EQ(QString(), ItemText(*dialog_, ProgressDialog::kDetailId));
}

TEST_F(ProgressDialogTest, TheOperationRunsInTheShownDialogAndCloseAsksItToStop) {
  std::vector<HRESULT> answers;
  const HRESULT result = dialog_->Run([&](ProgressDialog& dialog) {
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QStringLiteral("Working"), ItemText(dialog, ProgressDialog::kMessageId));
    IKSExtendedProgress* sink = dialog.NewSink(true);
    answers.push_back(sink->SetPosition(1));
    // Close while the operation reports: it is asked to stop, and the dialog stays until the operation ends.
    ProgressDialog::SetReportHook([](ProgressDialog& shown) { shown.sendCommand(IDCANCEL, BN_CLICKED, nullptr); });
    answers.push_back(sink->SetPosition(2));
    answers.push_back(sink->SetPosition(3));
    EXPECT_TRUE(dialog.isVisible());
    KsReleaseProgressMMC(sink);
    return HRESULT(ProgressDialog::kCancelled);
  });
  EXPECT_EQ(ProgressDialog::kCancelled, result);
  EXPECT_EQ((std::vector<HRESULT>{S_OK, ProgressDialog::kCancelled, ProgressDialog::kCancelled}), answers);
  EXPECT_TRUE(dialog_->cancelled());
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(IDCANCEL, dialog_->result());
}

// A consistency check runs in the vault server's process and reports its steps back to the console's sink.
class CheckProgressTest : public VaultServerTest {
 protected:
  void SetUp() override {
    VaultServerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(MakeCallerTheServersManager());
    ASSERT_NO_FATAL_FAILURE(StartServer());
    dialog_ = std::make_unique<ProgressDialog>(ProgressDialog::kOperationTemplate, nullptr, CString(u"Checking"));
  }
  void TearDown() override {
    dialog_.reset();
    VaultServerTest::TearDown();
  }
  static HRESULT CheckMain(IKSProgress* sink) {
    return KsToolsRepairDatabase(nullptr, u"Main", 0x10000000, sink, nullptr, nullptr);
  }

  std::unique_ptr<ProgressDialog> dialog_;
};

TEST_F(CheckProgressTest, TheDialogNamesEveryStepTheServersCheckReports) {
  const HWND text = CcDialog::HandleOf(dialog_->item(ProgressDialog::kDetailId));
  IKSExtendedProgress* sink = KsCreateProgressMMC(nullptr, text, nullptr, 0);
  ASSERT_EQ(S_OK, CheckMain(sink));
  QCoreApplication::sendPostedEvents();
  auto* shown = static_cast<CKSProgressMMC*>(sink);
  // The server plans the rows and, for a vault with a stream folder, its content files; it reports each.
  const LONG planned = shown->counter(1);
  ASSERT_TRUE(planned == 1 || planned == 2) << planned;
  EXPECT_EQ(planned, shown->counter(0));
  const QString last = QString::fromUtf16(CKSProgressMMC::StepName(planned == 2 ? 12 : 1));
  EXPECT_EQ(QStringLiteral("Step %1 of %1: %2").arg(planned).arg(last), ItemText(*dialog_, ProgressDialog::kDetailId));
  KsReleaseProgressMMC(sink);
}

TEST_F(CheckProgressTest, ASinkWithoutStepsStillFollowsTheCheck) {
  ComPtr<PositionCounter> sink(new PositionCounter);
  ASSERT_EQ(S_OK, CheckMain(sink.Get()));
  EXPECT_GE(sink->positions.load(), 4);  // the server's start, then the engine's three positions
}

// The reporters: what they show, what they keep silent, and the HRESULT they hand back.
#include <Ksl/ErrorReport.h>

#include <Ccl/CcRichEditCtrl.h>
#include <Ccl/CcRichMsgBox.h>
#include <Ccl/DialogMessages.h>
#include <Ccl/Text.h>
#include <Ccl/_com_error.h>
#include <Ksl/ClientKind.h>

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Modules/Modules.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Closes every box the reporters show with OK, keeping the texts they showed.
class Boxes {
 public:
  Boxes() {
    old_ = CcRichMsgBox::SetDesktop({[](UINT) {}, [] { return false; }});
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<CcRichMsgBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      texts.push_back(box->TextControl() ? box->TextControl()->toPlainText().toStdString() : std::string());
      static_cast<QAbstractButton*>(box->item(IDOK))->click();
    });
    timer_.start();
  }
  ~Boxes() { CcRichMsgBox::SetDesktop(std::move(old_)); }
  std::vector<std::string> texts;

 private:
  QTimer timer_;
  CcRichMsgBox::Desktop old_;
};

std::exception_ptr Thrown(auto exception) {
  try {
    throw exception;
  } catch (...) {
    return std::current_exception();
  }
}

TEST(ErrorReport, ComErrorsShownUnlessAbortedOrSilenced) {
  Boxes boxes;
  CvSetErrorInfo(E_FAIL, u"Vaults", u"The vault is locked");
  _com_error error(E_FAIL);
  try {
    CcThrowIfFailed(E_ACCESSDENIED);
  } catch (const _com_error& thrown) {
    error = thrown;
  }
  EXPECT_EQ(KSL::ReportComError(0, nullptr, error, 0), E_ACCESSDENIED);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("The vault is locked"), std::string::npos);
  EXPECT_EQ(KSL::ReportComError(0, nullptr, _com_error(E_ABORT), 0), E_ABORT);
  EXPECT_EQ(KSL::ReportComError(KSL::KS_REPORT_COM_SILENT, nullptr, error, 0), E_ACCESSDENIED);
  EXPECT_EQ(KSL::ReportComError(KSL::KS_REPORT_SILENT, nullptr, error, 0), E_ACCESSDENIED);
  EXPECT_EQ(boxes.texts.size(), 1u);
  // The flag that silences COM errors does not silence exceptions.
  EXPECT_EQ(KSL::ReportException(KSL::KS_REPORT_COM_SILENT, nullptr, Thrown(std::runtime_error("Disk full")), 0),
            E_UNEXPECTED);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1], "Disk full");
  EXPECT_EQ(KSL::ReportException(0, nullptr, nullptr, 0), E_FAIL);
  ASSERT_EQ(boxes.texts.size(), 3u);
  EXPECT_EQ(boxes.texts[2], "Unknown error!");
  EXPECT_EQ(KSL::ReportException(KSL::KS_REPORT_SILENT, nullptr, Thrown(std::bad_alloc()), 0), E_OUTOFMEMORY);
  EXPECT_EQ(KSL::ReportException(0, nullptr, Thrown(_com_error(E_ABORT)), 0), E_ABORT);
  EXPECT_EQ(boxes.texts.size(), 3u);
}

TEST(ErrorReport, CodesOfExceptions) {
  EXPECT_EQ(KSL::HResultFromException(Thrown(KSL::InternetException(12007))), static_cast<HRESULT>(0x800C2EE7));
  EXPECT_EQ(KSL::HResultFromException(Thrown(_com_error(E_INVALIDARG))), E_INVALIDARG);
  EXPECT_EQ(KSL::HResultFromException(Thrown(std::logic_error("not supported"))), E_NOTIMPL);
  EXPECT_EQ(KSL::HResultFromException(Thrown(42)), E_UNEXPECTED);
  EXPECT_EQ(KSL::HResultFromException(nullptr), E_FAIL);
}

// The English resource library beside the programs holds the text of an error nothing describes.
TEST(KslResourceLibrary, IsFoundAndHoldsTheUnknownErrorText) {
  HMODULE library = KSL::GetResourceModule();
  ASSERT_NE(library, nullptr);
  std::array<WCHAR, 1024> path{};
  const DWORD length = GetModuleFileNameW(library, path.data(), static_cast<DWORD>(path.size()));
  const std::string name = WideToUtf8(std::u16string(path.data(), length));
  EXPECT_EQ(name.substr(name.find_last_of('/') + 1), "KSLRes.so");
  EXPECT_EQ(std::u16string(CcLoadModuleString(library, 1, 0x0409).GetString()), u"Unknown error!");
}

}  // namespace

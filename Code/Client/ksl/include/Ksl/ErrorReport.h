// KSL error reporting: a failed COM call or an exception shown to the user in the rich message box and turned
// into the HRESULT the caller passes on. E_ABORT (the user cancelled) is never shown.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

#include <exception>
#include <stdexcept>

class QWidget;
class _com_error;

namespace KSL {

// The process's defaults of the reporters: a caption for boxes without one, the source put on error objects,
// the help context of the boxes. Empty and 0 unless an application sets them.
struct CV_EXPORT ErrorReportInfo {
  BSTR caption = nullptr;
  BSTR source = nullptr;
  ULONG helpContext = 0;
};
CV_EXPORT ErrorReportInfo& GetErrorReportInfo();

// Flags of the reporters.
constexpr DWORD KS_REPORT_SILENT = 0x40000000;      // show nothing
constexpr DWORD KS_REPORT_COM_SILENT = 0x80000000;  // ReportComError shows nothing

// An error of the internet functions: its number, as the platform's internet errors number them.
class CV_EXPORT InternetException : public std::runtime_error {
 public:
  explicit InternetException(DWORD number, const char* what = "") : std::runtime_error(what), number_(number) {}
  DWORD Number() const { return number_; }

 private:
  DWORD number_;
};

// Shows the error (unless silenced, or E_ABORT) with the error icon; captionId 0 or an empty string: the default
// caption. Returns the error's HRESULT.
CV_EXPORT HRESULT ReportComError(DWORD flags, QWidget* owner, const _com_error& error, UINT captionId);
// Shows the exception's message ("Unknown error!" for none) unless it maps to E_ABORT or KS_REPORT_SILENT is
// given. Returns the HRESULT it maps to (E_FAIL for none). Called in a handler with std::current_exception().
CV_EXPORT HRESULT ReportException(DWORD flags, QWidget* owner, std::exception_ptr exception, UINT captionId);
// A COM error's own code; an internet error's number in 0x800C0000; out of memory E_OUTOFMEMORY; a logic error
// (an operation the object does not support) E_NOTIMPL; any other E_UNEXPECTED. A null pointer E_FAIL.
CV_EXPORT HRESULT HResultFromException(std::exception_ptr exception);

}  // namespace KSL

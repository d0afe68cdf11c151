#include <Ksl/ErrorReport.h>

#include "KslResIds.h"

#include <Ccl/CcRichMsgBox.h>
#include <Ccl/Text.h>
#include <Ccl/_com_error.h>
#include <Ksl/ClientKind.h>

#include <QString>

#include <new>

namespace KSL {

namespace {

constexpr DWORD kErrorIcon = 0x10;
constexpr DWORD kOk = 0x0;
constexpr HRESULT kInternetFacility = static_cast<HRESULT>(0x800C0000);

// The caption of a report: the string's text, else the process's default caption (null: the box's own default).
CString Caption(UINT captionId) {
  if (captionId != 0) {
    CString text = CcLoadString(CcTextId(captionId));
    if (!text.IsEmpty()) return text;
  }
  const BSTR caption = GetErrorReportInfo().caption;
  return caption ? CString(caption) : CString();
}

CcTextOrId HelpTopic() {
  const ULONG context = GetErrorReportInfo().helpContext;
  return context != 0 && context <= 0xFFFF ? CcTextId(context) : nullptr;
}

}  // namespace

ErrorReportInfo& GetErrorReportInfo() {
  static ErrorReportInfo info;
  return info;
}

HRESULT ReportComError(DWORD flags, QWidget* owner, const _com_error& error, UINT captionId) {
  const HRESULT hr = error.Error();
  if ((flags & (KS_REPORT_COM_SILENT | KS_REPORT_SILENT)) || hr == E_ABORT) return hr;
  const CString caption = Caption(captionId);
  if (GetErrorReportInfo().helpContext == 0) {
    CcComErrorMessageBox(owner, caption.IsEmpty() ? nullptr : caption.GetString(), error, kOk | kErrorIcon);
  } else {
    CString details;
    const CString message = CcFormatComErrorRtf(error, &details, false);
    CcRichMessageBoxEx(0, owner, caption.IsEmpty() ? nullptr : caption.GetString(), message.GetString(),
                       details.GetString(), kOk | kErrorIcon | CcRichMsgBox::kRtf, {}, HelpTopic());
  }
  return hr;
}

namespace {

// The exception's code and its message (empty for a kind that has none of its own).
HRESULT Examine(std::exception_ptr exception, QString* message) {
  if (!exception) return E_FAIL;
  try {
    std::rethrow_exception(exception);
  } catch (const _com_error& error) {
    BSTR description = error.Description();
    if (message && description) *message = QString::fromUtf16(description, SysStringLen(description));
    SysFreeString(description);
    return error.Error();
  } catch (const InternetException& error) {
    if (message) *message = QString::fromUtf8(error.what());
    return static_cast<HRESULT>(static_cast<DWORD>(kInternetFacility) | error.Number());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::logic_error& error) {
    if (message) *message = QString::fromUtf8(error.what());
    return E_NOTIMPL;
  } catch (const std::exception& error) {
    if (message) *message = QString::fromUtf8(error.what());
    return E_UNEXPECTED;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// The text of an error nothing describes: the resource library's, else the built-in English one.
QString UnknownErrorText() {
  const CString loaded = CcLoadModuleString(GetResourceModule(), IDS_KSL_UNKNOWN_ERROR, 0);
  if (loaded.IsEmpty()) return QStringLiteral("Unknown error!");
  return QString::fromUtf16(loaded.GetString(), loaded.GetLength());
}

}  // namespace

HRESULT HResultFromException(std::exception_ptr exception) { return Examine(exception, nullptr); }

HRESULT ReportException(DWORD flags, QWidget* owner, std::exception_ptr exception, UINT captionId) {
  QString text = UnknownErrorText();
  HRESULT hr = E_FAIL;
  if (exception) {
    text.clear();
    hr = Examine(exception, &text);
    if (hr == E_ABORT) return hr;
    text = text.left(1023);
  }
  if (flags & KS_REPORT_SILENT) return hr;
  const CString caption = Caption(captionId);
  CcRichMessageBox(owner, caption.IsEmpty() ? nullptr : caption.GetString(),
                   reinterpret_cast<const char16_t*>(text.utf16()), kOk | kErrorIcon, {}, HelpTopic());
  return hr;
}

}  // namespace KSL

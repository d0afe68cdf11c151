#include "CKSError.h"

#include "KsErrorTableCore.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <EventLog/EventLog.h>
#include <Modules/Modules.h>
#include <Resources/FormatMessage.h>
#include <Resources/Resources.h>

#include <string>
#include <string_view>

namespace {

constexpr size_t kMaxMessage = 511;   // composed table messages, without the terminator
constexpr DWORD kSystemBuffer = 512;  // system messages, with the terminator
constexpr DWORD kLoggedEventId = 0xC0000100;
const OLECHAR kUnknownText[] = u"???";
const OLECHAR kInsertSeparator[] = u" ; ";

bool IsInterfaceCode(HRESULT hr) { return (static_cast<uint32_t>(hr) & 0x1FFF0000) == 0x00040000; }

bool IsConversionPrefix(OLECHAR c) {
  return std::u16string_view(u"-+ #0123456789.*lhwI").find(c) != std::u16string_view::npos;
}

std::u16string InsertText(const KsInsert& insert) {
  if (insert.IsNumber()) {
    std::string digits = std::to_string(insert.Number());
    return std::u16string(digits.begin(), digits.end());
  }
  return insert.Text() ? std::u16string(insert.Text()) : std::u16string(u"(null)");
}

// Fills the placeholders of a table message. Each conversion takes the next insert and shows it as text
// whatever its kind, so no conversion can misread an argument; "%%" is a percent sign. At most kMaxMessage
// units are kept.
std::u16string FillMessage(const OLECHAR* message, const KsInsert* inserts, size_t insertCount) {
  std::u16string out;
  size_t next = 0;
  for (const OLECHAR* p = message; *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    if (p[1] == u'%') {
      out += u'%';
      ++p;
      continue;
    }
    const OLECHAR* q = p + 1;
    while (*q && IsConversionPrefix(*q)) ++q;
    if (!*q) {
      out.append(p);
      break;
    }
    out += next < insertCount ? InsertText(inserts[next]) : std::u16string(kUnknownText);
    ++next;
    p = q;
  }
  if (out.size() > kMaxMessage) out.resize(kMaxMessage);
  return out;
}

// The system's text for hr (step 4 of Raise), the inserts offered as arguments; "???" when it has none.
// Conversions past the inserts read "???", never memory beyond the arguments.
std::u16string SystemMessage(HRESULT hr, const KsInsert* inserts, size_t insertCount) {
  const uint32_t code = static_cast<uint32_t>(hr);
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY;
  LPCVOID source = nullptr;
  DWORD id = code;
  if ((code >> 16) == 0 || (code & 0x1FFF0000) == 0x00070000) {
    id = code & 0xFFFF;
  } else if (code & FACILITY_NT_BIT) {
    flags |= FORMAT_MESSAGE_FROM_HMODULE;
    source = GetModuleHandleW(u"NTDLL.DLL");
    id = code & ~FACILITY_NT_BIT;
  }
  std::u16string texts[3];
  DWORD_PTR args[99];
  for (size_t i = 0; i < 99; ++i) args[i] = reinterpret_cast<DWORD_PTR>(kUnknownText);
  for (size_t i = 0; i < insertCount && i < 3; ++i) {
    texts[i] = InsertText(inserts[i]);
    args[i] = reinterpret_cast<DWORD_PTR>(texts[i].c_str());
  }
  WCHAR buffer[kSystemBuffer];
  DWORD length = FormatMessageW(flags, source, id, 0, buffer, kSystemBuffer, reinterpret_cast<va_list*>(args));
  if (length == 0) return kUnknownText;
  return std::u16string(buffer, length);
}

}  // namespace

CKSError::CKSError(IUnknown* owner) : owner_(owner) {}

CKSError::~CKSError() { Clear(); }

// ---- IUnknown -------------------------------------------------------------------------------------------

HRESULT CKSError::QueryInterface(REFIID riid, void** ppv) {
  if (owner_) return owner_->QueryInterface(riid, ppv);
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
    *ppv = static_cast<IErrorInfo*>(this);
  } else if (riid == IID_ICreateErrorInfo) {
    *ppv = static_cast<ICreateErrorInfo*>(this);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

ULONG CKSError::AddRef() { return owner_ ? owner_->AddRef() : 1; }

ULONG CKSError::Release() { return owner_ ? owner_->Release() : 1; }

// ---- IErrorInfo -----------------------------------------------------------------------------------------

namespace {

HRESULT CopyText(BSTR text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!text) return E_FAIL;
  *out = SysAllocString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CKSError::GetGUID(GUID* pGUID) {
  if (!pGUID) return E_POINTER;
  *pGUID = guid_;
  return S_OK;
}

HRESULT CKSError::GetSource(BSTR* pBstrSource) { return CopyText(source_, pBstrSource); }

HRESULT CKSError::GetDescription(BSTR* pBstrDescription) { return CopyText(description_, pBstrDescription); }

HRESULT CKSError::GetHelpFile(BSTR* pBstrHelpFile) { return CopyText(helpFile_, pBstrHelpFile); }

HRESULT CKSError::GetHelpContext(DWORD* pdwHelpContext) {
  if (!pdwHelpContext) return E_POINTER;
  *pdwHelpContext = helpContext_;
  return S_OK;
}

// ---- ICreateErrorInfo -----------------------------------------------------------------------------------

bool CKSError::IsSharedSource() const { return table_ && source_ && source_ == table_->source; }

bool CKSError::IsSharedHelpFile() const { return table_ && helpFile_ && helpFile_ == table_->helpFile; }

void CKSError::FreeText(BSTR* field, BSTR shared) {
  if (*field && *field != shared) SysFreeString(*field);
  *field = nullptr;
}

HRESULT CKSError::SetSharedOrCopy(BSTR* field, LPOLESTR text, BSTR shared) {
  FreeText(field, shared);
  if (!text) return S_OK;
  if (shared && text == shared) {
    *field = shared;
    return S_OK;
  }
  *field = SysAllocString(text);
  return *field ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSError::SetGUID(REFGUID rguid) {
  guid_ = rguid;
  return S_OK;
}

HRESULT CKSError::SetSource(LPOLESTR szSource) {
  return SetSharedOrCopy(&source_, szSource, table_ ? table_->source : nullptr);
}

HRESULT CKSError::SetDescription(LPOLESTR szDescription) {
  SysFreeString(description_);
  description_ = nullptr;
  if (!szDescription) return S_OK;
  description_ = SysAllocString(szDescription);
  return description_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSError::SetHelpFile(LPOLESTR szHelpFile) {
  return SetSharedOrCopy(&helpFile_, szHelpFile, table_ ? table_->helpFile : nullptr);
}

HRESULT CKSError::SetHelpContext(DWORD dwHelpContext) {
  helpContext_ = dwHelpContext;
  return S_OK;
}

// ---- Raising and taking over ----------------------------------------------------------------------------

HRESULT CKSError::Raise(HRESULT hr, int append, KsInsert insert1, KsInsert insert2, KsInsert insert3) {
  const KsInsert inserts[3] = {insert1, insert2, insert3};
  uint32_t index = 0;
  const KsErrorRow* row = KsFindMessageRow(table_, hr, &index);
  if (!row && IsInterfaceCode(hr) && table_ && table_->messageRowCount > 0) {
    row = &table_->messageRows[0];
    index = 0;
  }
  const OLECHAR* message = row && table_->messageTexts ? table_->messageTexts[index] : nullptr;
  DWORD helpContext = row ? row->helpContext : 0;
  std::u16string text;
  try {
    if (message) {
      text = FillMessage(message, inserts, 3);
    } else if (row && IsInterfaceCode(hr)) {
      text = kUnknownText;
    } else {
      text = SystemMessage(hr, inserts, 3);
    }
  } catch (...) {
    text.clear();  // out of memory while composing: no text rather than no error
  }
  if (append && description_) {
    try {
      text = text + kInsertSeparator + description_;
    } catch (...) {
      // The composed text alone: an allocation failure keeps the shorter text.
    }
  }
  HRESULT result = hr;
  if (append && table_ && KsIsKeptCode(table_, lastHr_)) result = lastHr_;
  Clear();
  guid_ = interfaceId_;
  SetSource(table_ ? table_->source : nullptr);
  SetHelpFile(table_ ? table_->helpFile : nullptr);
  helpContext_ = helpContext;
  SetDescription(text.data());
  Publish();
  lastHr_ = result;
  return result;
}

HRESULT CKSError::RaiseDescribed(HRESULT hr, const OLECHAR* description) {
  Clear();
  SetDescription(const_cast<LPOLESTR>(description));
  return Raise(hr, 1);
}

HRESULT CKSError::CopyErrorInfo(HRESULT hr, IUnknown* callee) {
  if (!callee) return hr;
  // Whatever stops the copy half way, the failure is still reported: as this object's own message for hr.
  return CvComBoundaryReporting([&] { return CopyErrorInfoOf(hr, callee); }, [&](HRESULT) { return Raise(hr, 0); });
}

HRESULT CKSError::CopyErrorInfoOf(HRESULT hr, IUnknown* callee) {
  ComPtr<ISupportErrorInfo> support;
  HRESULT query = callee->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support));
  if (FAILED(query)) return query;
  HRESULT supports = support->InterfaceSupportsErrorInfo(IID_IUnknown);
  if (FAILED(supports)) return supports;
  ComPtr<IErrorInfo> taken;
  if (GetErrorInfo(0, &taken) != S_OK || !taken) return Raise(hr, 0);
  Clear();
  guid_ = interfaceId_;
  BStr text;
  if (SUCCEEDED(taken->GetSource(&text))) SetSource(text.Get());
  if (SUCCEEDED(taken->GetDescription(&text))) SetDescription(text.Get());
  if (SUCCEEDED(taken->GetHelpFile(&text))) SetHelpFile(text.Get());
  DWORD context = 0;
  if (SUCCEEDED(taken->GetHelpContext(&context))) helpContext_ = context;
  Publish();
  lastHr_ = hr;
  return hr;
}

HRESULT CKSError::TakeOver(HRESULT hr, IUnknown* callee, KsLogging logging) {
  CopyErrorInfo(hr, callee);
  if (logging == KsLogging::IfListed) LogIfListed(hr);
  return hr;
}

HRESULT CKSError::LogIfListed(HRESULT hr) {
  if (!table_ || !KsIsLoggedCode(table_, hr)) return E_NOTIMPL;
  HANDLE log = RegisterEventSourceW(nullptr, table_->source);
  if (!log) return E_NOTIMPL;
  // A missing description is logged as an empty insert rather than handing the log a null string.
  LPCWSTR strings[1] = {description_ ? description_ : u""};
  ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, kLoggedEventId, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
  return E_NOTIMPL;
}

HRESULT CKSError::PropagateErrorNoLogFor(HRESULT expected, HRESULT hr, IUnknown* callee) {
  CopyErrorInfo(hr, callee);
  if (table_ && hr != expected) LogIfListed(hr);
  return hr;
}

HRESULT CKSError::PropagateErrorExpected(HRESULT expected, HRESULT hr, IUnknown* callee) {
  if (hr == expected) {
    ClearErrorInfo();
    return hr;
  }
  CopyErrorInfo(hr, callee);
  if (table_) LogIfListed(hr);
  return hr;
}

HRESULT CKSError::PropagateError(HRESULT expected, HRESULT hr, IUnknown* callee) {
  HRESULT result = PropagateErrorExpected(expected, hr, callee);
  return hr == expected ? S_OK : result;
}

void CKSError::AssignFrom(CKSError& other) {
  if (&other == this) return;
  GUID guid{};
  other.GetGUID(&guid);
  SetGUID(guid);
  BStr text;
  if (SUCCEEDED(other.GetSource(&text))) SetSource(text.Get()); else SetSource(nullptr);
  if (SUCCEEDED(other.GetDescription(&text))) SetDescription(text.Get()); else SetDescription(nullptr);
  if (SUCCEEDED(other.GetHelpFile(&text))) SetHelpFile(text.Get()); else SetHelpFile(nullptr);
  DWORD context = 0;
  other.GetHelpContext(&context);
  SetHelpContext(context);
  lastHr_ = other.lastHr_;
}

HRESULT CKSError::SetFromExcepInfo(const EXCEPINFO& excepInfo) {
  Clear();
  guid_ = interfaceId_;
  SetSource(excepInfo.bstrSource);
  SetDescription(excepInfo.bstrDescription);
  SetHelpFile(excepInfo.bstrHelpFile);
  helpContext_ = excepInfo.dwHelpContext;
  lastHr_ = excepInfo.scode;
  return Publish();
}

void CKSError::AppendDescription(const OLECHAR* text) {
  if (!text || !*text) return;
  std::u16string joined;
  try {
    joined = description_ ? std::u16string(description_) + kInsertSeparator + text : std::u16string(text);
  } catch (...) {
    return;
  }
  BSTR next = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
  if (!next) return;
  SysFreeString(description_);
  description_ = next;
}

HRESULT CKSError::Publish() {
  ComPtr<ICreateErrorInfo> create;
  HRESULT hr = CreateErrorInfo(&create);
  if (FAILED(hr)) return hr;
  const HRESULT steps[] = {create->SetGUID(guid_), create->SetSource(source_), create->SetDescription(description_),
                           create->SetHelpFile(helpFile_), create->SetHelpContext(helpContext_)};
  for (HRESULT step : steps) {
    if (FAILED(step)) return step;
  }
  ComPtr<IErrorInfo> info;
  hr = create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  if (FAILED(hr)) return hr;
  return SetErrorInfo(0, info.Get());
}

void CKSError::Clear() {
  guid_ = GUID{};
  helpContext_ = 0;
  FreeText(&source_, table_ ? table_->source : nullptr);
  FreeText(&helpFile_, table_ ? table_->helpFile : nullptr);
  SysFreeString(description_);
  description_ = nullptr;
  lastHr_ = S_OK;
}

void CKSError::ClearErrorInfo() {
  Clear();
  if (table_) SetErrorInfo(0, nullptr);
}

HRESULT CKSError::LoadStringBstr(UINT id, BSTR* out) {
  if (!out) return Raise(E_POINTER);
  *out = nullptr;
  WCHAR buffer[512];
  int length = 0;
  if (table_ && table_->resourceModule) length = LoadStringW(table_->resourceModule, id, buffer, 512);
  if (length <= 0) length = LoadStringW(KsGetOwnModule(), id, buffer, 512);
  if (length <= 0) return Raise(E_UNEXPECTED);
  *out = SysAllocStringLen(buffer, static_cast<UINT>(length));
  return *out ? S_OK : Raise(E_OUTOFMEMORY);
}

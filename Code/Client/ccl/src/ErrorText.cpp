#include <Ccl/ErrorText.h>

#include <Ccl/CcBstr.h>
#include <Ccl/_com_error.h>

#include <Base/LocalMemory.h>
#include <Base/Locale.h>
#include <Base/WideFormat.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>
#include <Modules/Modules.h>
#include <Resources/FormatMessage.h>

#include <string>

namespace {

struct ClassName {
  const char16_t* classId;
  const char16_t* name;
};

// Tried in this order; the first that occurs is replaced and the others are not tried. Both are matched in
// their braced form, the form in which class IDs appear in error texts.
constexpr ClassName kClassNames[] = {
    {u"{E5B66C18-C7F2-4D05-8E15-59C2A43FACD0}", u"ICVelidornDB"},
    {u"{A4B8097D-4442-11D3-AD1E-008048EEF2AA}", u"KSWFImport"},
};

// Where a code's text is kept: a module's message table (null: the system's) and the id in it.
struct MessageSource {
  const char16_t* module;
  DWORD id;
  const char16_t* unknownFormat;  // "%d (0x%lX)" filled with the id (module sources) or the code
};

MessageSource SourceOf(DWORD code) {
  DWORD facility = code & 0x1FFF0000, low = code & 0xFFFF;
  if (facility == 0x000C0000) return {u"WININET.DLL", low + 12000, u"Unknown WinInet error %d (0x%lX)"};
  if (facility == 0x00190000) return {u"WINHTTP.DLL", low + 12000, u"Unknown WinHttp error %d (0x%lX)"};
  if (facility == 0x00040000 && low >= 0x0E00 && low <= 0x0EFF) return {u"OLEDB32R.DLL", code, u"Unknown error %d (0x%lX)"};
  return {nullptr, code, u"Unknown error %d (0x%lX)"};
}

// The message in the thread locale's language, else in the default choice; empty when there is none.
std::u16string LookUp(HMODULE module, DWORD id) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  for (DWORD language : {static_cast<DWORD>(LANGIDFROMLCID(GetThreadLocale())), DWORD{0}}) {
    LPWSTR text = nullptr;
    DWORD length = FormatMessageW(flags, module, id, language, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length > 0 && text) {
      std::u16string result(text, length);
      LocalFree(text);
      return result;
    }
  }
  return std::u16string();
}

std::u16string MessageOf(const MessageSource& source) {
  if (!source.module) return LookUp(nullptr, source.id);
  HMODULE module = LoadLibraryW(source.module);
  if (!module) return std::u16string();
  std::u16string text = LookUp(module, source.id);
  FreeLibrary(module);
  return text;
}

// The part of CcFormatComError that reads the error object; may throw.
void ComposeComError(const _com_error& error, DWORD flags, CString& text) {
  BStr description;
  description.Attach(error.Description());
  if (!description.Empty()) {
    text = CString(description.View());
    CcSubstituteClassNames(text);
  } else {
    text = CcFormatErrorMessage(static_cast<DWORD>(error.Error()), flags);
  }
  if (!text.IsEmpty() || !(flags & CC_ERROR_UNKNOWN_TEXT)) {
    text.Replace(u'%', u'$');
  } else {
    text.Format(u"Unknown error 0x%lX", error.Error());
    flags &= ~CC_ERROR_WITH_CODE;
  }
  if (!(flags & (CC_ERROR_WITH_CODE | CC_ERROR_WITH_SOURCE))) return;
  text += u" (";
  if (flags & CC_ERROR_WITH_CODE) text.AppendFormat(u"Error code 0x%lX", error.Error());
  BStr source;
  if (flags & CC_ERROR_WITH_SOURCE) source.Attach(error.Source());
  if (!source.Empty()) {
    if (flags & CC_ERROR_WITH_CODE) text += u", ";
    text += u"Source: ";
    text += CString(source.View());
  }
  text += u")";
}

// A copy of an error object, so that the thread can be given it back.
ComPtr<IErrorInfo> CopyOf(IErrorInfo* original) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(&create))) return nullptr;
  GUID guid = GUID_NULL;
  BStr source, description, helpFile;
  DWORD helpContext = 0;
  original->GetGUID(&guid);
  original->GetSource(&source);
  original->GetDescription(&description);
  original->GetHelpFile(&helpFile);
  original->GetHelpContext(&helpContext);
  create->SetGUID(guid);
  create->SetSource(source);
  create->SetDescription(description);
  create->SetHelpFile(helpFile);
  create->SetHelpContext(helpContext);
  ComPtr<IErrorInfo> copy;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&copy));
  return copy;
}

}  // namespace

CString CcFormatErrorMessage(DWORD code, DWORD flags) {
  if (code == 0xFFFFFFFF) code = GetLastError();
  if (code == 0) return CString();
  MessageSource source = SourceOf(code);
  CString text(MessageOf(source));
  if (!text.IsEmpty()) {
    text.TrimRight(u"\n\r.");
    CcSubstituteClassNames(text);
  } else if (flags & CC_ERROR_UNKNOWN_TEXT) {
    text.Format(source.unknownFormat, source.id, source.id);
  }
  return text;
}

BSTR CcFormatComError(const _com_error& error, DWORD flags) {
  CString text;
  try {
    ComposeComError(error, flags, text);
  } catch (...) {
    text += u" EXCEPTION on _com_error access!";
  }
  BSTR result = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  CcThrowIfNull(result);
  return result;
}

CString CcGetComErrorText(bool withSource) {
  ComPtr<IErrorInfo> original;
  if (GetErrorInfo(0, &original) != S_OK || !original) return CString();
  ComPtr<IErrorInfo> copy = CopyOf(original.Get());
  BStr text;
  text.Attach(CcFormatComError(_com_error(S_OK, original.Get()), withSource ? CC_ERROR_WITH_SOURCE : 0));
  SetErrorInfo(0, copy ? copy.Get() : original.Get());
  return CString(text.View());
}

bool CcSubstituteClassNames(CString& text) {
  if (text.Find(u'{') < 0) return false;
  for (const ClassName& row : kClassNames) {
    if (text.Replace(row.classId, row.name) > 0) return true;
  }
  return false;
}

bool CcSubstituteClassNames(BSTR* text) {
  if (!text || CcBstr::FindChar(*text, u'{') < 0) return false;
  for (const ClassName& row : kClassNames) {
    if (CcBstr::Replace(text, row.classId, row.name) > 0) return true;
  }
  return false;
}

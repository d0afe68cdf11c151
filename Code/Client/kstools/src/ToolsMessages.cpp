// Error-object capture and the composition of a tools message with the failed call's text.
#include "ToolsMessageTable.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdAutomation.h>
#include <Modules/Modules.h>
#include <Resources/FormatMessage.h>

#include <cstring>
#include <string>

namespace {

constexpr DWORD kFacilityWin32 = 7;
constexpr DWORD kFacilityInterface = 4;
constexpr DWORD kFacilityInternet = 12;
constexpr DWORD kStatusBit = 0x10000000;

// The system's text for id from module (null: the system table), or null.
LPWSTR LookUp(HMODULE module, DWORD id) {
  LPWSTR text = nullptr;
  const DWORD source = module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  const DWORD length = FormatMessageW(source | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      module, id, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // A message table's text ends with its line break; shown inside another text it must not carry it along.
  for (DWORD end = length; text && end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n'); --end) {
    text[end - 1] = 0;
  }
  return text;
}

// The text of id in the message library `name`, loaded as data for the lookup only.
LPWSTR LookUpInLibrary(LPCWSTR name, DWORD id) {
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  SetErrorMode(oldMode);
  if (!library) return nullptr;
  LPWSTR text = LookUp(library, id);
  FreeLibrary(library);
  return text;
}

// A LocalAlloc copy of a + "\n" + b (a may be null); null when memory fails.
LPWSTR JoinLines(LPCWSTR a, LPCWSTR b) {
  std::u16string joined = a ? a : u"";
  joined += u"\n";
  joined += b;
  auto* copy = static_cast<LPWSTR>(LocalAlloc(LPTR, (joined.size() + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, joined.c_str(), joined.size() * sizeof(WCHAR));
  return copy;
}

}  // namespace

void KsToolsCheckError(IUnknown* object, REFIID iid, HRESULT result, IErrorInfo** errorInfo) {
  if (SUCCEEDED(result) || !errorInfo || !object) return;
  ComPtr<ISupportErrorInfo> support;
  if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) return;
  if (support->InterfaceSupportsErrorInfo(iid) != S_OK) return;
  if (*errorInfo) (*errorInfo)->Release();
  *errorInfo = nullptr;
  GetErrorInfo(0, errorInfo);
}

LPWSTR KsToolsFormatSystemMessage(HRESULT result) {
  const DWORD code = static_cast<DWORD>(result);
  const DWORD facility = (code >> 16) & 0x1FFF;
  LPWSTR text = nullptr;
  if (facility == kFacilityWin32) {
    const DWORD id = code & 0xFFFF;
    text = (id >= 2100 && id <= 2999) ? LookUpInLibrary(u"netmsg.dll", id) : LookUp(nullptr, id);
  } else if (code & kStatusBit) {
    text = LookUp(GetModuleHandleW(u"ntdll.dll"), code & ~kStatusBit);
  } else if (facility == kFacilityInternet) {
    text = LookUpInLibrary(u"wininet.dll", (code & 0xFFFF) + 12000);
  } else {
    text = LookUp(nullptr, code);
  }
  // The vault server's public codes have their texts in this library's own table.
  if (!text && facility == kFacilityInterface) text = LookUp(KsToolsModule(), code);
  if (!text && facility == kFacilityInterface) {
    const DWORD_PTR inserts[8] = {code};
    text = KsToolsFormatOwnMessage(KSTOOLS_E_INTERFACEERROR, nullptr, inserts);
  }
  return text;
}

LPWSTR KsToolsFormatMessage(DWORD code, HRESULT result, IErrorInfo* error, DWORD* style, LPCWSTR computer,
                            LPCWSTR string3, LPCWSTR string4, LPCWSTR string5, LPCWSTR string6, LPCWSTR string7,
                            LONG number8, LPCWSTR suffix) {
  BStr localName;
  if (!computer || !*computer) {
    localName.Attach(KsLocalComputerDisplayName());
    computer = localName.Get() ? localName.Get() : u"";
  }
  BStr description;
  LPWSTR systemText = nullptr;
  LPCWSTR errorText = u"";
  if (error && SUCCEEDED(error->GetDescription(&description)) && description.Get()) {
    errorText = description.Get();
  } else if ((systemText = KsToolsFormatSystemMessage(result)) != nullptr) {
    errorText = systemText;
  }
  // A system message's text (also one a server put into its error object) ends its line itself; the text's own
  // lines end where it places them.
  std::u16string reason = errorText;
  while (!reason.empty() && (reason.back() == u'\r' || reason.back() == u'\n' || reason.back() == u' ')) {
    reason.pop_back();
  }
  errorText = reason.c_str();
  const DWORD_PTR inserts[8] = {reinterpret_cast<DWORD_PTR>(errorText), reinterpret_cast<DWORD_PTR>(computer),
                                reinterpret_cast<DWORD_PTR>(string3),   reinterpret_cast<DWORD_PTR>(string4),
                                reinterpret_cast<DWORD_PTR>(string5),   reinterpret_cast<DWORD_PTR>(string6),
                                reinterpret_cast<DWORD_PTR>(string7),
                                static_cast<DWORD_PTR>(static_cast<LONG_PTR>(number8))};
  LPWSTR text = KsToolsFormatOwnMessage(code, style, inserts);
  if (suffix) {
    LPWSTR joined = JoinLines(text, suffix);
    if (text) LocalFree(text);
    text = joined;
  }
  if (systemText) LocalFree(systemText);
  return text;
}

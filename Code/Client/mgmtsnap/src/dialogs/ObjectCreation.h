// Creating the objects that the pages need, here or inside the vault server, with a failure reported the way the
// caller chooses: shown in a message box (no flag), returned silently (kReportSilent) or raised as _com_error with
// an error object that describes it (kReportRaise, which wins over kReportSilent).
#pragma once

#include <Base/CString.h>
#include <Base/Guid.h>
#include <Base/Types.h>

struct IUnknown;

class ObjectCreation {
 public:
  static constexpr DWORD kReportSilent = 0x40000000;
  static constexpr DWORD kReportRaise = 0x10000000;

  // CoCreateInstance of clsid (in process, handler or local server) for iid into *object (the caller owns it).
  // className names the class in the message; empty: its ProgID, else the class ID.
  static HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** object, const CString& className, DWORD flags);
  // The class made inside the vault server's process through the repository's command-set creator.
  // E_NOINTERFACE when repository has no creator.
  static HRESULT CreateInServer(IUnknown* repository, REFCLSID clsid, IUnknown** object, const CString& className,
                                DWORD flags);

  // "Cannot create instance of <name>." with the error's description on a line of its own.
  static CString PlainMessage(const CString& name, const CString& description);
  // The same in the rich markup of the message box, the name in bold.
  static CString RichMessage(const CString& name, const CString& description);
};

// The forms the pages call.
HRESULT KsCreateInstanceReporting(REFCLSID clsid, REFIID iid, void** object, const char16_t* className, DWORD flags);
HRESULT KsCreateInstanceInServer(IUnknown* repository, REFCLSID clsid, IUnknown** object, const char16_t* className,
                                 DWORD flags);

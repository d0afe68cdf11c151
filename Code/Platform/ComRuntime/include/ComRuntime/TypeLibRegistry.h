// Type libraries: loading them by path or by registration, and registering them.
//
// A type library is the table the interface compiler generates for an IDL library block (<Com/TypeInfo.h>); a
// module exports it as `CvTypeLib_<Name>`. A path names a library in one of two ways:
//   - a module (any path not ending in ".tlb"): loaded with LoadLibraryW; it names its library by exporting
//       extern "C" const char* CvModuleTypeLibName();   // "<Name>", see CV_MODULE_TYPELIB below
//     and the table is then found as the export CvTypeLib_<Name>;
//   - a descriptor file "*.tlb" (UTF-8 text written at build time): the line "module=<path>" (absolute, or
//     relative to the descriptor's folder) and the line "library=<Name>"; other lines are ignored.
// A module that supplied a type library stays loaded for the rest of the process, since the table is its data.
//
// Registration (HKCR):
//   TypeLib\{libid}\<major>.<minor> (hex)      default = the library's help string, else its name
//   TypeLib\{libid}\<major>.<minor>\FLAGS      default = "0"
//   TypeLib\{libid}\<major>.<minor>\HELPDIR    default = the help folder (else the library's folder)
//   TypeLib\{libid}\<major>.<minor>\<lcid>\win64  default = the path (lcid in hex, "0" for neutral)
//   Interface\{iid}  for every dual or oleautomation interface: default = name, ProxyStubClsid32 =
//     {00020424-0000-0000-C000-000000000046}, TypeLib = {libid} with value "Version" = "<major>.<minor>".
#pragma once

#include <Base/Export.h>
#include <Com/AutomationTypes.h>

CV_BEGIN_EXPORTS

struct ITypeLib;

extern "C" {

// LoadTypeLibEx(szFile, REGKIND_NONE): nothing is written to the registry.
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
// The library named by szFile (see above); REGKIND_REGISTER also registers it with szFile as its path.
// TYPE_E_CANTLOADLIBRARY when the file, its module or its table cannot be found; E_INVALIDARG for null
// arguments. The caller owns *pptlib (null on failure).
HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
// Loads the registered library libid with major version wVerMajor and the highest minor >= wVerMinor, for lcid
// (then the neutral "0", then any). TYPE_E_LIBNOTREGISTERED when no such registration exists; the load's
// failure when the registered path cannot be loaded.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
// The registered path (as LoadRegTypeLib chooses it) in a new BSTR the caller frees. TYPE_E_LIBNOTREGISTERED.
HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName);
// Writes the keys listed above. szHelpDir may be null. E_INVALIDARG for a null library or path;
// TYPE_E_REGISTRYACCESS when a key cannot be written.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Removes what RegisterTypeLib wrote for that version and lcid: the lcid key, the version key once it has no
// other lcid, the TypeLib\{libid} key once it has no other version, and the Interface keys that name libid.
// TYPE_E_LIBNOTREGISTERED when that version and lcid are not registered.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
}

// Names the type library of the module it is compiled into (once per module): CV_MODULE_TYPELIB(SampleLib).
#define CV_MODULE_TYPELIB(Name) \
  extern "C" __attribute__((visibility("default"))) const char* CvModuleTypeLibName() { return #Name; }

CV_END_EXPORTS

// The registrar: runs the class library's registration scripts against the registry.
//
//   HKCR
//   {
//       Corvana.Sample.1 = s 'Sample class'
//       {
//           CLSID = s '%CLSID%'
//       }
//       NoRemove CLSID
//       {
//           ForceRemove %CLSID% = s 'Sample class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// Roots: HKCR, HKLM, HKCU (or their HKEY_... names); a root is never removed. A key line is
// [NoRemove | ForceRemove | Delete] name [= value] [{ body }]; a body holds keys and `val name = value` lines.
// Values: s 'text' (REG_SZ), d 'number' (REG_DWORD, decimal or 0x hex), b 'hex bytes' (REG_BINARY). Names and
// texts may be quoted ('' is a quote inside quotes). %NAME% is replaced by the caller's replacement of NAME
// (%% is a percent sign) in names and texts.
//
// Registering creates the keys and sets the values; ForceRemove first deletes the key with everything below
// it; Delete deletes the key and creates nothing. Unregistering removes what the script made: keys (with the
// named values the script sets), children first, except NoRemove keys (kept, their children still processed)
// and keys that still have subkeys; ForceRemove keys go with everything below them; Delete lines do nothing.
//
// Results: S_OK; DISP_E_EXCEPTION for a malformed script or an unknown replacement (nothing is written then);
// HRESULT_FROM_WIN32 of the registry's error when a key or value cannot be written (what was written before
// stays). Not thread-safe: one registrar per thread.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>

#include <string>
#include <utility>
#include <vector>

CV_BEGIN_EXPORTS

class CvRegistrar {
 public:
  // Adds (or replaces) the text of %key%. E_INVALIDARG for null or empty arguments.
  HRESULT AddReplacement(const char16_t* key, const char16_t* item);
  HRESULT ClearReplacements();
  HRESULT StringRegister(const char16_t* script);
  HRESULT StringUnregister(const char16_t* script);

 private:
  HRESULT Run(const char16_t* script, bool doRegister);
  std::vector<std::pair<std::u16string, std::u16string>> replacements_;  // key upper-cased
};

CV_END_EXPORTS

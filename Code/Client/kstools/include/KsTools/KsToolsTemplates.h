// Environment templates (a vault's configuration in a ".vet" file: exported from one vault, applied to another)
// and the full-text filter run on one file for testing. Both are done by classes installed beside the vault server
// (the template command set and the full-text filter), not by this library: it only creates them where the work
// must run and makes their calls. Where they are not installed, their creation's REGDB_E_CLASSNOTREG is returned.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IErrorInfo;
struct IKSProgress;

CV_BEGIN_EXPORTS

// Exports the environment of dataStore's vault into the destination folder; *path gets what the export answers
// (the caller frees it; null first and on failure). On this computer the template class runs in this process and
// receives value; for another computer it is made inside that computer's vault server through the repository's
// command-set creator, so that it runs where the vault is, and receives 0. progress is not used.
HRESULT KsToolsExportEnvTemplate(LONG value, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR destination,
                                 IKSProgress* progress, BSTR* path, IErrorInfo** error);
// Applies the template file to the vault (opened for dataStore and section; closed keeping the changes whatever
// the outcome, once it was opened). A file that cannot be loaded leaves the vault as it was. progress is not used.
HRESULT KsToolsImportEnvTemplate(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR file,
                                 IKSProgress* progress, IErrorInfo** error);
// The three flags the template file carries. The outs are checked and preset in order (first 1, second 0, third
// 0): a null one gives E_POINTER, the ones before it keep their preset. The second is read only when the first is
// set.
HRESULT KsToolsEnvTemplateGetParams(LPCWSTR file, VARIANT_BOOL* first, VARIANT_BOOL* second, VARIANT_BOOL* third,
                                    IErrorInfo** error);
// Runs the full-text filter on the file at path with the two further arguments (unused is not used).
HRESULT KsToolsExecuteFTFilter(LONG unused, LPCWSTR path, LONG second, LONG third, IErrorInfo** error);

CV_END_EXPORTS

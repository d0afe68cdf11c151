// The registry layout of the data stores (HKLM\<root>\Installed DataStores\<name> and its subkeys, "Known
// DataStores" of other computers) and the operations that write it. Every failure is raised on `error` with the
// layer's messages (KSOM_E_CANNOT_WRITE_KEY / KSOM_E_CANNOT_READ_KEY naming the key path).
#pragma once

#include "CKSError.h"

#include <Com/BStr.h>

#include <string>

// "<root>\Installed DataStores" and "<root>\Installed DataStores\<name>" (paths relative to HKLM).
std::u16string KsInstalledDataStoresPath();
std::u16string KsDataStoreKeyPath(const std::u16string& name);

// How the data stores' settings name a file in a folder: the folder as given, "\" and the file's name (a folder
// ending in a separator gets no second one). Readers of these settings take "\" and "/" alike as separators, so
// settings written with either work.
std::u16string KsStoredFilePath(const std::u16string& folder, const std::u16string& fileName);

// The engine generation for new data stores: DWORD "DefaultEngine" of <root>\Quarrystore; 5 when missing or
// not a DWORD.
DWORD KsGetDefaultEngine();
// The library file name of the embedded engine for a generation: 0/1 "Quorvel.dll", 5 "qs5.dll", else "qs3.dll".
const OLECHAR* KsEmbeddedEngineLibrary(DWORD generation);

// The Oracle back end's library for a generation: 0/1 "QuorvelORA.dll", 5 "qs5ora.dll", else "qs3ora.dll".
const OLECHAR* KsOracleEngineLibrary(DWORD generation);

// Creates the data store's key with "DefaultSection", DataServer, RegisterBehaviors, Services and
// StreamService\RootPath. E_INVALIDARG for an empty name or root path; KSOM_E_DATASTOREEXISTS for a taken name
// (nothing changed). What was written before a failure stays.
HRESULT KsRegisterNewDataStore(CKSError& error, const std::u16string& name, const std::u16string& rootPath);
// RegisterBehaviors of the data store: "KSEDMRegister" = "", "Frontcue.Register" = "KSEDMRegister", then the
// values of <root>\OML\DefaultRegisterBehaviors over them.
HRESULT KsInitRegisterBehaviors(CKSError& error, const std::u16string& name);
// CompoundItemService of an embedded-engine data store ("DllName", "Databasename", "TraceName", sizes).
HRESULT KsWriteEmbeddedEngineValues(CKSError& error, const std::u16string& name, const std::u16string& library,
                                    const std::u16string& dataPath, const std::u16string& tracePath);
// CompoundItemService of an Oracle data store ("DllName", "Datastorename", "DataPath", "TraceName",
// "InstanceName", "IsLocal", "Schemaname" when one is given).
HRESULT KsWriteOracleEngineValues(CKSError& error, const std::u16string& name, const std::u16string& library,
                                  const std::u16string& dataPath, const std::u16string& tracePath,
                                  const std::u16string& instance, bool isLocal, const std::u16string& schema);
// Removes the data store's "RootPath" when another installed data store shares that stream folder, so that
// deleting this one's data leaves the shared folder.
HRESULT KsUnshareStreamRoot(CKSError& error, const std::u16string& name);
// Deletes the key with every subkey; E_FAIL when it cannot be deleted (a missing key is no failure).
HRESULT KsDeleteRegistryTree(const std::u16string& path);

// Reads/writes an SZ value of "Installed DataStores" (a missing key or value reads as ""; a write does not
// create the key).
HRESULT KsReadInstalledValue(const OLECHAR* value, BSTR* out);
HRESULT KsWriteInstalledValue(CKSError& error, const OLECHAR* value, BSTR text);
// Writes an 8-byte DATE as REG_BINARY (silently nothing when the key cannot be opened).
void KsWriteDateValue(const std::u16string& keyPath, const OLECHAR* value, DATE date);
// Known DataStores\<computer>\<name> "DataStoreID" = "X" + 12 hex digits.
HRESULT KsRememberKnownDataStore(CKSError& error, const std::u16string& computer, const std::u16string& name,
                                 const BYTE (&id)[6]);

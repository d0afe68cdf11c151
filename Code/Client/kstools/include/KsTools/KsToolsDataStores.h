// Operations on a data store as a whole: backup, restore, import, deletion and the list of its sections. Each runs
// on the vault server of the computer named (as in KsToolsConnection.h); the library only sequences the server's
// calls and hands the caller's progress object and error-object pointer through. Progress may be null; the error
// object out pointer may be null and receives the error object of the call that failed.
#pragma once

#include <Base/Export.h>
#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IErrorInfo;
struct IKSProgress;

CV_BEGIN_EXPORTS

// The engine's consistent backup of dataStore into its backup location (the description file and the engine's
// own backup of the database, taken while clients may write). E_INVALIDARG without a data store name.
HRESULT KsToolsPrepareForBackup(LPCWSTR computer, LPCWSTR dataStore, IKSProgress* progress, IErrorInfo** error);
// The same backup into location (a folder on the server's computer; the data store's name substituted as in
// KsToolsSetBackupLocation), which becomes the data store's backup location: the server sets it and takes the
// backup as one step, so that no other backup of the data store sets another folder in between, and puts the
// earlier location back when the backup fails. One backup of a data store runs at a time: while another runs the
// server refuses at once (KSOM_E_SERVERBUSY, its text saying a backup is running). E_INVALIDARG without a data
// store name or a location.
HRESULT KsToolsPrepareForBackupAt(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR location, IKSProgress* progress,
                                  IErrorInfo** error);
// A backup of dataStore; both kinds are the engine's consistent backup of KsToolsPrepareForBackup (this server has
// no other kind of backup).
HRESULT KsToolsCreateBackup(LPCWSTR computer, LPCWSTR dataStore, LONG flag, IKSProgress* progress,
                            IErrorInfo** error);
// Restores the backup in the server's folder location as the data store the backup names. A data store of that name
// that the server has open and working is never overwritten: HRESULT_FROM_WIN32(ERROR_BUSY) (checked where the
// backup can be read from this computer). A failed restore leaves the earlier data store as it was.
HRESULT KsToolsRestoreBackupAt(LPCWSTR computer, LPCWSTR location, IKSProgress* progress, IErrorInfo** error);
// Fills the (empty) data store target on computer with the contents of sourceDataStore on sourceComputer; a
// non-zero flag copies the current state only.
HRESULT KsToolsImportDatastore(LPCWSTR computer, LPCWSTR target, LPCWSTR sourceComputer, LPCWSTR sourceDataStore,
                               LONG flag, IKSProgress* progress, IErrorInfo** error);
// Removes the data store's database and its registration.
HRESULT KsToolsDeleteDatastore(LPCWSTR computer, LPCWSTR dataStore, IErrorInfo** error);
// Removes one section (vault) of a data store; the server's answer as it is.
HRESULT KsToolsDeleteSection(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, IErrorInfo** error);
// The sections of dataStore: VT_ARRAY | VT_VARIANT of one dimension, each element a VARIANT holding an array of two
// VARIANTs (name, display name), both VT_BSTR. A list of another shape gives E_UNEXPECTED.
HRESULT KsToolsGetInstalledSections(LPCWSTR computer, LPCWSTR dataStore, VARIANT* sections, IErrorInfo** error);
// The first section's name and display name (null when not wanted; the name again when it has none). 0 when a name
// was found, 1 when there is none, a failure of the listing as it is.
HRESULT KsToolsGetFirstSection(LPCWSTR computer, LPCWSTR dataStore, BSTR* name, BSTR* displayName);

// Vault maintenance through the vault's repository on the server computer: a recovery log of the section written
// to file (a server path inside the data store's folder for recovery logs, or a name relative to it; incremental
// and renditions non-zero for those kinds), and the history older than date
// removed from the vault or from one work package (null or all-zero ID: the vault's main work package; a non-zero
// flag removes older baselines too). E_INVALIDARG without a file before any connection; the repository's absence as
// its activation failure.
HRESULT KsToolsCreateRecoveryLog(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR file,
                                 LONG incremental, LONG renditions, IErrorInfo** error);
// The same log, with progress (may be null) told by the server the vault's documents as its total and how many its
// walk has met; a server whose repository cannot tell progress writes the log without it. On success *written (may
// be null) is the file the server wrote (a new BSTR, null when the server does not say), and *error the log's
// summary as the description of a new error object: the documents written and, with their counts, what the log left
// out and why.
HRESULT KsToolsCreateRecoveryLogWithProgress(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR file,
                                             LONG incremental, LONG renditions, IKSProgress* progress, BSTR* written,
                                             IErrorInfo** error);
// The data store's folder for recovery work on computer ("RecoveryLogFolder" of its key of the installed data
// stores, read from that computer's registry) into *folder (the caller frees it; null when the data store has
// none). The registry's failure as HRESULT.
HRESULT KsToolsGetRecoveryLogFolder(LPCWSTR computer, LPCWSTR dataStore, BSTR* folder);
HRESULT KsToolsRemoveHistory(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, const GUID* workPackage,
                             DATE date, LONG flag, IErrorInfo** error);

// Checks or repairs dataStore on its vault server; only an administrator of that server may. options (0 stands for
// 0x4000FFFF): bits 0-15 choose the checks and repairs, 0x10000000 checks only, 0x20000000 keeps the database as
// it is after the checks (no rebuild), 0x40000000 lets the engine choose its memory for the repair (the data
// store's "RepairImportAutoMemory" is set so for the run and put back afterwards). result (may be null) receives
// the vault's counters before and after the run. A run the progress object cancelled gives E_ABORT. A repair that
// succeeds hands out (in *error, when given) an error object of S_OK whose description says what it mended, kind by
// kind with the number mended, and what it left unmended, or that nothing needed mending; it returns S_FALSE when
// it left something unmended. A failure hands out the failure's. A check's findings are its failure's description (KSCI_E_INVALID_RECORD).
HRESULT KsToolsRepairDatabase(LPCWSTR computer, LPCWSTR dataStore, LONG options, IKSProgress* progress,
                              IErrorInfo** error, VARIANT* result);

// Ends the memberships of the documents still in static collections that were deleted while large, on dataStore's
// vault server, perBatch documents at a time (0 or less: all at once) with pause milliseconds after each batch;
// each batch is committed. *total (may be null): the documents handled. The progress object's total is set from
// the first batch; a progress answer that asks to stop ends the run with S_FALSE, keeping the batches done. Only
// an administrator of the server may. E_INVALIDARG without a data store.
HRESULT KsToolsCleanDeletedStaticCollections(LPCWSTR computer, LPCWSTR dataStore, LONG perBatch, LONG pause,
                                             IKSProgress* progress, LONG* total, IErrorInfo** error);

// Counts the documents of section's vault (null: the default one) that a folder holds and that are locked (by
// user in any domain, the name matched as written; null: by anyone) into *count, and unless countOnly clears
// their locks in one transaction; only an administrator of the server may. A progress object that asks to stop
// ends the run with S_FALSE and nothing unlocked. E_INVALIDARG without an out or a data store.
HRESULT KsToolsUnlockAllDocuments(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR user,
                                  BOOL countOnly, IKSProgress* progress, LONG* count, IErrorInfo** error);

// Maintenance of one vault through its repository (the vault's administration right is needed). Compressing
// rewrites the database of section's vault (null: the default one) and gives the percentage of its size it
// reclaimed; E_INVALIDARG without an out or a data store. Recovering moves the content stream files that no item
// names any more into destination, which must lie inside the data store's folder for recovery logs on the server
// (E_ACCESSDENIED otherwise); *count the files moved; S_FALSE when none was or the progress object stopped the run.
// Upgrading brings the vault's schema to this server's version; refused while the vault is open elsewhere.
HRESULT KsToolsCompressDatabase(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, IKSProgress* progress,
                                LONG* percentage, IErrorInfo** error);
HRESULT KsToolsRecoverContentStreams(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR destination,
                                     IKSProgress* progress, LONG* count, IErrorInfo** error);
HRESULT KsToolsUpgradeVault(LPCWSTR computer, LPCWSTR dataStore, IKSProgress* progress, IErrorInfo** error);

CV_END_EXPORTS

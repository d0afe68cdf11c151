// Archiving of a vault folder: the administrator's choices packed into one 32-bit parameter word (so a scheduled task
// can carry them on its command line as eight hexadecimal digits) and the archiving run by the in-process archiving
// class.
//
// The word: bits 0-15 the revision selector as a signed 16-bit number (0x8000: none, only the current revision);
// bits 16-19 the archive database format (0 comma-separated text, 1 spreadsheet, 2 the archiver's third format);
// bit 21 option D; 22 A (skip revisions older than the folder's last archiving); 23 B (remove archived revisions
// completely); 24 C (remove only their content); 25 the selector 0x80000000 (the current and all older revisions);
// 26 E (stream locations instead of content); 27 F (project and folder properties and hierarchy); 28 G (references).
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IErrorInfo;
struct IKSProgress;

CV_BEGIN_EXPORTS

// The revision selector is VT_NULL (the current revision only) or VT_I4: 0 all outdated revisions, -N keep the N
// newest, D > 0 keep those younger than D days, 0x80000000 the current and all older ones. A VT_I4 beyond what 16
// bits hold is packed as the nearest one that fits (-32767 or 32767), so it keeps its kind; the format is packed in
// its four bits only.
DWORD KsToolsEncodeArchiveParameters(LONG format, VARIANT selector, BOOLEAN a, BOOLEAN b, BOOLEAN c, BOOLEAN d,
                                     BOOLEAN e, BOOLEAN f, BOOLEAN g);
// The inverse; *selector is overwritten without being cleared. With no selector (VT_NULL) A, B and C read false; with
// a negative selector (a count of revisions kept) A reads false. Null outs are skipped.
void KsToolsDecodeArchiveParameters(DWORD word, LONG* format, VARIANT* selector, BOOLEAN* a, BOOLEAN* b, BOOLEAN* c,
                                    BOOLEAN* d, BOOLEAN* e, BOOLEAN* f, BOOLEAN* g);

// What the archiving class receives of a word: its format value (0x1000 for format 1, 0x2000 for format 2, else 0)
// and its option flags (A 0x4, B 0x18, C 0x10, D 0x20, E 0x40, F 0x80, G 0x100).
LONG KsToolsArchiveFormatValue(DWORD word);
LONG KsToolsArchiveOptionFlags(DWORD word);

// Archives vaultFolder of dataStore on computer into destination by the word's choices. value is handed to the
// archiving class unchanged (the console program passes 0). The archiving class checks the names and the path; the
// failure to create it (REGDB_E_CLASSNOTREG where it is not installed) is returned as it is.
HRESULT KsToolsArchiveVaultFolder(LONG value, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vaultFolder,
                                  LPCWSTR destination, DWORD word, IKSProgress* progress, IErrorInfo** error);

CV_END_EXPORTS

// The properties of a folder's record of its last archiving, in the order the archiving writes them and readers
// take them: destination, format name, moment, chosen revisions (the vault names them without their storage prefix).
inline constexpr const char16_t* kKsArchiveRecordProperties[] = {
    u"KSArchivePropertySet._ARC_LOCATION", u"KSArchivePropertySet._ARC_FORMAT", u"KSArchivePropertySet._ARC_LAST",
    u"KSArchivePropertySet._ARC_VERSIONS"};

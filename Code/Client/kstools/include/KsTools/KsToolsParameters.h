// Data-store and service parameters. Administration front ends edit a data store's settings as a flat list, the
// service parameter array: a VARIANT of VT_ARRAY | VT_VARIANT holding a two-dimensional SAFEARRAY whose dimension 1
// (3 elements, lower bound 0) is the column (0 the name, VT_BSTR; 1 the type, VT_I4; 2 the value) and whose
// dimension 2 is the row (lower bound 0 when this library creates it; readers honour any). Types 1 and 2 are
// strings (VT_BSTR; this library writes 1), 4 a 32-bit integer (VT_I4, booleans as 0 and 1); a row of another type
// carries an empty value. Names compare without regard to case and the first row of a name wins.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IErrorInfo;

CV_BEGIN_EXPORTS

constexpr LONG KSTOOLS_PARAMETER_STRING = 1;
constexpr LONG KSTOOLS_PARAMETER_STRING2 = 2;
constexpr LONG KSTOOLS_PARAMETER_INTEGER = 4;

// Transfer mask bits: full-text values, audit values, notification values; other bits are ignored.
constexpr LONG KSTOOLS_TRANSFER_FULLTEXT = 1;
constexpr LONG KSTOOLS_TRANSFER_AUDIT = 2;
constexpr LONG KSTOOLS_TRANSFER_NOTIFICATIONS = 4;
constexpr LONG KSTOOLS_TRANSFER_ALL = 255;

// Engine bits of the engine type names.
constexpr LONG KSTOOLS_ENGINE_QUARRYSTORE = 1;
constexpr LONG KSTOOLS_ENGINE_MSSQL = 2;
constexpr LONG KSTOOLS_ENGINE_ORACLE = 4;
constexpr LONG KSTOOLS_ENGINE_QUARRYSTORE3 = 8;
constexpr LONG KSTOOLS_ENGINE_MSSQL3 = 16;
constexpr LONG KSTOOLS_ENGINE_ORACLE3 = 32;
constexpr LONG KSTOOLS_ENGINE_QUARRYSTORE5 = 64;
constexpr LONG KSTOOLS_ENGINE_MSSQL5 = 128;
constexpr LONG KSTOOLS_ENGINE_ORACLE5 = 256;

// Row `index` (counted from the row dimension's lower bound): *name the BSTR inside the array (not a copy), *type,
// and *value the BSTR inside the array for types 1 and 2, else a pointer to the 32-bit value inside the array. Any
// out pointer may be null. Returns 0, or 1 when array is no VT_ARRAY | VT_VARIANT of two dimensions, the index lies
// outside the rows, or the type cell cannot be addressed (a malformed array reads as an empty list).
LONG KsToolsGetServiceParameter(VARIANT* array, LONG index, BSTR* name, LONG* type, void** value);

// The first row named name (without regard to case): its type, value (as KsToolsGetServiceParameter gives them)
// and index. Returns 0, or 1 when there is none. Out pointers may be null.
LONG KsToolsGetNamedServiceParameter(VARIANT* array, LPCWSTR name, LONG* type, void** value, LONG* index);

// Rewrites the row named name in place, or appends a row: an empty VARIANT receives a new array of one row, an
// existing array grows by one row (when it cannot grow nothing is written). value points to a string for types 1
// and 2 (null stores the empty string) and to a 32-bit integer for type 4 (null stores 0). The array keeps copies.
void KsToolsSetServiceParameter(VARIANT* array, LPCWSTR name, LONG type, const void* value);

// The engine bit of an engine type name (without regard to case): null or "Quarrystore" 1, "MS-SQL" 2, "Oracle" 4,
// "Quarrystore 3" 8, "MS-SQL 3" 16, "Oracle 3" 32, "Quarrystore 5" 64, "MS-SQL 5" 128, "Oracle 5" 256, else 0.
LONG KsToolsDecodeEngineType(LPCWSTR name);

// templ with its first "%s" replaced by the data store's name (later ones stay); an unchanged copy when it holds
// none; null for a null template. The caller frees the BSTR.
BSTR KsSubstituteDataStoreName(LPCWSTR dataStore, LPCWSTR templ);

// Reads every setting of dataStore on computer into the main array (all but RootPath) and RootPath into the root
// array (either may be null; empty VARIANTs receive new arrays). mask selects the full-text, audit and notification
// values. E_INVALIDARG without a data store name; connection failures as KsToolsConnectToServer gives them; the
// server's failures with their error object in *error (may be null).
HRESULT KsToolsGetDatastoreInfo(LPCWSTR computer, LPCWSTR dataStore, VARIANT* main, VARIANT* root, LONG mask,
                                IErrorInfo** error);
// Writes the settings the main array holds (strings with "%s" take the data store's name) to dataStore on computer.
// A value the server refuses makes the result a failure, though the other values are still written.
HRESULT KsToolsSetDatastoreInfo(LPCWSTR computer, LPCWSTR dataStore, VARIANT* main, VARIANT* root, LONG mask,
                                IErrorInfo** error);
// The backup location alone: read into *location (the caller frees it), or written (with "%s" substituted).
HRESULT KsToolsGetBackupLocation(LPCWSTR computer, LPCWSTR dataStore, BSTR* location, IErrorInfo** error);
HRESULT KsToolsSetBackupLocation(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR location, IErrorInfo** error);

CV_END_EXPORTS

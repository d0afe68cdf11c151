// Result codes and message texts of the tools library. A tools message code is laid out like an NT status code
// (bits 31-30 severity: 0 success, 2 warning, 3 error; facility 0x198; the low 16 bits its number) and names what
// was attempted; the caller chooses it (a success code when the operation succeeded, an error code when it failed),
// it is never the operation's HRESULT. Each code has a text template in the library's string table (ids 2000 to
// 2056) with the inserts %1 the error text, %2 the computer, %3 to %7 names the caller gives, %8 a number.
#pragma once

#include <Base/Export.h>
#include <Base/Guid.h>
#include <Base/Types.h>

struct IErrorInfo;
struct IUnknown;

CV_BEGIN_EXPORTS

constexpr DWORD KSTOOLS_S_VAULTCREATED = 0x01980001;  // text 2000
constexpr DWORD KSTOOLS_S_BACKUPCREATED = 0x01980002;  // text 2001
constexpr DWORD KSTOOLS_S_PREPAREDFORBACKUP = 0x01980003;  // text 2002
constexpr DWORD KSTOOLS_S_BACKUPRESTORED = 0x01980004;  // text 2003
constexpr DWORD KSTOOLS_S_RECOVERYLOGCREATED = 0x01980005;  // text 2004
constexpr DWORD KSTOOLS_S_VAULTIMPORTED = 0x01980006;  // text 2005
constexpr DWORD KSTOOLS_S_HISTORYREMOVED = 0x01980007;  // text 2006
constexpr DWORD KSTOOLS_W_CANNOTCONNECT = 0x81980008;  // text 2007
constexpr DWORD KSTOOLS_W_CANNOTLISTVAULTS = 0x81980009;  // text 2008
constexpr DWORD KSTOOLS_E_CANNOTCREATEVAULT = 0xC198000A;  // text 2009
constexpr DWORD KSTOOLS_E_CANNOTDELETEVAULT = 0xC198000B;  // text 2010
constexpr DWORD KSTOOLS_E_CANNOTCREATEBACKUP = 0xC198000C;  // text 2011
constexpr DWORD KSTOOLS_E_CANNOTPREPAREFORBACKUP = 0xC198000D;  // text 2012
constexpr DWORD KSTOOLS_E_CANNOTRESTOREBACKUP = 0xC198000E;  // text 2013
constexpr DWORD KSTOOLS_E_INTERFACEERROR = 0xC198000F;  // text 2014
constexpr DWORD KSTOOLS_E_CANNOTCREATERECOVERYLOG = 0xC1980010;  // text 2015
constexpr DWORD KSTOOLS_E_CANNOTSETDEFAULTVAULT = 0xC1980011;  // text 2016
constexpr DWORD KSTOOLS_E_CANNOTIMPORTVAULT = 0xC1980012;  // text 2017
constexpr DWORD KSTOOLS_E_CANNOTREMOVEHISTORY = 0xC1980013;  // text 2018
constexpr DWORD KSTOOLS_E_CANNOTDELETELOCATION = 0xC1980014;  // text 2019
constexpr DWORD KSTOOLS_E_CANNOTADDLOCATION = 0xC1980015;  // text 2020
constexpr DWORD KSTOOLS_E_CANNOTMODIFYLOCATION = 0xC1980016;  // text 2021
constexpr DWORD KSTOOLS_E_CANNOTSCHEDULETASK = 0xC1980017;  // text 2022
constexpr DWORD KSTOOLS_E_CANNOTSTARTSERVICE = 0xC1980018;  // text 2023
constexpr DWORD KSTOOLS_E_CANNOTSTOPSERVICE = 0xC1980019;  // text 2024
constexpr DWORD KSTOOLS_E_CANNOTACCESSREGISTRY = 0xC198001A;  // text 2025
constexpr DWORD KSTOOLS_E_CANNOTSHAREPATH = 0xC198001B;  // text 2026
constexpr DWORD KSTOOLS_E_CANNOTDELETESHARE = 0xC198001C;  // text 2027
constexpr DWORD KSTOOLS_E_CANNOTSETDEFAULTSHARE = 0xC198001D;  // text 2028
constexpr DWORD KSTOOLS_E_CANNOTUPGRADEVAULT = 0xC198001E;  // text 2029
constexpr DWORD KSTOOLS_S_VAULTOPTIMIZED = 0x01980020;  // text 2031
constexpr DWORD KSTOOLS_E_CANNOTOPTIMIZEVAULT = 0xC1980021;  // text 2032
constexpr DWORD KSTOOLS_S_STREAMSRECOVERED = 0x01980022;  // text 2033
constexpr DWORD KSTOOLS_E_CANNOTRECOVERSTREAMS = 0xC1980023;  // text 2034
constexpr DWORD KSTOOLS_S_VAULTREPAIRED = 0x01980024;  // text 2035
constexpr DWORD KSTOOLS_E_CANNOTREPAIRVAULT = 0xC1980025;  // text 2036
constexpr DWORD KSTOOLS_S_FOLDERARCHIVED = 0x01980026;  // text 2037
constexpr DWORD KSTOOLS_E_CANNOTARCHIVEFOLDER = 0xC1980027;  // text 2038
constexpr DWORD KSTOOLS_S_DOCUMENTSUNLOCKED = 0x01980028;  // text 2039
constexpr DWORD KSTOOLS_E_CANNOTUNLOCKDOCUMENTS = 0xC1980029;  // text 2040
constexpr DWORD KSTOOLS_S_FULLTEXTINDEXED = 0x0198002A;  // text 2041
constexpr DWORD KSTOOLS_S_FULLTEXTCLEANED = 0x0198002B;  // text 2042
constexpr DWORD KSTOOLS_E_CANNOTINDEXFULLTEXT = 0xC198002C;  // text 2043
constexpr DWORD KSTOOLS_E_CANNOTCONNECTUSERDB = 0xC198002D;  // text 2044
constexpr DWORD KSTOOLS_E_CANNOTREADGROUPS = 0xC198002E;  // text 2045
constexpr DWORD KSTOOLS_E_CANNOTREADUSERS = 0xC198002F;  // text 2046
constexpr DWORD KSTOOLS_E_CANNOTDELETEUSER = 0xC1980030;  // text 2047
constexpr DWORD KSTOOLS_E_CANNOTDELETEGROUP = 0xC1980031;  // text 2048
constexpr DWORD KSTOOLS_S_STREAMSRECOVEREDTOFOLDER = 0x01980032;  // text 2049
constexpr DWORD KSTOOLS_E_CANNOTRECOVERSTREAMSTOFOLDER = 0xC1980033;  // text 2050
constexpr DWORD KSTOOLS_S_VAULTCHECKED = 0x01980034;  // text 2051
constexpr DWORD KSTOOLS_E_VAULTINCONSISTENT = 0xC1980035;  // text 2052
constexpr DWORD KSTOOLS_S_USERDOCUMENTSUNLOCKED = 0x01980036;  // text 2053
constexpr DWORD KSTOOLS_E_CANNOTUNLOCKUSERDOCUMENTS = 0xC1980037;  // text 2054
constexpr DWORD KSTOOLS_S_STATICCOLLECTIONSCLEANED = 0x01980038;  // text 2055
constexpr DWORD KSTOOLS_E_CANNOTCLEANSTATICCOLLECTIONS = 0xC1980039;  // text 2056
// The string id of a tools message code; 0 when code is 0 or not a tools message code.
UINT KsToolsMessageStringId(DWORD code);

// The message-box icons that KsToolsFormatMessage merges into a caller's style word.
constexpr DWORD KSTOOLS_ICON_ERROR = 0x10;
constexpr DWORD KSTOOLS_ICON_WARNING = 0x30;
constexpr DWORD KSTOOLS_ICON_INFORMATION = 0x40;
constexpr DWORD KSTOOLS_ICON_MASK = 0x70;

// After a call of object through the interface iid returned result: when result is a failure, errorInfo is given
// and the object says (ISupportErrorInfo) that this interface sets error objects, *errorInfo receives the thread's
// error object (the caller's reference; null when none was set), replacing what it held. Otherwise nothing changes.
void KsToolsCheckError(IUnknown* object, REFIID iid, HRESULT result, IErrorInfo** errorInfo);

// The text of tools message `code` for an operation that ended with `result`: the template with %1 the error
// object's description (when error is given and has one), else the system's text for result, else empty; %2 the
// computer (this computer's display name when null or empty); %3 to %7 the strings (null where the text does not
// use them); %8 number. A code that is not a tools code is looked up as a message id in the library and the
// system tables; code 0 gives the error text alone. When style is given and holds no icon, the icon of the code's
// severity is merged into it. With a suffix the text ends with a line break and the suffix. The text is LocalAlloc
// memory that the caller frees with LocalFree; null when no text was found (and no suffix is given).
LPWSTR KsToolsFormatMessage(DWORD code, HRESULT result, IErrorInfo* error, DWORD* style, LPCWSTR computer,
                            LPCWSTR string3, LPCWSTR string4, LPCWSTR string5, LPCWSTR string6, LPCWSTR string7,
                            LONG number8, LPCWSTR suffix);

// The system's text for an HRESULT (Win32 codes, network texts for 2100 to 2999, status codes, internet codes),
// or, for an interface-specific code without a text, "Interface-specific error 0x<code>". LocalAlloc memory
// that the caller frees with LocalFree; null when there is none.
LPWSTR KsToolsFormatSystemMessage(HRESULT result);

CV_END_EXPORTS

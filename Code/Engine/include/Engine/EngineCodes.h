// The engine's result codes (KSCI_*): what its calls answer besides the system's own codes (E_*, STG_E_*), and
// the codes of the engine family that the object layer recognises in its message, kept-code and logged-code
// tables although this engine never answers them (they are marked "not answered here").
#pragma once

#include <Base/Errors.h>

// Items, attributes, links.
constexpr HRESULT E_KSCI_NOTUNIQUE = CV_HR(0x8004020A);           // several items answer where one is asked for
constexpr HRESULT E_KSCI_LOCKED = CV_HR(0x8004020D);              // the item is locked already / not locked
constexpr HRESULT KSCI_E_MOMENTINFUTURE = CV_HR(0x80040213);      // a transaction at a moment still to come
constexpr HRESULT E_KSCI_DIFFERENTSESSIONS = CV_HR(0x80040217);   // not answered here
constexpr HRESULT KSCI_E_NOOBJECT = CV_HR(0x80040301);            // the item does not exist
constexpr HRESULT KSCI_E_NOATTRIBUTE = CV_HR(0x80040303);         // the attribute has no value
constexpr HRESULT KSCI_E_TOOMANYSESSIONS = CV_HR(0x8004030C);     // not answered here
constexpr HRESULT KSCI_E_TOOMANYQUORVELS = CV_HR(0x8004030D);     // not answered here
constexpr HRESULT KSCI_E_TOOMANYPROPERTIES = CV_HR(0x8004030F);   // not answered here
constexpr HRESULT KSCI_E_TRANSACTIONTOOLONG = CV_HR(0x80040310);  // not answered here
constexpr HRESULT KSCI_E_OBJECT_LOCKED = CV_HR(0x80040312);       // not answered here
constexpr HRESULT KSCI_E_TOOMANYOBJECTS_LOCKED = CV_HR(0x80040313);  // not answered here
constexpr HRESULT KSCI_E_LINKNOTFOUND = CV_HR(0x80040318);
constexpr HRESULT KSCI_E_LINKALREADYEXISTS = CV_HR(0x80040319);
constexpr HRESULT KSCI_E_VALUENOTUNIQUE = CV_HR(0x8004031B);
constexpr HRESULT KSCI_E_KEYNOTFOUND = CV_HR(0x80040321);
constexpr HRESULT KSCI_E_INVALID_ID = CV_HR(0x80040323);
constexpr HRESULT KSCI_E_ABORTED = CV_HR(0x80040325);             // a long operation was stopped

// The database, its files and its settings.
constexpr HRESULT KSCI_E_INCOMPATIBLEDATABASE = CV_HR(0x8004036C);  // not a database of this engine's format
constexpr HRESULT KSCI_E_SNAPSHOT_NOTFOUND = CV_HR(0x80040376);     // not answered here
constexpr HRESULT KSCI_E_INCORRECT_SNAPSHOT_ID = CV_HR(0x80040377);  // not answered here
constexpr HRESULT KSCI_E_INCORRECT_SNAPSHOT_VERSION = CV_HR(0x80040378);  // not answered here
constexpr HRESULT KSCI_E_INCORRECT_LOG_ID = CV_HR(0x80040379);      // not answered here
constexpr HRESULT KSCI_E_INCORRECT_LOG_VERSION = CV_HR(0x8004037A);  // not answered here
constexpr HRESULT KSCI_E_LOG_CORRUPT = CV_HR(0x8004037B);           // not answered here
constexpr HRESULT KSCI_E_DISK_FULL = CV_HR(0x80040384);
constexpr HRESULT KSCI_E_DB_LOCKED = CV_HR(0x80040385);             // the database is in use
constexpr HRESULT KSCI_E_SNB_LOCKED = CV_HR(0x80040386);            // not answered here
constexpr HRESULT KSCI_E_CANNOT_READ_REGISTRY = CV_HR(0x80040387);  // the data store's settings are missing or bad
constexpr HRESULT KSCI_E_CANNOT_WRITE_LOGFILE = CV_HR(0x80040388);  // not answered here
constexpr HRESULT KSCI_E_CANNOT_READ_LOGFILE = CV_HR(0x80040389);   // not answered here

// Path expressions: where the text fails to parse.
constexpr HRESULT KSCI_E_PATH_INVALID_ROUTE = CV_HR(0x800403CA);    // a bad token or operator
constexpr HRESULT KSCI_E_PATH_UNEXPECTED_END = CV_HR(0x800403CD);   // the text ends inside a path
constexpr HRESULT KSCI_E_PATH_DOT_EXPECTED = CV_HR(0x800403D0);     // a step not followed by '.'

// Transactions.
constexpr HRESULT KSCI_E_OWNCONTEXTWRITE = CV_HR(0x8004042C);
constexpr HRESULT KSCI_E_MULTIPLEEFFECTIVEVALUES = CV_HR(0x8004042D);  // not answered here
constexpr HRESULT KSCI_E_NEWER_VALUE_EXIST = CV_HR(0x8004042E);     // a write conflict: the later commit fails

// Streams, resources, failures.
constexpr HRESULT KSCI_E_STREAMSTOREFULL = CV_HR(0x80040608);
constexpr HRESULT KSCI_E_SQL_ERROR = CV_HR(0x80040622);             // not answered here
constexpr HRESULT KSCI_E_BUSY = CV_HR(0x80040684);                  // the database stayed locked by another writer
constexpr HRESULT KSCI_E_EXCEPTION = CV_HR(0x80040685);             // not answered here
constexpr HRESULT KSCI_E_OUT_OF_MEMORY = CV_HR(0x80040688);
constexpr HRESULT KSCI_E_COMMIT_FAILED = CV_HR(0x800406DD);         // not answered here
constexpr HRESULT KSCI_E_DATABASE_TOO_LARGE = CV_HR(0x800406E0);    // not answered here
constexpr HRESULT KSCI_E_INVALID_RECORD = CV_HR(0x800406E1);        // the database file is damaged
constexpr HRESULT KSCI_E_LINK_EVALUATION_ERROR = CV_HR(0x800406E2);  // not answered here
constexpr HRESULT KSCI_E_FILE_ERROR = CV_HR(0x800406E3);
constexpr HRESULT KSCI_E_ENGINE_NOT_AVAILABLE = CV_HR(0x800406E4);  // not answered here
constexpr HRESULT KSCI_E_NOT_COMPLETE = CV_HR(0x800406E5);          // not answered here
constexpr HRESULT KSCI_E_PROPERTYLISTERROR = CV_HR(0x800406E6);     // not answered here
constexpr HRESULT KSCI_E_UNEXPECTED = CV_HR(0x800406E7);            // any other failure of the database

// The tables of one server data store: one PostgreSQL schema per data store, holding the same row model as the
// embedded database (items, attribute and link row versions, counters, catalogue, options, declared properties,
// the store's moments and ID sequence, and the file steps of commits). Values keep their type in vt and the value
// in the one column of that kind (ival, dval, sval, bval), since the server's columns are typed.
#pragma once

#include "PgConnection.h"

#include <string>

#include <vector>

// The value index's form of a text column's value: ASCII letters in lower case, and the two letters outside ASCII
// whose upper case is an ASCII letter (dotless i, long s) as those letters. Texts that compare equal without case
// (each character by its upper case) have equal forms wherever they hold only such letters and other characters
// unchanged, so a lookup on the form finds a superset of them (attrs_stext indexes its beginning).
constexpr char kPgFoldedText[] = "lower(translate(sval, 'ıſ', 'is') COLLATE \"C\")";
// What attrs_stext indexes of the folded form: its first kPgIndexedChars characters (at most 4 bytes each), which
// keeps every index row far below the server's limit (a third of a page) whatever the text's length. A lookup
// narrows on this beginning through the index and compares the whole folded form on the rows it finds.
constexpr size_t kPgIndexedChars = 200;
constexpr char kPgIndexedText[] = "left(lower(translate(sval, 'ıſ', 'is') COLLATE \"C\"), 200)";

// The value index's key of a number: every stored type that compares by its number (integers, currency, booleans,
// error codes: ival; floating numbers and dates: dval) as a floating number, and every other value (texts, byte
// arrays, none) as NaN. attrs_number indexes it after the name, so that an equality with a number is one lookup of
// a few keys (the operand as each type converts it, and NaN for the values that compare by their own conversion)
// whatever the types of the name's values, where attrs_value and attrs_dval take a lookup per stored type. An
// integer beyond 2^53 has the floating number nearest to it, as the operand converted the same way has: a key can
// stand for several integers (the lookup finds a superset), never miss one.
// A store's upgrade finds attrs_number by its name alone: changing this text needs a new name for the index, or
// stores made before keep an index of the old expression that the lookups cannot use.
constexpr char kPgNumberKey[] = "coalesce(dval, ival::double precision, 'NaN'::double precision)";

// The layout of a server store's schema, recorded in its meta row 'format' (in number). It rises with every change
// of the layout (its tables or indexes), together with the upgrade that brings a store of the previous format to it
// (run when the store opens, before PgMarkStoreFormat), so that an engine that knows only older formats refuses the
// store instead of working on a layout it does not know. Format 1: the stores made before the record, which have
// none; 3: the indexes of current versions (attrs_current, links_current) are unique.
constexpr int kPgStoreFormat = 3;
constexpr int kPgFormatBeforeRecord = 1;

// Creates the schema and its tables (schema: quoted by PgQuoteName). An existing schema -> KSCI_E_SQL_ERROR.
HRESULT PgCreateStoreSchema(PgConnection& connection, const std::string& schema);
// The same inside the caller's open server transaction (which its failure leaves aborted).
HRESULT PgCreateStoreTables(PgConnection& connection, const std::string& schema);

// The tables of a store with their columns in the order of their definition ("a, b, c"), and whether a store
// cannot be without it (PgStoreSchemaExists looks for those).
struct PgStoreTable {
  const char* name;
  const char* columns;
  bool essential;
};
const std::vector<PgStoreTable>& PgStoreTables();
// Takes the store's lock for the rest of the connection's open transaction (schema: quoted): every client of the
// store (other processes, other vault servers) takes it first in each commit, so this waits for the commits under
// way and keeps new ones off until the transaction ends, however it ends. Maintenance that replaces, drops or
// renames the schema takes it, so that no commit of another client runs half before and half after.
HRESULT PgLockStore(PgConnection& connection, const std::string& schema);
// Drops the schema with everything in it; a missing schema is no error.
HRESULT PgDropStoreSchema(PgConnection& connection, const std::string& schema);
// Brings the indexes of a schema an older engine made to the current form (its text index attrs_sval on the whole
// folded text, which refused long texts, becomes attrs_stext on its beginning); nothing to do: S_OK, no change.
// schemaName as named, schema quoted.
HRESULT PgUpgradeStoreIndexes(PgConnection& connection, const std::u16string& schemaName, const std::string& schema);
// Makes the indexes of current versions of a store an older engine made (not unique) in their unique form, under
// the store's lock; a store holding two current versions of one link (which Check reports) keeps them until
// mended. schema quoted.
HRESULT PgUpgradeCurrentIndexes(PgConnection& connection, const std::string& schema);
// Brings the name keys that an older engine held whole, longer than the key columns now hold any (attrs.namekey,
// catalogue.namekey, counters.name), to their shortened form (PgRows::KeyParam), once per store: a meta row records
// that it was done (new stores have it from the start). schema quoted.
HRESULT PgUpgradeStoreKeys(PgConnection& connection, const std::string& schema);
// The store's format in *format (kPgFormatBeforeRecord when it has no record); a format later than kPgStoreFormat
// -> KSCI_E_INCOMPATIBLEDATABASE, named as made by a newer version of the engine. schema quoted.
HRESULT PgCheckStoreFormat(PgConnection& connection, const std::string& schema, int* format);
// Records kPgStoreFormat as the store's format, once its upgrades are done (a later record stays). schema quoted.
HRESULT PgMarkStoreFormat(PgConnection& connection, const std::string& schema);
// Whether the schema holds this engine's tables.
HRESULT PgStoreSchemaExists(PgConnection& connection, const std::u16string& schemaName, bool* exists);
// Whether a schema of that name exists at all (the engine's or not).
HRESULT PgSchemaPresent(PgConnection& connection, const std::u16string& schemaName, bool* present);

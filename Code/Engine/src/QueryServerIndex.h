// QueryServerIndex: the value index of a server store, read in sets. QueryIndex answers its lookups through it when
// the store keeps its rows on a database server (PgRows): there a statement costs a round trip, so each lookup is
// one statement whatever the number of items, and candidates are verified in sets of items, never one statement
// per item.
//
// The server's value index (PgStoreSchema): attrs_value over (namekey, vt, ival), attrs_dval over (namekey, vt,
// dval), attrs_number over (namekey, number key), attrs_stext over (namekey, folded text). A text criterion reads
// the texts whose folded form matches the operand's (a superset of the texts equal without case, see
// kPgFoldedText); an equality with a number or date reads the rows whose number key is the operand converted to a
// type that compares by its number, and the texts and byte arrays (kPgNumberKey); another number or date criterion
// reads, per stored number type, the rows that compare with the operand converted to that type as it asks. Every
// row is handed back with its value, and the caller decides with the full comparison, so a lookup finds exactly
// what reading every item would.
//
// Threads: like the transaction (one caller at a time); reads on the store's reading connection.
#pragma once

#include "QueryIndex.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PgRows;
class QueryCriterion;

class QueryServerIndex {
 public:
  // One lookup: the name key, the criterion, and which rows: every row of any moment and level (each item once, no
  // value: candidates), or the current context-free rows (with their values) of the items that meet every link
  // condition.
  struct Lookup {
    std::u16string key;
    const QueryCriterion* criterion = nullptr;
    bool current = false;
    const std::vector<QueryIndex::LinkCondition>* conditions = nullptr;  // current lookups only
    bool numericText = false;                        // a text operand converts to a number, date, boolean or currency
    std::optional<std::vector<uint8_t>> textBytes;   // a text operand as bytes (none: read every byte array)
  };
  // Whether the server filters a criterion no index serves: contains, ends with and the wildcard matches with a
  // text. Such a lookup reads every row of the name (of the moments and levels it asks), and hands back the texts
  // whose folded form matches a LIKE pattern made of the operand (a superset of the texts that meet it) and every
  // value of another type (it compares by its text form).
  static bool Filters(ULONG code, const VARIANT& operand);
  // S_FALSE (nothing visited) when the criterion is none the index serves and none the server filters.
  static HRESULT Rows(Store& store, const Lookup& lookup, const QueryIndex::RowFn& fn);
  // Every item that exists at moment m, each once, with its current context-free row of the name when that row is
  // one Rows reads for the (current) lookup: fn gets the row's value, or null for an item without such a row. One
  // statement. S_FALSE (nothing visited) as for Rows.
  static HRESULT EveryItemRows(Store& store, const Lookup& lookup, Moment m, const QueryIndex::RowFn& fn);

  // The current context-free rows of several names at once, joined on the item, each meeting its current lookup's
  // condition (link conditions are not taken): fn gets each item that has such a row of every name, with the rows'
  // values in the lookups' order. S_FALSE (nothing visited) when a criterion is none the index serves.
  static HRESULT JoinedRows(Store& store, const std::vector<Lookup>& lookups, const QueryIndex::JoinedFn& fn);

  // The values of the name (key) that the transaction sees through path at its read moment, for items without
  // changes of their own in the transaction; existing: only items that exist then. fn gets each item that has a
  // value, once. dense: the items are many (every item, a large listed query) and, sorted, read by ranges of IDs
  // (each range's statement keeps the given items only), which costs less than looking each item up; the caller
  // gives sets that span few IDs beyond their own, sorted sets (a set taken in another order may span them all).
  //
  // negation, when given and the server narrows it (NarrowsNegation) and path is empty: the server leaves out the
  // texts that certainly meet it, so that fn sees only the items that may fail it. An item left out reads as one
  // without a value, which meets such a criterion too.
  using ValueFn = std::function<void(const GUID& item, const StoreValue& value)>;
  static HRESULT VisibleValues(StoreTransaction& txn, const std::u16string& key, const StorePath& path,
                               const std::vector<GUID>& items, bool existing, const ValueFn& fn, bool dense = false,
                               const QueryCriterion* negation = nullptr);
  // Whether the server narrows the values read for a negated text criterion that an item without a value meets:
  // does not contain, does not begin with, and differs (absence counting as a value) with a text that is not
  // empty. Its positive form's LIKE pattern over the folded texts (as Filters and the prefix lookup make it) matches
  // every text that may fail it; the others certainly meet it.
  static bool NarrowsNegation(ULONG code, const VARIANT& operand);
  // The positive form of such a negation (contains, begins with, equal): a value meets exactly one of the two.
  static ULONG PositiveCode(ULONG negation);
};

// QueryIndex: indexed lookups ("the child whose name equals a value", "the items whose number is greater than").
// It reads the database's value index attrs(namekey, vt, val COLLATE NOCASE) (part of the schema) and answers
// candidate items for one criterion, without reading every item. On a server store QueryServerIndex answers
// the same lookups from the server's value index (there texts equal under case folding beyond ASCII are found
// too, and every row comes with its value).
//
// Candidates are a superset of the answer at the transaction's read moment: rows of any moment and level that
// may satisfy the criterion, and every item with a pending change of the name. For an equality with a text: the
// texts equal to it (ASCII letters folded); rows holding a number, date, boolean or currency, when the text
// converts to one of them (a comparison converts); byte arrays equal to the text's bytes.
// The caller verifies each candidate with the full comparison. (Texts equal only under non-ASCII case folding
// are not found.)
//
// Threads: reads on a reading connection of the Store; otherwise like the transaction (one caller at a time).
#pragma once

#include "Store.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

struct VARIANT;
class QueryCriterion;

class QueryIndex {
 public:
  // Candidates for one criterion the value index can serve, S_FALSE (out empty) for any other: equality (1)
  // and begins-with (13) with a non-empty text; equality and the order codes 2-5 with a number or a date; on a
  // server store also the text criteria the server filters (QueryServerIndex::Filters).
  // For a number or date operand: rows holding a number or date within the range (widened by one for an
  // operand with a fraction, as a stored integer compares with the operand rounded to it), and every row of the
  // name holding a text, currency, boolean, error code or bytes (their comparisons convert the operand). For
  // begins-with: the texts in the prefix's range (ASCII letters folded), and every value of another type (it
  // compares by its text form).
  static HRESULT Candidates(StoreTransaction& txn, const std::u16string& name, ULONG code, const VARIANT& operand,
                            std::vector<GUID>* out);

  // The items whose committed rows of the name (of any moment and level) hold a text equal to one of texts with
  // ASCII letters folded, or a value that a comparison converting the first text may find equal (as Candidates
  // for an equality with that text). Pending changes are not read. S_FALSE (out empty) on a server store.
  static HRESULT TextCandidates(StoreTransaction& txn, const std::u16string& name,
                                const std::vector<std::u16string>& texts, std::vector<GUID>* out);

  // The texts a lookup of text must ask Candidates for to find every text that a criterion's comparison (each
  // UTF-16 unit in its upper case) takes as equal to it or beginning with it, where the index folds ASCII letters
  // only: the characters beyond ASCII whose upper case is an ASCII letter are the dotless i (U+0131) and the long
  // s (U+017F), so each form puts one of them in place of "i" or "s". False for a text the embedded index
  // cannot serve so: one with a character beyond ASCII, a NUL, or more than five of those letters.
  static bool CriterionTextForms(const std::u16string& text, std::vector<std::u16string>* forms);

  // An ASCII letter (in either case) and the character beyond ASCII that a comparison takes as equal to it.
  struct Lookalike {
    char16_t lower;
    char16_t upper;
    char16_t other;
  };
  // Every form of text with any of the letters of lookalikes replaced by its other character (text itself first).
  // False for a text with a character beyond ASCII, a NUL (the index's comparison ends there), or more than five
  // such letters (more lookups than reading every row): the caller reads every row instead.
  static bool LookalikeForms(const std::u16string& text, std::initializer_list<Lookalike> lookalikes,
                             std::vector<std::u16string>* forms);

  // The items whose committed rows of the name (of any moment and level) hold a text that begins with one of
  // prefixes (non-empty), ASCII letters folded; on a server store, a text whose folded form begins like one of
  // them (QueryServerIndex), and values of other types. Pending changes are not read.
  static HRESULT TextPrefixCandidates(StoreTransaction& txn, const std::u16string& name,
                                      const std::vector<std::u16string>& prefixes, std::vector<GUID>* out);

  // The committed current context-free rows of the name that may meet the criterion (the same rows of the
  // index as Candidates, restricted to the present and the context-free level), each item once: for a
  // present-time reader without contexts, the value it sees unless its own transaction changed the item (the
  // caller overlays pending changes: they are not read here). fn gets the row's value (valid during the call
  // only), or null when the lookup itself has decided that the row meets the criterion (a number compared
  // exactly, a text equal or in the prefix's range). S_FALSE (nothing visited) for a criterion the index
  // cannot serve (nor, on a server store, the server filter).
  //
  // conditions, when given, leave out the rows whose item does not meet each of them, in the same statement
  // (a join): the committed rows decide them, so they suit a transaction without changes only.
  using RowFn = std::function<void(const GUID& item, const StoreValue* value)>;
  // The item has a live link of class role at present, at any level: as the child (toParent: a parent over
  // role) or as the parent; the class pseudo-link of path steps counts (an item of class role reaches its
  // class item as a "child"; the class item role itself reaches its instances as "parents").
  // With a parent (toParent only): a live link from that parent, the class pseudo-link not counting, and unless
  // anyLevel only a context-free one (a parent's children as a lookup of its listed children reaches them).
  struct LinkCondition {
    GUID role;
    bool toParent;
    std::optional<GUID> parent;
    bool anyLevel = true;
  };
  static HRESULT VisibleRows(StoreTransaction& txn, const std::u16string& name, const QueryCriterion& criterion,
                             const RowFn& fn, const std::vector<LinkCondition>& conditions = {});
  // On a server store, every item that exists at the transaction's read moment, each once: fn gets the value of
  // its row that VisibleRows would visit (unconditioned), or null for an item without such a row. One statement;
  // pending changes are not read. S_FALSE (nothing visited) on an embedded store and for a criterion VisibleRows
  // cannot serve.
  static HRESULT EveryItemWithVisibleRow(StoreTransaction& txn, const std::u16string& name,
                                         const QueryCriterion& criterion, const RowFn& fn);

  // Several criteria at once on a server store: the current context-free rows of each criterion's name that may
  // meet it (those VisibleRows reads), joined on the item in one statement; fn gets each item with such a row of
  // every name, with the rows' values in the criteria's order (valid during the call only). Pending changes are not
  // read. S_FALSE (nothing visited) on an embedded store or for a criterion the server neither indexes nor filters.
  using JoinedFn = std::function<void(const GUID& item, const std::vector<StoreValue>& values)>;
  static HRESULT JoinedVisibleRows(StoreTransaction& txn, const std::vector<std::u16string>& names,
                                   const std::vector<QueryCriterion>& criteria, const JoinedFn& fn);
};

// PathEvaluator: runs parsed path expressions over one transaction's view of the store.
//
// Reading order: the objects a step reaches are ordered nearest first, then by link creation; duplicates are
// dropped at their first place. A path read as an attribute yields the first non-null value of the final
// property over the reached objects (or, when it ends on objects, the braced ID text of the first one);
// alternatives are tried left to right and the first non-null result wins.
//
// Class pseudo-link: every item counts as linked to its class item over the class ID (the item is the parent),
// so "%X<C>*" from an item of class C reaches C and "*X<C>%" from C reaches its instances.
//
// Not thread-safe: one evaluator per caller; the transaction must outlive it. Failures of the store come back
// with the store's error information; an item that does not exist reaches nothing (not an error).
#pragma once

#include "PathExpression.h"
#include "Store.h"

#include <string>
#include <string_view>
#include <vector>

class PathEvaluator {
 public:
  // contexts: the path attribute reads and link steps see through; empty = context-free attributes and links
  // of every context level.
  PathEvaluator(StoreTransaction& txn, StorePath contexts);

  // Objects reached from start by the steps of alt. farEnd, when given, restricts a leading pivot ("&") step to
  // links whose far end is that item.
  HRESULT Reach(const PathAlternative& alt, const std::vector<GUID>& start, std::vector<GUID>* out,
                const GUID* farEnd = nullptr);
  // The non-null final values reached from item by the first alternative that reaches any (the braced ID
  // texts of the reached objects when it ends on objects); empty when none does.
  HRESULT Values(const PathExpression& path, const GUID& item, std::vector<StoreValue>* out);
  // The first of Values, or none.
  HRESULT ReadFirst(const PathExpression& path, const GUID& item, StoreValue* out);
  // A property name or path text as an attribute of item: plain names are read directly, path texts parsed
  // (a malformed one fails with its parse code and error information) and read as ReadFirst, from one snapshot of
  // the committed rows (Store::ReadScope).
  HRESULT ReadName(const GUID& item, std::u16string_view name, StoreValue* out);

  // The value of one plain property of item (none when unset or when the item does not exist).
  HRESULT ReadProperty(const GUID& item, const std::u16string& name, StoreValue* out);

  // Whether the alternative ends on objects and is made of filter steps that every existing item passes (class
  // item steps: an existing item always reaches its class; filtered closures: the start is part of a closure),
  // so that it reaches from each existing item that item itself.
  static bool KeepsEveryItem(const PathAlternative& alt);

  // Parses text; on failure sets the thread's error information from the parser's message.
  static HRESULT ParseWithErrorInfo(std::u16string_view text, PathExpression* out);
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
  static std::u16string BracedIdText(const GUID& id);

 private:
  HRESULT Step(const PathStep& step, const std::vector<GUID>& from, const GUID* farEnd, std::vector<GUID>* out);
  HRESULT Move(const PathStep& step, const GUID& item, const GUID* farEnd, std::vector<GUID>* out);
  HRESULT MoveLinks(const PathStep& step, const GUID& item, const GUID* farEnd, std::vector<GUID>* out);
  HRESULT Closure(const PathStep& step, const std::vector<GUID>& from, const GUID* farEnd, std::vector<GUID>* out);
  HRESULT Links(const StoreLinkFilter& filter, std::vector<StoreLink>* out);
  HRESULT Collect(const PathExpression& path, const GUID& item, bool firstOnly, std::vector<StoreValue>* out);

  StoreTransaction& txn_;
  StorePath contexts_;
};

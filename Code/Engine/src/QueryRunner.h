// QueryRunner: the derivations of engine queries over one transaction's view of the store, on plain member
// lists. The COM face (QueryObject) wraps the results; this class holds no state beyond its arguments.
//
// Context arguments: anyLevel = links of every context level (the caller's "without contexts"); otherwise
// `path` selects what is visible. Attribute reads always go through `path`.
//
// Failures come back with error information already set (store failures, malformed paths, bad arguments).
// Not thread-safe; the transaction must outlive the runner.
#pragma once

#include "PathExpression.h"
#include "Store.h"

#include <string>
#include <vector>

struct VARIANT;
class QueryCriterion;

class QueryRunner {
 public:
  QueryRunner(StoreTransaction& txn, StorePath path, bool anyLevel);

  // Step kinds: 1 children, 2 parents, 3 link objects of links where the member is the child, 4 link objects of
  // links where the member is the parent, 5 children at any depth (members included), 6 child ends of links
  // whose link object is a member, 7 parents at any depth (members included). Others: E_INVALIDARG.
  HRESULT StepLink(int kind, const GUID& role, const std::vector<GUID>& from, std::vector<GUID>* out);

  // Members meeting the criteria (mode 0 all, 1 any). names: plain names or path texts.
  HRESULT Select(int mode, const std::vector<std::u16string>& names, const std::vector<ULONG>& operators,
                 const VARIANT* operands, const std::vector<GUID>& from, std::vector<GUID>* out);

  // Items named by the members' values of name: ID texts (braced or "X" form) or 16-byte arrays; items that do
  // not exist are left out.
  HRESULT StepProperty(const std::u16string& name, const std::vector<GUID>& from, std::vector<GUID>* out);
  // Members whose value of name names one of targets.
  HRESULT StepPropertyFrom(const std::u16string& name, const std::vector<GUID>& targets,
                           const std::vector<GUID>& from, std::vector<GUID>* out);

  // Items reached from the members by path; a path ending on a property keeps the reached items where it has
  // a value.
  HRESULT ApplyPath(const std::u16string& path, const std::vector<GUID>& from, std::vector<GUID>* out);
  // The path run with one parameter (see IKSEngineQuery::EvaluatePath); values may be null.
  HRESULT EvaluatePath(const std::u16string& path, const VARIANT& parameter, const std::vector<GUID>& from,
                       std::vector<GUID>* out, std::vector<StoreValue>* values);

  // Parses names (plain property names or path texts) once for ReadRow and Select; a malformed path fails
  // with its parse code and error information.
  static HRESULT Prepare(const std::vector<std::u16string>& names, std::vector<PathExpression>* out);
  // The value of each prepared name for one item (the first value a path reaches); none where there is none.
  HRESULT ReadRow(const GUID& item, const std::vector<PathExpression>& columns, std::vector<StoreValue>* out);

  // Members whose class is exactly classId.
  HRESULT SelectInstances(const GUID& classId, const std::vector<GUID>& from, std::vector<GUID>* out);
  // Drops items hidden by the transaction's read filter.
  HRESULT ApplyReadFilter(std::vector<GUID>* ids);
  // Every item visible to the transaction, read filter applied.
  HRESULT AllItems(std::vector<GUID>* out);

  // An ID from a value: braced text, "X" + 32 hex text or a 16-byte array. False for anything else.
  static bool IdFromValue(const StoreValue& value, GUID* id);

 private:
  using LinkEnd = std::optional<GUID> StoreLinkFilter::*;
  // The filter of a step's links over role (every level or through the path, live ones), and the field of it that
  // a member fills in a step of that kind (1-4, 6).
  StoreLinkFilter StepFilter(const GUID& role) const;
  static LinkEnd NearEnd(int kind);
  HRESULT StepOne(int kind, const GUID& role, const GUID& member, std::vector<GUID>* out);
  // StepOne for each of count members (on a server store their links read in sets), in (*out)[i].
  HRESULT StepEach(int kind, const GUID& role, const GUID* members, size_t count, std::vector<std::vector<GUID>>* out);
  // Select on a server store, where each read is a round trip: the values of plain names are read for the members
  // in sets (a statement per criterion and a few thousand members), those of paths and of members the
  // transaction changed one by one through it.
  HRESULT SelectInSets(int mode, const std::vector<PathExpression>& criteria, const std::vector<QueryCriterion>& tests,
                       const std::vector<GUID>& from, std::vector<GUID>* out);
  // StepLink of kinds 1 to 4 and 6 on a server store, the far ends read in one statement where the transaction's
  // view allows it (StoreTransaction::FindLinkEndsOfEach); S_FALSE where not: the members' links are read in sets.
  HRESULT StepAtOnce(int kind, const GUID& role, const std::vector<GUID>& from, std::vector<GUID>* out);
  HRESULT Closure(int kind, const GUID& role, const std::vector<GUID>& from, std::vector<GUID>* out);
  HRESULT ReachOne(const PathAlternative& alt, const GUID& item, const GUID* farEnd, std::vector<GUID>* objects,
                   std::vector<StoreValue>* values);

  StoreTransaction& txn_;
  StorePath path_;
  bool anyLevel_;
};

// DataServerCheck: the consistency check of a data store as its data server runs it: the database's own row checks
// and the content files its stream items stand for, and the findings as one text for the caller.
//
// A content file is lost (a crash, a lost disk, a file removed by hand) where a current item's stream folder holds
// no stream any more (the folder goes with its last stream), or where a stream item, the item a storage's content
// is written under and which is made only when that content is written, has no stream.
// Threads: any; the store is locked by the row layer for each read.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

#include <string>
#include <vector>

class DataServerProgress;
class Store;

class DataServerCheck {
 public:
  // Appends one text per inconsistency found to *problems. S_OK when none was found, S_FALSE when some were; a
  // failure of a read (with error information). progress, when given, is told the steps (the rows, then the
  // content files when there is a stream folder).
  static HRESULT Inspect(Store& store, const std::string& streamRoot, std::vector<std::string>* problems,
                         DataServerProgress* progress = nullptr);
  // The kinds of the steps a check reports to a sink that shows them.
  static constexpr long kRowsStep = 1;
  static constexpr long kContentStep = 12;
  static constexpr long kRepairStep = 14;
  // The steps Inspect takes for a store with (or without) a stream folder.
  static long InspectSteps(const std::string& streamRoot) { return streamRoot.empty() ? 1 : 2; }
  // The findings with their count: "2 inconsistencies were found: <kind> (2)." and so on, each kind once; then, for
  // each kind whose findings name the items they concern, a line "<kind>: {id}, {id}" (the first kMaxNamed of them
  // and how many more).
  static std::u16string Describe(const std::vector<std::string>& problems);
  // The text of a finding of kind that concerns the item of id, as Describe reads it.
  static std::string Finding(const std::string& kind, const GUID& id);
  static constexpr size_t kMaxNamed = 10;

 private:
  static HRESULT InspectStreams(Store& store, const std::string& streamRoot, std::vector<std::string>* problems);
  // *item becomes the parent of *item over link, where it has one.
  static HRESULT OwnerOf(Store& store, const GUID& link, GUID* item);
};

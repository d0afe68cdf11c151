// KsCheckFindings: the text of a data store check's findings, in the form the engine's check gives it and the tools
// read kind by kind: a first line "<n> inconsistencies were found: <kind> (<count>); <kind> (<count>)." and, below
// it, for the kinds whose findings name what they concern, a line "<kind>: <item>, <item>." (the first kMaxNamed
// of them and how many more). The object layer's own findings about a vault join the engine's this way.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class KsCheckFindings {
 public:
  static constexpr size_t kMaxNamed = 10;
  // findings (an empty text: none so far) with count findings of kind added; named, when not empty, the items they
  // concern, each once, on a line of their own below the lines findings has. A text of another form counts as one
  // finding of that text.
  static std::u16string Add(const std::u16string& findings, const std::u16string& kind, LONG count,
                            const std::vector<std::u16string>& named = {});
};

// RepairFindings: what a data store's check found, by kind with its count, read from the text the check's failure
// carries ("3 inconsistencies were found: <kind> (2); <kind> (1)." and, below, "<kind>: {id}, {id}." for the kinds
// whose findings name the items they concern), and the report of a repair made from the
// findings before it and after it. The vault server's repair answers only with its result, so what it mended is
// what a check found before it and no longer finds after it.
#pragma once

#include <string>
#include <utility>
#include <vector>

class RepairFindings {
 public:
  RepairFindings() = default;
  // The findings of a check's text; a text that names no kinds is one finding of the whole text.
  static RepairFindings FromText(const std::u16string& text);

  bool Empty() const { return kinds_.empty(); }
  // The repair's report: what it mended of before (kinds whose count fell, with the number mended) and what after
  // still holds, with the lines naming the items left damaged; "Nothing needed mending" when before is empty.
  static std::u16string Report(const RepairFindings& before, const RepairFindings& after);
  // The report of a repair whose check before it could not run: only what after still holds.
  static std::u16string ReportLeft(const RepairFindings& after);

 private:
  size_t CountOf(const std::u16string& kind) const;
  // What these findings leave unmended, to follow a report's first sentence: " Left unmended: <kinds>." and the
  // lines naming the items concerned.
  std::u16string LeftText() const;
  static std::u16string Listed(const std::vector<std::pair<std::u16string, size_t>>& kinds);

  std::vector<std::pair<std::u16string, size_t>> kinds_;  // in the order the check named them
  std::u16string concerned_;  // the lines that name the items each kind concerns
};

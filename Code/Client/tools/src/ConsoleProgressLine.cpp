#include <ConsoleTools/ConsoleProgressLine.h>

#include <algorithm>
#include <cstdint>

namespace {

const std::string kBlank = std::string(30, ' ') + "\r";

}  // namespace

ConsoleProgressLine::ConsoleProgressLine(bool terminal, Sink sink) : terminal_(terminal), sink_(std::move(sink)) {}

LONG ConsoleProgressLine::Percent(LONG low, LONG high, LONG position) {
  if (high <= low) return 0;
  const int64_t percent = static_cast<int64_t>(position) * 100 / (static_cast<int64_t>(high) - low);
  return static_cast<LONG>(std::clamp<int64_t>(percent, 0, 100));
}

LONG ConsoleProgressLine::Report(LONG low, LONG high, LONG position) {
  std::string text;
  if (low < high) {
    text = std::to_string(Percent(low, high, position)) + "% complete...";
  } else if (high < low) {
    static const char kSpinner[] = {'I', '/', '-', '\\'};
    text = terminal_ ? std::string(1, kSpinner[static_cast<uint32_t>(position) % 4]) : "Working...";
  } else {
    text = "In progress... ";
  }
  if (terminal_) {
    sink_(kBlank + text);
  } else if (text != last_) {
    sink_(text + "\n");
  }
  last_ = text;
  return 0;
}

LONG ConsoleProgressLine::Callback(void* line, LONG low, LONG high, LONG position) {
  return static_cast<ConsoleProgressLine*>(line)->Report(low, high, position);
}

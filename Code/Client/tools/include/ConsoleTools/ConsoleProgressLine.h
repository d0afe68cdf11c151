// The progress of a running operation on the console. On a terminal one line is rewritten in place (the percent
// done, a turning bar while the total is unknown, "In progress..." while no total was set); into a file or a pipe
// a plain line is written whenever what it says changes, so a log holds each step once.
#pragma once

#include <Base/Types.h>

#include <functional>
#include <string>

class ConsoleProgressLine {
 public:
  using Sink = std::function<void(const std::string&)>;

  ConsoleProgressLine(bool terminal, Sink sink);

  // One report of the tools library's progress object (low is 0; high the total, negative when undetermined, equal
  // to low when not set). Always 0: the console never asks an operation to stop.
  LONG Report(LONG low, LONG high, LONG position);

  // The percent of position in low..high, at most 100 (computed without overflow for any 32-bit values).
  static LONG Percent(LONG low, LONG high, LONG position);

  // The callback for KsToolsProgressCreate, with a ConsoleProgressLine as its user data.
  static LONG Callback(void* line, LONG low, LONG high, LONG position);

 private:
  bool terminal_;
  Sink sink_;
  std::string last_;
};

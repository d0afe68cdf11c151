// The snap-in's message boxes answered for a test, between Start and Stop: each box's text (as UTF-8) and style
// are recorded in order, and each is given the next of the queued answers, OK once the queue is empty.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class AnsweredMessageBoxes {
 public:
  void Start();
  void Stop();

  std::vector<std::string> texts;
  std::vector<UINT> styles;
  std::vector<int> answers;
};

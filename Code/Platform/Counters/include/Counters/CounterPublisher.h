// Publishing performance counters: a process makes a named set of 64-bit counters ("object" and "instance", as
// the reading side's paths name them) in a shared mapping under <state root>/run/counters/, and sets them with
// atomic stores that readers in other processes see at their next collection. The mapping carries the
// publisher's pid: once the process is gone its counters count as absent, and the file is removed when the
// publisher is destroyed (or by a later publisher of the same name).
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <memory>
#include <string>
#include <vector>

CV_BEGIN_EXPORTS

class CvCounterPublisher {
 public:
  // Names longer than 63 characters are cut, and at most 256 counters are kept.
  // ERROR_SUCCESS, ERROR_INVALID_PARAMETER for an empty object or counter name or a "\" "(" ")" "/" in a name,
  // ERROR_DISK_FULL when the file system has no room for the mapping's file (it is allocated whole before it is
  // mapped, so a full disk fails here and never at a store), or the error of the state root or the file.
  static DWORD Create(const std::u16string& object, const std::u16string& instance,
                      const std::vector<std::u16string>& counters, std::unique_ptr<CvCounterPublisher>* publisher);
  ~CvCounterPublisher();
  CvCounterPublisher(const CvCounterPublisher&) = delete;
  CvCounterPublisher& operator=(const CvCounterPublisher&) = delete;

  // index: the counter's place in the list given to Create; out of range is ignored.
  void Set(size_t index, LONGLONG value);
  void Add(size_t index, LONGLONG delta);
  LONGLONG Get(size_t index) const;

 private:
  CvCounterPublisher() = default;
  struct Mapping;
  std::unique_ptr<Mapping> mapping_;
};

CV_END_EXPORTS

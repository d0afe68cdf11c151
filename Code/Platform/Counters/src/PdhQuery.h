// A query of the reading side: its counters (parsed paths) and the last sample of each. Handles are the
// objects' addresses, checked against the live set before use.
#pragma once

#include <Counters/Pdh.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class PdhQuery {
 public:
  struct Counter {
    PdhQuery* query = nullptr;
    std::u16string object;
    std::u16string instance;  // "*": every instance; empty: the object's unnamed one
    std::u16string name;
    bool sampled = false;
    std::vector<std::pair<std::u16string, LONGLONG>> sample;  // instance -> value
  };

  static PdhQuery* Open();
  // Null when query is not open. Callers hold the global lock (Lock()) while using the result.
  static PdhQuery* From(PDH_HQUERY query);
  static Counter* From(PDH_HCOUNTER counter);
  static std::unique_lock<std::mutex> Lock();
  static void Close(PdhQuery* query);

  // PDH_CSTATUS_BAD_COUNTERNAME for a path that does not parse or names another computer.
  PDH_STATUS Add(const std::u16string& path, Counter** counter);
  void Remove(Counter* counter);
  PDH_STATUS Collect();

 private:
  std::vector<std::unique_ptr<Counter>> counters_;
};

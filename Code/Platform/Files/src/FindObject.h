// A search started by FindFirstFileW: the matching names of one folder, taken when the search started.
#pragma once

#include <Sync/KernelObject.h>

#include <mutex>
#include <string>
#include <vector>

struct WIN32_FIND_DATAW;

class FindObject : public CvKernelObject {
 public:
  FindObject(std::string folder, std::vector<std::string> names);
  CvObjectType Type() const override { return CvObjectType::FindFile; }
  // Fills data with the next entry that still exists; false when none is left. Thread-safe.
  bool Next(WIN32_FIND_DATAW* data);

 private:
  std::mutex lock_;
  std::string folder_;
  std::vector<std::string> names_;
  size_t next_ = 0;
};

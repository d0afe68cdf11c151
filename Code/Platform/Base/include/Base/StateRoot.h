// The machine state root: where everything a Windows machine would keep lives (registry, event log, keys,
// named objects, accounts). $CORVANA_ROOT, else /var/lib/corvana for root, else $XDG_STATE_HOME/corvana
// (~/.local/state/corvana). Read on every call, so a test may switch roots between cases.
#pragma once

#include <string>

// The root folder (created with its parents when missing), without a trailing slash.
std::string CvStateRoot();
// A folder under the root ("registry", "run/objects", ...), created with its parents when missing.
std::string CvStateDir(const std::string& relative);

// A temporary state root for tests: made on construction, $CORVANA_ROOT points at it until destruction,
// which removes the folder and restores the previous value.
class CvTempStateRoot {
 public:
  CvTempStateRoot();
  ~CvTempStateRoot();
  CvTempStateRoot(const CvTempStateRoot&) = delete;
  CvTempStateRoot& operator=(const CvTempStateRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

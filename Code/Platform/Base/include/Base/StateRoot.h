// The machine state root: where everything a Windows machine would keep lives (registry, event log, keys,
// named objects, accounts). $CORVANA_ROOT, else /var/lib/corvana for root, else $XDG_STATE_HOME/corvana
// (~/.local/state/corvana). Read on every call, so a test may switch roots between cases.
//
// A CORVANA_ROOT that is set but empty is refused (ERROR_BAD_ENVIRONMENT, with one line on stderr): it is a
// mistake of the caller's environment (an unexpanded variable, a script's empty default), and falling back to
// the machine's own root would put a test's or a tool's writes into the real state.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <string>

CV_BEGIN_EXPORTS

// The root folder (created with its parents when missing) into *root, without a trailing slash.
// ERROR_SUCCESS, or ERROR_BAD_ENVIRONMENT (root untouched) for an empty CORVANA_ROOT.
DWORD CvStateRoot(std::string* root);
// A folder under the root ("registry", "run/objects", ...) into *dir, created with its parents when missing;
// the results of CvStateRoot.
DWORD CvStateDir(const std::string& relative, std::string* dir);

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

CV_END_EXPORTS

// A cheap way to tell whether anything under a predefined key may read otherwise than before, for callers that
// keep what they read there (a class object found through HKEY_CLASSES_ROOT, say) instead of reading it again.
//
// A mark names the hives the key reads from for the calling thread (its user's and the machine's for
// HKEY_CLASSES_ROOT) and where each one's writes stood: any write to one of them, by this process or another,
// gives a different mark afterwards, and so does another hive (another state root, an impersonated user, an
// override of the key). A mark says nothing about which key was written: a caller that keeps something just
// looks again once the mark moved. Asking costs one short read of each hive's change counter, no key lookup.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <cstdint>

CV_BEGIN_EXPORTS

struct CvRegChangeMark {
  static constexpr int kHives = 2;
  uint64_t hive[kHives] = {};   // the hives' serials (unique in the process, also over time); 0: none
  uint64_t writes[kHives] = {};  // where the hive's writes stood
  uint64_t override = 0;         // which override of the key was in effect (unique in the process); 0: none

  friend bool operator==(const CvRegChangeMark& a, const CvRegChangeMark& b) {
    if (a.override != b.override) return false;
    for (int i = 0; i < kHives; ++i) {
      if (a.hive[i] != b.hive[i] || a.writes[i] != b.writes[i]) return false;
    }
    return true;
  }
  friend bool operator!=(const CvRegChangeMark& a, const CvRegChangeMark& b) { return !(a == b); }
};

extern "C" {

// The mark of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE as the calling thread sees it.
// ERROR_INVALID_HANDLE for another key (HKEY_USERS reaches any number of hives) or a null mark; a hive's own
// failure as it is (the mark is then all zero and must not be kept).
LONG CvRegGetChangeMark(HKEY predefined, CvRegChangeMark* mark);

}  // extern "C"

CV_END_EXPORTS

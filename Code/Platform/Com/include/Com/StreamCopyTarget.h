// The target of a copy between streams (the platform's CopyTo). A stream of another process takes the pieces
// written to it without waiting for each answer, and reports a failed one at the next call made through it: the
// copy asks the target where it stands once it has written, so that a failure is the copy's own result, and counts
// what it wrote by how far the target's position moved (a failed piece may have been taken in part).
#pragma once

#include <Base/Export.h>
#include <Com/StdStream.h>

CV_BEGIN_EXPORTS

class CvStreamCopyTarget {
 public:
  explicit CvStreamCopyTarget(IStream* target) : target_(target) {}
  // Before the first write: the target's position. A failure of a write made before the copy is returned (the
  // copy does not start); a target that keeps no position is copied into as well, its count taken as written.
  HRESULT Begin();
  // After the last write, copied being the copy's result so far: that result, or the failure of a piece the
  // target reported since; *written (when given) becomes what the target's position moved, when it keeps one.
  HRESULT End(HRESULT copied, ULARGE_INTEGER* written);

 private:
  IStream* target_;
  bool positioned_ = false;
  ULARGE_INTEGER start_{};
};

CV_END_EXPORTS

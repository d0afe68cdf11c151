// Folders that processes of other accounts must reach although they lie below a folder those accounts cannot enter
// (a checkout in a 0700 home, or in a folder made by mktemp -d). A root process gives itself a private view of the
// file system in which the topmost such folder is an empty memory file system whose new folders any account may
// pass, and each wanted folder is mounted back at its own path: every path stays as it was, and a program of the
// build, its libraries and the modules it loads are reached from any account the process or its children become.
// Nothing outside the process and its children sees the change.
//
// The plan is made from the file system as it is (Plan()); Apply() does only system calls with what the plan holds,
// so a child may apply it between fork and exec.
#pragma once

#include <string>
#include <vector>

class CvReachableTree {
 public:
  // The folders to reach (missing ones and duplicates are left out); the kept ones are mounted back too when a
  // folder covered for the others holds them (the process's temporary folders), but need no cover of their own.
  explicit CvReachableTree(const std::vector<std::string>& folders, const std::vector<std::string>& kept = {});

  // Whether some wanted folder lies below a folder other accounts cannot pass.
  bool Needed() const { return !covers_.empty(); }
  // Why the folders cannot be reached even so (empty when they can): a wanted folder that other accounts cannot
  // enter itself.
  const std::string& Obstacle() const { return obstacle_; }
  // Makes the private view; false (errno set) when the process may not (not root, or no mount namespaces here).
  bool Apply() const;

 private:
  struct Mount {
    std::string folder;                // where it is mounted back
    std::vector<std::string> parents;  // the folders made for it below its cover, outermost first
  };
  std::vector<std::string> covers_;
  std::vector<Mount> mounts_;
  std::string obstacle_;
};

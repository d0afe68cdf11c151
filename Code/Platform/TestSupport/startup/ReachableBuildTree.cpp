// Linked into every test program. Many tests run a program of the build, or the test program itself, as another
// account; when the checkout lies below a folder other accounts cannot enter (a 0700 home, a folder made by
// mktemp -d), those programs would not even start (status 127). A test program started as root therefore first
// gives itself, before main, a view of the file system in which the source and build trees are reached from any
// account, at their own paths (CvReachableTree); every process it starts inherits that view. Its temporary folders
// stay where they are if the covered folder holds them.
#include <TestSupport/ReachableTree.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool ReachBuildTree() {
  if (geteuid() != 0) return false;
  const CvReachableTree tree({CV_PROJECT_SOURCE_DIR, CV_PROJECT_BINARY_DIR},
                             {Variable("TMPDIR"), Variable("CORVANA_ROOT"), Variable("CORVANA_TEST_CACHE"), "/tmp"});
  return tree.Needed() && tree.Obstacle().empty() && tree.Apply();
}

[[maybe_unused]] const bool kBuildTreeReached = ReachBuildTree();

}  // namespace

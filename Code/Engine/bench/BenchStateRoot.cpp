// The whole benchmark program runs on a temporary state root of its own: made before main, so that everything a
// benchmark opens (stores, their counters under run/, the private PostgreSQL server) lands there and never in the
// CORVANA_ROOT the program was started with. Objects the benchmarks make on first use are ended before it, which
// removes the folder at exit.
#include <Base/StateRoot.h>

namespace {

CvTempStateRoot programRoot;

}  // namespace

// The object layer's running-objects tracker: its objects join the outside tracker on their first strong connection
// while the "UseROT" option under \OML is on (a missing key or value means on). The option is read once per process,
// and so is the absence of the tracker's class: a tracker registered later is used once the process caches are
// forgotten (or at the next start), as a changed option is.
#pragma once

// Forgets the "UseROT" option and the tracker's absence so that the next strong connection looks for both again.
void KsForgetUseRotOption();

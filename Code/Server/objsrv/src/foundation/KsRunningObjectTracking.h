// The object layer's running-objects tracker: its objects join the outside tracker on their first strong connection
// while the "UseROT" option under \OML is on (a missing key or value means on). The option is read once per process.
#pragma once

// Forgets the "UseROT" option so that the next strong connection reads it again (tests).
void KsForgetUseRotOption();

// Where a document's Anvil ID is split between its two stored parts: the DWORD value "SplitAnvilID@" under
// "<product root>\Server", read once per process on first use and kept. 106 when the key or the value is missing
// or unreadable, and when the value is 256 or more (a part holds fewer than 256 characters).
// Threads: any; the first reading is made once under the runtime's static-initialisation guard.
#pragma once

namespace edm {

inline constexpr unsigned kAnvilIdPartLimit = 256;  // a part, and the whole ID, hold fewer characters

unsigned KsGetAnvilIdSplitPosition();
// Reads the value again (tests that change it, on a state root of their own).
void KsRereadAnvilIdSplitPosition();

}  // namespace edm

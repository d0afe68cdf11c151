// What the object layer keeps for the whole process, dropped in one call: the machine settings it read once
// (storage mode, computer name form, collection caching, the privileged key's prefix, the running-object
// option), the classes' rights and inheritance facts, the data stores' security records, the account names of
// SIDs and the callers' group names. A server reads these once and keeps them; a process that moves between
// state roots (a test program) calls this between its cases, so that no case sees what another one left.
//
// The string cache is not among them: it keeps no setting and no vault's data, and its texts may still be held.
//
// Threads: call while no section of the process is open.
#pragma once

void KsForgetProcessCaches();

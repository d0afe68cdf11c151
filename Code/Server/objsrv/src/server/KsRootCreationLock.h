// The process-wide lock held while a vault's root object is being created. A creator never waits for it: when
// another thread holds it the creation is refused as busy, and the holder's own nested creations go on.
#pragma once

// Enters the lock unless another thread owns it (a thread that owns it enters again). True when entered; the
// caller then leaves it with KsLeaveRootCreationLock.
bool KsTryEnterLock();
// True when no thread, or the calling thread, owns the lock (a test only: nothing is entered).
bool KsIsLockFreeForCaller();
// Leaves one entry of the calling thread.
void KsLeaveRootCreationLock();

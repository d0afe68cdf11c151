// Everything the sync area offers: locks, interlocked operations, kernel objects and their handle table,
// waits, threads, message queues with message-only windows, and completion ports.
#pragma once

#include <Base/Export.h>
#include <Sync/CompletionPort.h>
#include <Sync/CriticalSection.h>
#include <Sync/Event.h>
#include <Sync/Interlocked.h>
#include <Sync/KernelObject.h>
#include <Sync/Message.h>
#include <Sync/Mutex.h>
#include <Sync/Semaphore.h>
#include <Sync/Thread.h>
#include <Sync/Wait.h>

CV_BEGIN_EXPORTS

CV_END_EXPORTS

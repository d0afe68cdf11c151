// Task memory blocks (CoTaskMemAlloc) as the task allocator sees them (internal to Com). Each block carries
// the size asked for and a mark before the caller's bytes.
#pragma once

#include <Base/Types.h>

// The size asked for when p was allocated or last reallocated; p is a task memory block.
SIZE_T CvTaskMemSize(const void* p);
// True when p (not null) is a live task memory block.
bool CvTaskMemOwns(const void* p);

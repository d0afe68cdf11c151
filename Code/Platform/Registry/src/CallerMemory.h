// Reading a caller's buffer that may not be readable: the platform answers ERROR_NOACCESS for data it cannot
// read instead of faulting, so a bad pointer from a caller fails the call and leaves the process alive.
#pragma once

#include <cstddef>
#include <string>

// Copies size bytes from data into *out. False, with *out unchanged, when any of them cannot be read (a null
// or unmapped pointer, or a range that runs into memory without read access).
bool CopyCallerMemory(const void* data, size_t size, std::string* out);

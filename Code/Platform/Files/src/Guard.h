// Keeps C++ exceptions (allocation failures) from crossing the exported C functions of this library.
#pragma once

#include <Base/Errors.h>

#include <utility>

template <class T, class F>
T CvFilesGuard(T failure, F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failure;
  }
}

// The boundary of the exported registry calls: no C++ exception leaves them.
#pragma once

#include <Base/Errors.h>

#include <new>
#include <string_view>

template <typename F>
LONG RegistryGuard(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

inline std::u16string_view RegistryName(const char16_t* name) {
  return name ? std::u16string_view(name) : std::u16string_view();
}

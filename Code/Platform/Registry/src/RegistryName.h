// The text of a registry name argument: a null pointer names the key itself, as the empty string does.
#pragma once

#include <string_view>

inline std::u16string_view RegistryName(const char16_t* name) {
  return name ? std::u16string_view(name) : std::u16string_view();
}

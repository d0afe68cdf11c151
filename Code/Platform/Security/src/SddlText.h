// The string form of descriptors (the subset SecurityDescriptor.h describes): parsing into a self-relative
// descriptor and writing one back.
#pragma once

#include "DescriptorLayout.h"

#include <string>
#include <string_view>
#include <vector>

namespace cvsec {

// The self-relative descriptor of text, or nothing with *error (ERROR_INVALID_PARAMETER for malformed text,
// ERROR_INVALID_SID for an unknown SID or alias).
std::optional<std::vector<BYTE>> ParseSddl(std::u16string_view text, DWORD* error);
// The parts information names, of a descriptor that passed ReadDescriptor.
std::u16string FormatSddl(const DescriptorParts& parts, SECURITY_INFORMATION information);

}  // namespace cvsec

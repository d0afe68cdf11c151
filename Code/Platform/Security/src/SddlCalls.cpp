// The string-form calls over SddlText. Results are LocalAlloc memory the caller frees with LocalFree.
#include "SddlText.h"
#include "SecurityCalls.h"

#include <Base/LocalMemory.h>

#include <cstring>

using namespace cvsec;

namespace {
void* LocalCopy(const void* data, size_t bytes) {
  void* mem = LocalAlloc(LMEM_FIXED, bytes);
  if (mem) std::memcpy(mem, data, bytes);
  return mem;
}
}  // namespace

extern "C" BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                                    PSECURITY_DESCRIPTOR* sd, ULONG* size) {
  return Guarded([&]() -> BOOL {
    if (!text || !sd) return Fail(ERROR_INVALID_PARAMETER);
    *sd = nullptr;
    if (revision != SDDL_REVISION_1) return Fail(ERROR_UNKNOWN_REVISION);
    DWORD error = ERROR_SUCCESS;
    std::optional<std::vector<BYTE>> bytes = ParseSddl(text, &error);
    if (!bytes) return Fail(error);
    *sd = LocalCopy(bytes->data(), bytes->size());
    if (!*sd) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (size) *size = static_cast<ULONG>(bytes->size());
    return TRUE;
  });
}

extern "C" BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR sd, DWORD revision,
                                                                    SECURITY_INFORMATION information, LPWSTR* text,
                                                                    ULONG* length) {
  return Guarded([&]() -> BOOL {
    if (!text) return Fail(ERROR_INVALID_PARAMETER);
    *text = nullptr;
    if (revision != SDDL_REVISION_1) return Fail(ERROR_UNKNOWN_REVISION);
    std::optional<DescriptorParts> parts = ReadDescriptor(sd, kUnbounded);
    if (!parts) return Fail(ERROR_INVALID_SECURITY_DESCR);
    const std::u16string value = FormatSddl(*parts, information);
    *text = static_cast<LPWSTR>(LocalCopy(value.c_str(), (value.size() + 1) * sizeof(WCHAR)));
    if (!*text) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (length) *length = static_cast<ULONG>(value.size());
    return TRUE;
  });
}

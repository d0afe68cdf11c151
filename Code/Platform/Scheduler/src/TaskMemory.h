// Text handed out through an interface: CoTaskMemAlloc memory the caller frees with CoTaskMemFree.
#pragma once

#include <Base/Types.h>

#include <string>

// E_POINTER for null out, E_OUTOFMEMORY; *out null on failure.
HRESULT CopyToTaskMemory(const std::u16string& text, LPWSTR* out);

// Enumeration by index with buffers that grow until the name and data fit, whatever their length.
#pragma once

#include <Registry/Registry.h>

#include <string>

// The index-th value of key: name, type and (when data is given) bytes. ERROR_NO_MORE_ITEMS past the end.
LONG EnumValueAt(HKEY key, DWORD index, std::u16string* name, DWORD* type, std::string* data);
// The index-th subkey's name. ERROR_NO_MORE_ITEMS past the end.
LONG EnumKeyAt(HKEY key, DWORD index, std::u16string* name);
// A value's type and bytes by name.
LONG ReadValue(HKEY key, const std::u16string& name, DWORD* type, std::string* data);

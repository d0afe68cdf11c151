// KsPathComponents: the "\"-separated text paths of property values that objects are named by along their links.
#pragma once

#include <Com/BStr.h>

#include <string_view>

class CKSError;

// path = "\" + component + path, with a "\" between when the old text (also an empty one) does not start with
// one; a null path becomes "\" + component. E_OUTOFMEMORY raised on error leaves path as it was.
HRESULT KsPrependPathComponent(CKSError& error, BStr& path, std::u16string_view component);
// path = path + "\" + component. E_OUTOFMEMORY raised on error leaves path as it was.
HRESULT KsAppendPathComponent(CKSError& error, BStr& path, std::u16string_view component);

// Splits the next component off rest: the text up to its first "\", or, only when it has none, up to its first
// "/"; rest keeps what follows the separator. Returns false (component = all of rest) for the last component.
bool KsNextPathComponent(std::u16string_view& rest, std::u16string_view* component);

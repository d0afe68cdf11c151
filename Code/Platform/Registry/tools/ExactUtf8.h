// UTF-8 to UTF-16 for input that must arrive unchanged (command lines, import files): where the lenient
// converter puts U+FFFD, this refuses.
#pragma once

#include <string>
#include <string_view>

// Decodes utf8 into *out. Returns the offset of the first byte that does not start a well-formed sequence
// (ill-formed, overlong, a surrogate, past U+10FFFF, or cut off at the end), or std::string_view::npos.
size_t DecodeUtf8Exactly(std::string_view utf8, std::u16string* out);

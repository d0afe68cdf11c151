// Password parts of an address: an Enterprise Server address is a list of ";"-separated tokens, and a token
// whose first 9 characters are "PASSWORD=" (any case) carries a password. A text shown to anyone (an error
// message) has those tokens removed.
#pragma once

#include <string>
#include <string_view>

// text without its password tokens and without empty tokens, the others joined with ";" in their order; empty
// when no other token remains.
std::u16string KsStripPasswordTokens(std::u16string_view text);

// The texts of a recovery log's lines. A log is read back as data by the recovery program, and an administrator
// may also open it in a command interpreter: no text taken from the vault (names, paths, stream names) may carry a
// character that an interpreter acts on, even between the double quotes of an argument. Every such character is
// written as '#' and the four upper-case hexadecimal digits of its UTF-16 unit, and the recovery program turns
// that back; '#' itself is written so, so that the form reads back to exactly the text it came from.
#pragma once

#include <string>
#include <string_view>

namespace edm {

// Whether c is written in the '#XXXX' form: control characters (below 0x20 and 0x7F), the quote, the percent
// sign, the characters that join, redirect, escape or expand commands (! ^ & | < > $ `), '#', and with
// inComponent also the path separators \ and / (a name stays one component of the path it is put in).
bool KsRecoveryLogIsEscaped(char16_t c, bool inComponent);
// text with every escaped character in the '#XXXX' form.
std::u16string KsRecoveryLogEscape(std::u16string_view text, bool inComponent);
// A path of names separated by '\' (a leading one kept): each name escaped as a component, the separators kept.
std::u16string KsRecoveryLogEscapePath(std::u16string_view path);

}  // namespace edm

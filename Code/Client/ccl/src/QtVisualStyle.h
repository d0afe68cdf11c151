// The visual-style flags the library's controls start from on Qt: the desktop's style draws every control
// (visual styles in use, 0x1), dialogs stand on the style's background (themed dialog backgrounds, 0x2), and
// captions have gradients (0x8), as on a themed desktop. Controls keep a copy they may be given another value
// of, so that the classic look can be drawn and tested too.
#pragma once

#include <Base/Types.h>

constexpr DWORD kCcStyleThemes = 0x1;
constexpr DWORD kCcStyleThemedDialogs = 0x2;
constexpr DWORD kCcQtVisualStyleFlags = 0xB;

// The system colours the controls of the library draw with, by the platform's COLOR_ numbers, answered from the
// application's Qt palette so that the controls follow the desktop's colours. Call on the user-interface thread
// after the QApplication exists.
#pragma once

#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

class QColor;

constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;

// The colour of that number; black for a number the library does not use.
CV_EXPORT COLORREF GetSysColor(int index);
CV_EXPORT QColor CcQColor(COLORREF color);
CV_EXPORT COLORREF CcColorRef(const QColor& color);

// The theme functions the library's controls draw with, behind one object so that a control never needs to know
// whether themes exist. On Qt the application's style is the theme: it is "loaded" whenever an application with a
// style exists, its name is the theme's name, and the parts the library draws (the status bar's size grip, the
// rebar's gripper) are drawn by the style. A function that has nothing to stand for answers as a missing one
// does: E_FAIL, false or null.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QString>

class QPainter;
class QRect;
class QStyle;
class QWidget;

// A theme opened for a window: the class list it was opened with and the widget it draws for.
using HTHEME = struct CcThemeData*;

class CV_EXPORT CcVisualStyles {
 public:
  CcVisualStyles();
  CcVisualStyles(const CcVisualStyles&) = delete;
  CcVisualStyles& operator=(const CcVisualStyles&) = delete;
  virtual ~CcVisualStyles();

  // Whether the theme functions are there (an application with a style exists).
  bool IsLoaded() const;

  // The theme's file name and colour name, each at most 260 characters with the terminator; E_FAIL without one.
  HRESULT GetCurrentThemeName(char16_t* fileName, char16_t* colorName) const;
  void SetThemeAppProperties(DWORD flags);
  DWORD ThemeAppProperties() const { return appProperties_; }
  BOOL IsAppThemed() const;
  BOOL IsThemeActive() const;
  // The window's background becomes the themed dialog background (the tab texture).
  HRESULT EnableThemeDialogTexture(HWND window);
  BOOL IsThemeDialogTextureEnabled(HWND window) const;
  // Two empty texts switch theming off for the window (it is drawn in the classic look); two nulls give it the
  // application's theme back.
  HRESULT SetWindowTheme(HWND window, const char16_t* appName, const char16_t* idList);
  HTHEME GetWindowTheme(HWND window) const;
  HTHEME OpenThemeData(HWND window, const char16_t* classList);
  HRESULT CloseThemeData(HTHEME theme);
  HRESULT DrawThemeBackground(HTHEME theme, QPainter& painter, int part, int state, const QRect& rect) const;
  HRESULT DrawThemeParentBackground(HWND window, QPainter& painter, const QRect& rect) const;
  // Centred, vertically centred, single line, no prefix, ellipsis at the end.
  HRESULT DrawThemeText(HTHEME theme, QPainter& painter, int state, const char16_t* text, int length,
                        const QRect& rect) const;
  // The theme's button-face colour as a COLORREF; 0 without a theme.
  DWORD GetThemeSysColorBrush(HTHEME theme) const;

 private:
  DWORD appProperties_ = 0;
};

// The classic look's style, set on a window whose theme is switched off; it lives as long as the application.
CV_EXPORT QString CcClassicStyleName();
CV_EXPORT QStyle* CcClassicStyle();

#include <Ccl/CcVisualTheme.h>

CcVisualTheme::~CcVisualTheme() { Close(); }

bool CcVisualTheme::Open(HWND window, const char16_t* classList) {
  Close();
  theme_ = OpenThemeData(window, classList);
  return theme_ != nullptr;
}

void CcVisualTheme::Close() {
  if (theme_) CloseThemeData(theme_);
  theme_ = nullptr;
}

// One theme class opened for a window, closed when the object goes: what the painting code of buttons and tool
// bars keeps per themed window class.
#pragma once

#include <Ccl/CcVisualStyles.h>

class CV_EXPORT CcVisualTheme : public CcVisualStyles {
 public:
  CcVisualTheme() = default;
  ~CcVisualTheme() override;

  // Opens classList for window, closing a theme opened before; false when themes are off or the class unknown.
  bool Open(HWND window, const char16_t* classList);
  void Close();
  HTHEME Theme() const { return theme_; }
  bool IsOpen() const { return theme_ != nullptr; }

 private:
  HTHEME theme_ = nullptr;
};

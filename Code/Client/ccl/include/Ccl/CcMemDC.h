// CcMemDC: an off-screen surface for one paint operation. The caller draws into Painter() with the target's own
// coordinates; the surface, filled with the target's background first, goes to the target in one step when the
// object ends (unless kNoCopy: the caller takes Surface() itself). Over a printing device (a printer or a PDF
// writer) the caller draws on the target directly and nothing is copied.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>

class CV_EXPORT CcMemDC {
 public:
  static constexpr DWORD kNoCopy = 0x4;

  // rect: the area the surface covers, in the target's coordinates (null: the target's clip or whole device).
  CcMemDC(QPainter* target, const QRect* rect = nullptr, DWORD flags = 0);
  ~CcMemDC();
  CcMemDC(const CcMemDC&) = delete;
  CcMemDC& operator=(const CcMemDC&) = delete;

  // Where to draw; null without a target.
  QPainter* Painter() const { return painter_; }
  bool IsOffScreen() const { return own_ != nullptr; }
  const QImage& Surface() const { return surface_; }
  QRect Rect() const { return rect_; }

 private:
  QPainter* target_;
  QPainter* painter_ = nullptr;
  std::unique_ptr<QPainter> own_;
  QImage surface_;
  QRect rect_;
  DWORD flags_;
};

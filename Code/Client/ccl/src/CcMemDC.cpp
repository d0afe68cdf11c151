#include <Ccl/CcMemDC.h>

#include <QPagedPaintDevice>

namespace {

bool Printing(const QPaintDevice* device) {
  // A printer or a PDF writer: devices of pages.
  return device && (device->devType() == QInternal::Printer || dynamic_cast<const QPagedPaintDevice*>(device));
}

}  // namespace

CcMemDC::CcMemDC(QPainter* target, const QRect* rect, DWORD flags) : target_(target), flags_(flags & 0x7FFFFFFF) {
  if (!target_ || !target_->isActive()) return;
  if (Printing(target_->device())) {
    painter_ = target_;
    return;
  }
  QPaintDevice* device = target_->device();
  rect_ = rect ? *rect
               : (target_->hasClipping() ? target_->clipBoundingRect().toAlignedRect()
                                         : QRect(0, 0, device->width(), device->height()));
  const qreal ratio = device->devicePixelRatioF();
  surface_ = QImage(rect_.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  surface_.setDevicePixelRatio(ratio);
  const QColor background = target_->background().style() == Qt::NoBrush ? QColor(Qt::white) : target_->background().color();
  surface_.fill(background);
  own_ = std::make_unique<QPainter>(&surface_);
  own_->translate(-rect_.topLeft());
  own_->setFont(target_->font());
  own_->setPen(target_->pen());
  own_->setBrush(target_->brush());
  own_->setBackground(target_->background());
  painter_ = own_.get();
}

CcMemDC::~CcMemDC() {
  if (!own_) return;
  own_->end();
  if (!(flags_ & kNoCopy)) target_->drawImage(rect_.topLeft(), surface_);
}

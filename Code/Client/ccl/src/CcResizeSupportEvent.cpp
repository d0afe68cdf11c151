#include <Ccl/CcResizeSupportEvent.h>

CcResizeSupportEvent::CcResizeSupportEvent(WPARAM question, void* answer)
    : QEvent(EventType()), question_(question), answer_(answer) {}

QEvent::Type CcResizeSupportEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// The notification is queued to the application object, which lives on the console window's thread: a page that
// calls from its own thread never runs snap-in code on that thread, and one that calls from the window thread
// is told after its apply has finished, never inside it.
#include <Console/PropertyChange.h>

#include "PropertyNotifyHandle.h"

#include <Base/Boundary.h>

#include <QCoreApplication>
#include <QMetaObject>

namespace {

HRESULT Post(LONG_PTR handle, LPARAM param) {
  auto* target = reinterpret_cast<PropertyNotifyHandle*>(handle);
  if (!target) return E_INVALIDARG;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return E_UNEXPECTED;
  ComPtr<IComponentData> data = target->data;
  ComPtr<IComponent> component = target->component;
  const BOOL scope = target->scope;
  std::weak_ptr<void> console = target->console;
  const bool queued = QMetaObject::invokeMethod(
      app,
      [data, component, scope, param, console] {
        if (console.expired()) return;
        if (component)
          component->Notify(nullptr, MMCN_PROPERTY_CHANGE, scope, param);
        else if (data)
          data->Notify(nullptr, MMCN_PROPERTY_CHANGE, scope, param);
      },
      Qt::QueuedConnection);
  return queued ? S_OK : E_FAIL;
}

}  // namespace

HRESULT MMCPropertyChangeNotify(LONG_PTR handle, LPARAM param) {
  return CvComBoundary([&]() -> HRESULT { return Post(handle, param); });
}

HRESULT MMCFreeNotifyHandle(LONG_PTR handle) {
  auto* target = reinterpret_cast<PropertyNotifyHandle*>(handle);
  if (!target) return E_INVALIDARG;
  delete target;
  return S_OK;
}

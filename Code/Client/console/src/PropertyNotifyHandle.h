// What a property-change handle stands for: the component data or component to tell, and whether the sheet
// belongs to a scope item.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ComPtr.h>

#include <memory>

struct PropertyNotifyHandle {
  ComPtr<IComponentData> data;
  ComPtr<IComponent> component;
  BOOL scope = TRUE;
  // Expires when the console has destroyed its snap-ins: notifications still queued then are dropped.
  std::weak_ptr<void> console;
};

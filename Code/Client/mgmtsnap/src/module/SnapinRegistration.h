// The registry keys that make the console list the snap-in, load its classes and offer it under Computer
// Management's "Services and Applications" node.
#pragma once

#include <Base/Types.h>

class SnapinRegistration {
 public:
  // Writes the keys for the module at modulePath. The console's keys must be written (a failure is returned as an
  // HRESULT); Computer Management's key is only used when it exists.
  static HRESULT Register(const char16_t* modulePath);
  // Removes what Register wrote; keys already gone are skipped. Always S_OK.
  static HRESULT Unregister();
};

// KsRegKey: holds one open registry key and closes it at its end. It remembers the registry view (the 32/64-bit
// flags of the access it was opened with) so that keys opened below it can be asked for in the same view.
// Opening the product root and the installed data stores' key into a holder is how the server's start-up and its
// tools reach their configuration without a key to close on every path.
#pragma once

#include <Base/Types.h>
#include <Registry/Registry.h>

class KsRegKey {
 public:
  KsRegKey() = default;
  ~KsRegKey() { Close(); }
  KsRegKey(const KsRegKey&) = delete;
  KsRegKey& operator=(const KsRegKey&) = delete;

  // Opens parent\subkey with access. On success the key held before is closed and the new one held; on failure
  // the holder keeps what it held. Returns the Win32 status.
  LONG Open(HKEY parent, const OLECHAR* subkey, REGSAM access);
  // Closes the key held (ERROR_SUCCESS when none).
  LONG Close();
  HKEY Get() const { return key_; }
  // The 32/64-bit view flags of the access the key was opened with.
  REGSAM View() const { return view_; }

 private:
  HKEY key_ = nullptr;
  REGSAM view_ = 0;
};

// HKLM\<product root> opened with access into key. Win32 status.
LONG KsRegKeyOpenProductRoot(KsRegKey& key, REGSAM access);
// HKLM\<product root>\Installed DataStores opened with access into key (the root opened with the same access
// first, and closed again). Win32 status: the root's failure, else the subkey's.
LONG KsRegKeyOpenInstalledDataStores(KsRegKey& key, REGSAM access);

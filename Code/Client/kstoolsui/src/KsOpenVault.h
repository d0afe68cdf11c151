// One vault opened through the repository of the vault server on a computer, for the pickers that look into it:
// the current state, no work package, the vault's own user mode, no environment of the caller. The vault is closed
// (keeping nothing open) and the repository released when the object goes.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

struct IKSDocumentRepository;

class KsOpenVault {
 public:
  KsOpenVault();
  KsOpenVault(const KsOpenVault&) = delete;
  KsOpenVault& operator=(const KsOpenVault&) = delete;
  ~KsOpenVault();

  // Opens vault (null or empty: the data store's first) of dataStore on computer (null or empty: this one).
  // The creation's or the open's failure; the object holds no repository then.
  HRESULT Open(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault);
  // The open repository (the object's reference); null before a successful Open.
  IKSDocumentRepository* Repository() const { return repository_.Get(); }
  // The path of the file-system object with that ID text in the vault; the caller frees *path.
  HRESULT PathOf(LPCWSTR id, BSTR* path) const;

 private:
  ComPtr<IKSDocumentRepository> repository_;
};

// One vault opened through the repository of the vault server on a computer, at its current state, with no work
// package and no environment of the caller: in the vault's own user mode for the pickers that look into it, or as
// the server's manager outside any user's work for the administration's checks and a new vault's first opening.
// The vault is closed (keeping nothing open; a manager's opening discards what it did not commit) and the
// repository released when the object goes.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

struct IKSDocumentRepository;

CV_BEGIN_EXPORTS

class KsOpenVault {
 public:
  enum class Access { kUser, kOutsideUsers };

  KsOpenVault();
  KsOpenVault(const KsOpenVault&) = delete;
  KsOpenVault& operator=(const KsOpenVault&) = delete;
  ~KsOpenVault();

  // Opens vault (null or empty: the data store's first) of dataStore on computer (null or empty: this one).
  // The creation's or the open's failure; the object holds no repository then.
  HRESULT Open(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, Access access = Access::kUser);
  // The open repository (the object's reference); null before a successful Open.
  IKSDocumentRepository* Repository() const { return repository_.Get(); }
  // The path of the file-system object with that ID text in the vault; the caller frees *path.
  HRESULT PathOf(LPCWSTR id, BSTR* path) const;

 private:
  ComPtr<IKSDocumentRepository> repository_;
  Access access_ = Access::kUser;
};

CV_END_EXPORTS

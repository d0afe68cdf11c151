// The direct provider's configuration class: Initialize opens the provider's database for the process, Shutdown
// lets go of it. Each call comes on a fresh object; the configuration lives in the process between them.
#pragma once

#include <userdb/UserDatabaseConfig_NotImpl.h>

#include <Com/ObjectRoot.h>

class CICUserDBConfig final : public CvObjectRoot, public IICUserDBConfigNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv);

  // Option bits other than the connection (bit 0) and naming (bit 31) options are refused with E_INVALIDARG.
  // userId and password are for a server database, which is refused until its client exists (CUserDirectory).
  HRESULT Initialize(LONG options, BSTR connection, BSTR userId, BSTR password) override;
  HRESULT Shutdown() override;
};

// CKSOracleParameters: the parameters of one data store of the Oracle back end (its dispatch face
// IKSOracleParameters2 and the generic chain). It only reads and writes the data store's registry values; the back
// end itself does not exist on this system.
#pragma once

#include "CKSGenericParameters.h"
#include "KsGenericParametersForward.h"

class CKSOracleParameters final : public CKSGenericParameters, public IKSOracleParameters2 {
 public:
  // dataStoreName: the data store; engineName: the engine's display name ("Oracle 5").
  CKSOracleParameters(std::u16string dataStoreName, std::u16string engineName);

  KS_FORWARD_TO_CKSBASE
  KS_FORWARD_GENERIC_PARAMETERS
  KS_FORWARD_CACHE_PARAMETERS

  HRESULT get_IndexPath(BSTR* path) override;
  HRESULT get_LogPath(BSTR* path) override;
  HRESULT get_InstanceName(BSTR* name) override;
  HRESULT get_IsLocal(VARIANT_BOOL* local) override;
  HRESULT get_Schemaname(BSTR* name) override;

 protected:
  ~CKSOracleParameters() override;
  void* GetInterface(REFIID iid) override;
};

// CKSQuarrystoreEngineParameters: the embedded engine's engine-wide parameters. It has no data store, so its
// values lie directly in the container key "Installed DataStores"; it answers only IUnknown and its own face.
#pragma once

#include "CKSGenericParameters.h"

class CKSQuarrystoreEngineParameters final : public CKSGenericParameters, public IKSQuarrystoreEngineParameters {
 public:
  // libraryName: the engine library's file name.
  explicit CKSQuarrystoreEngineParameters(std::u16string libraryName);

  KS_FORWARD_TO_CKSBASE

  HRESULT get_EngineName(BSTR* name) override { return CKSGenericParameters::get_EngineName(name); }
  HRESULT get_EventFileName(BSTR* name) override;
  HRESULT put_EventFileName(BSTR name) override;

 protected:
  ~CKSQuarrystoreEngineParameters() override;
  void* GetInterface(REFIID iid) override;
};

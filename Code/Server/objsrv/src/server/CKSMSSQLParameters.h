// CKSMSSQLParameters: the parameters of one data store on the database server back end. Two automation faces
// (IKSMSSQLParameters with the server back end's cache settings, IKSMSSQLIIParameters, the dispatch face) and the
// generic chain answer the same values of the data store's CompoundItemService.
#pragma once

#include "CKSGenericParameters.h"
#include "KsGenericParametersForward.h"

class CKSMSSQLParameters final : public CKSGenericParameters,
                                 public IKSMSSQLParameters,
                                 public IKSMSSQLIIParameters {
 public:
  // dataStoreName: the data store; engineName: the engine's display name ("MS-SQL 5").
  CKSMSSQLParameters(std::u16string dataStoreName, std::u16string engineName);

  KS_FORWARD_TO_CKSBASE
  KS_FORWARD_GENERIC_PARAMETERS
  KS_FORWARD_CACHE_PARAMETERS

  // IKSMSSQLParameters
  HRESULT get_TempTableTreshold(LONG* threshold) override;
  HRESULT put_TempTableTreshold(LONG threshold) override;
  HRESULT get_AttributesCacheSize(LONG* size) override;
  HRESULT put_AttributesCacheSize(LONG size) override;
  HRESULT get_LinksCacheSize(LONG* size) override;
  HRESULT put_LinksCacheSize(LONG size) override;
  HRESULT ReservedMethod1() override;
  HRESULT ReservedMethod2() override;
  HRESULT ReservedMethod3() override;
  // Both faces
  HRESULT get_IndexPath(BSTR* path) override;
  HRESULT get_LogPath(BSTR* path) override;
  HRESULT get_Servername(BSTR* name) override;

 protected:
  ~CKSMSSQLParameters() override;
  void* GetInterface(REFIID iid) override;
};

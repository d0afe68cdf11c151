// CKSQuarrystoreParameters: the embedded engine's parameters of one data store. Its three faces (the generic
// chain, the automation face IKSQuarrystoreParameters and the internal snapshot face) answer the same values;
// the data path is the folder of the engine's database file.
#pragma once

#include "CKSGenericParameters.h"

class CKSQuarrystoreParameters final : public CKSGenericParameters,
                                       public IKSQuarrystoreParameters,
                                       public IInternalKSQuarrystoreParameters2 {
 public:
  // dataStoreName: the data store; engineName: the engine's display name ("Quarrystore 5").
  CKSQuarrystoreParameters(std::u16string dataStoreName, std::u16string engineName);

  KS_FORWARD_TO_CKSBASE

  // The operations shared by every face, answered by the generic base.
  HRESULT get_DataStoreName(BSTR* name) override { return CKSGenericParameters::get_DataStoreName(name); }
  HRESULT get_BackupLocation(BSTR* path) override { return CKSGenericParameters::get_BackupLocation(path); }
  HRESULT put_BackupLocation(BSTR path) override { return CKSGenericParameters::put_BackupLocation(path); }
  HRESULT get_TraceOn(VARIANT_BOOL* on) override { return CKSGenericParameters::get_TraceOn(on); }
  HRESULT put_TraceOn(VARIANT_BOOL on) override { return CKSGenericParameters::put_TraceOn(on); }
  HRESULT get_TraceName(BSTR* name) override { return CKSGenericParameters::get_TraceName(name); }
  HRESULT put_TraceName(BSTR name) override { return CKSGenericParameters::put_TraceName(name); }
  HRESULT get_EngineName(BSTR* name) override { return CKSGenericParameters::get_EngineName(name); }
  HRESULT get_RootPath(BSTR* path) override { return CKSGenericParameters::get_RootPath(path); }
  HRESULT get_DataPath(BSTR* path) override { return CKSGenericParameters::get_DataPath(path); }
  HRESULT get_MaximumCacheSize(LONG* size) override { return CKSGenericParameters::get_MaximumCacheSize(size); }
  HRESULT put_MaximumCacheSize(LONG size) override { return CKSGenericParameters::put_MaximumCacheSize(size); }
  HRESULT get_DetachRetention(LONG* retention) override {
    return CKSGenericParameters::get_DetachRetention(retention);
  }
  HRESULT put_DetachRetention(LONG retention) override {
    return CKSGenericParameters::put_DetachRetention(retention);
  }

  // IKSQuarrystoreParameters
  HRESULT get_MaximumLogSize(LONG* size) override;
  HRESULT put_MaximumLogSize(LONG size) override;
  HRESULT get_MinimumSnapshotInterval(LONG* interval) override;
  HRESULT put_MinimumSnapshotInterval(LONG interval) override;
  // IInternalKSQuarrystoreParameters2
  HRESULT get_AllowSnapshot(LONG* allow) override;
  HRESULT put_AllowSnapshot(LONG allow) override;
  HRESULT get_CreateSnapshotForExistingLog(LONG* create) override;
  HRESULT put_CreateSnapshotForExistingLog(LONG create) override;

 protected:
  ~CKSQuarrystoreParameters() override;
  void* GetInterface(REFIID iid) override;
  // "Databasename" up to its last separator ("\" or "/"), unless that separator is among the first three characters
  // (a file in a drive's root keeps its whole text).
  HRESULT DataPathText(std::u16string& path) override;
};

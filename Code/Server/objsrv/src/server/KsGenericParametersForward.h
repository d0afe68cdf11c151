// Forwarding of the operations that a data store's parameter faces share with the generic chain: a class that
// derives CKSGenericParameters and further faces over IKSGenericParameters must name one final overrider for each,
// and every face answers the generic base's value. Put the macros in the public section of the class.
#pragma once

#define KS_FORWARD_GENERIC_PARAMETERS                                                                            \
  HRESULT get_DataStoreName(BSTR* name) override { return CKSGenericParameters::get_DataStoreName(name); }      \
  HRESULT get_BackupLocation(BSTR* path) override { return CKSGenericParameters::get_BackupLocation(path); }    \
  HRESULT put_BackupLocation(BSTR path) override { return CKSGenericParameters::put_BackupLocation(path); }     \
  HRESULT get_TraceOn(VARIANT_BOOL* on) override { return CKSGenericParameters::get_TraceOn(on); }              \
  HRESULT put_TraceOn(VARIANT_BOOL on) override { return CKSGenericParameters::put_TraceOn(on); }               \
  HRESULT get_TraceName(BSTR* name) override { return CKSGenericParameters::get_TraceName(name); }              \
  HRESULT put_TraceName(BSTR name) override { return CKSGenericParameters::put_TraceName(name); }               \
  HRESULT get_EngineName(BSTR* name) override { return CKSGenericParameters::get_EngineName(name); }            \
  HRESULT get_RootPath(BSTR* path) override { return CKSGenericParameters::get_RootPath(path); }                \
  HRESULT get_DataPath(BSTR* path) override { return CKSGenericParameters::get_DataPath(path); }

#define KS_FORWARD_CACHE_PARAMETERS                                                                              \
  HRESULT get_MaximumCacheSize(LONG* size) override { return CKSGenericParameters::get_MaximumCacheSize(size); } \
  HRESULT put_MaximumCacheSize(LONG size) override { return CKSGenericParameters::put_MaximumCacheSize(size); }  \
  HRESULT get_DetachRetention(LONG* retention) override {                                                        \
    return CKSGenericParameters::get_DetachRetention(retention);                                                 \
  }                                                                                                              \
  HRESULT put_DetachRetention(LONG retention) override {                                                         \
    return CKSGenericParameters::put_DetachRetention(retention);                                                 \
  }

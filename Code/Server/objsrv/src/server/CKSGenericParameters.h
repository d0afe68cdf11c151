// CKSGenericParameters: the common base of the engine parameter objects. It knows where a property lives
// (HKLM\<root>\Installed DataStores, the data store's subkey when the object has a data store, then the engine
// service's subkey) and reads and writes single values there. It holds no open key and no cached value, so every
// read sees the registry as it is at that moment.
//
// Threads: none of its own; the registry serialises single value accesses.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/BStr.h>
#include <objsrv/KsomParameters.h>

#include <initializer_list>
#include <string>

class CKSGenericParameters : public CKSObjectCounter, public IKSGenericParameters4 {
 public:
  KS_FORWARD_TO_CKSBASE

  // IKSGenericParameters
  HRESULT get_DataStoreName(BSTR* name) override;
  HRESULT get_BackupLocation(BSTR* path) override;
  HRESULT put_BackupLocation(BSTR path) override;
  HRESULT get_TraceOn(VARIANT_BOOL* on) override;
  HRESULT put_TraceOn(VARIANT_BOOL on) override;
  HRESULT get_TraceName(BSTR* name) override;
  HRESULT put_TraceName(BSTR name) override;
  HRESULT get_EngineName(BSTR* name) override;
  HRESULT get_RootPath(BSTR* path) override;
  HRESULT get_DataPath(BSTR* path) override;
  // IKSGenericParameters2
  HRESULT get_MaximumCacheSize(LONG* size) override;
  HRESULT put_MaximumCacheSize(LONG size) override;
  HRESULT get_DetachRetention(LONG* retention) override;
  HRESULT put_DetachRetention(LONG retention) override;
  HRESULT get_RelativeCacheSize(LONG* size) override;
  HRESULT put_RelativeCacheSize(LONG size) override;
  HRESULT get_LocalDataPath(BSTR* path) override;
  // IKSGenericParameters3
  HRESULT get_EnableFullTextSearch(VARIANT_BOOL* enabled) override;
  HRESULT get_FullTextCatLocation(BSTR* path) override;
  HRESULT put_FullTextCatLocation(BSTR path) override;
  HRESULT get_FTIRootPath(BSTR* path) override;
  HRESULT put_FTIRootPath(BSTR path) override;
  HRESULT ResetFullTextLocations() override;
  // IKSGenericParameters4
  HRESULT get_ExtendedMemory_Blocks(LONG* blocks) override;
  HRESULT put_ExtendedMemory_Blocks(LONG blocks) override;
  HRESULT get_ExtendedMemory_BlockSize(LONG* size) override;
  HRESULT put_ExtendedMemory_BlockSize(LONG size) override;
  HRESULT get_ExtendedMemory_EnableCache(LONG* enable) override;
  HRESULT put_ExtendedMemory_EnableCache(LONG enable) override;
  HRESULT get_RepairImportAutoMemory(LONG* automatic) override;
  HRESULT put_RepairImportAutoMemory(LONG automatic) override;
  HRESULT get_UseWindowsSearch(VARIANT_BOOL* use) override;
  HRESULT put_UseWindowsSearch(VARIANT_BOOL use) override;
  HRESULT get_FullTextMachine(BSTR* machine) override;
  HRESULT get_FullTextUserName(BSTR* name) override;
  HRESULT get_FullTextUserDomain(BSTR* domain) override;
  HRESULT get_EnableAudit(VARIANT_BOOL* enabled) override;
  HRESULT get_AuditConnectionString(BSTR* connection) override;
  HRESULT put_AuditConnectionString(BSTR connection) override;
  HRESULT get_AuditTableName(BSTR* table) override;
  HRESULT put_AuditTableName(BSTR table) override;
  HRESULT ClearAuditSettings() override;
  HRESULT get_NotificationsConnectionString(BSTR* connection) override;
  HRESULT put_NotificationsConnectionString(BSTR connection) override;
  HRESULT get_Quarrycache(VARIANT_BOOL* on) override;
  HRESULT put_Quarrycache(VARIANT_BOOL on) override;

 protected:
  // Where a value lives: the data store's key (the container key for an engine-wide object) or one of the
  // engine's service subkeys below it.
  enum class Where { DataStoreKey, CompoundItemService, StreamService };

  // dataStoreName: empty for an engine-wide object. engineName: the engine's display name for a data store
  // object, the library's file name for an engine-wide one.
  CKSGenericParameters(std::u16string dataStoreName, std::u16string engineName);
  ~CKSGenericParameters() override;
  void* GetInterface(REFIID iid) override;

  // Getters and setters of one value; each opens the key for this call only. A missing or unreadable number
  // gives fallback (its type is not checked); a missing text gives fallback.
  HRESULT GetNumber(Where where, const OLECHAR* value, DWORD fallback, LONG* out);
  HRESULT PutNumber(Where where, const OLECHAR* value, DWORD data);
  HRESULT GetFlag(Where where, const OLECHAR* value, VARIANT_BOOL* out, HRESULT nullOut = E_POINTER);
  HRESULT GetText(Where where, const OLECHAR* value, const OLECHAR* fallback, BSTR* out);
  HRESULT PutText(Where where, const OLECHAR* value, BSTR text);
  HRESULT DeleteValues(Where where, std::initializer_list<const OLECHAR*> values);

  // The value read, or fallback. present: whether the value could be read. Fails only when the key cannot be
  // opened.
  HRESULT ReadText(Where where, const OLECHAR* value, const OLECHAR* fallback, std::u16string& text,
                   bool* present = nullptr);
  HRESULT ReadNumber(Where where, const OLECHAR* value, DWORD fallback, DWORD& data, bool* present = nullptr);
  HRESULT Handout(const std::u16string& text, BSTR* out);

  // The data path as this engine computes it (the text; the interface getter wraps it).
  virtual HRESULT DataPathText(std::u16string& path);
  HRESULT LocalDataPathText(std::u16string& path);
  // The base folder of the full-text files when their location is "*".
  HRESULT FullTextBaseFolder(std::u16string& folder);

  const std::u16string& DataStoreName() const { return dataStoreName_; }
  const std::u16string& EngineNameText() const { return engineName_; }

 private:
  static const OLECHAR* ServiceOf(Where where);
  std::u16string KeyPath(Where where) const;
  HRESULT OpenForWrite(Where where, HKEY* key);

  std::u16string dataStoreName_;
  std::u16string engineName_;
};

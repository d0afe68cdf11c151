// CKSRunningKSObjects: the live-object cache of a section. Open persistent objects are found by their 128-bit
// ID, so that opening an object that is open already gives the same object. An entry may hold one reference
// on its object (to keep it alive between uses); those references are dropped when "ObjectsCacheDepth" entries
// are reached. A second, keyed table stores any object under (object ID, 16-byte key).
//
// 256 buckets per table, chosen by the exclusive-or of the ID's 16 bytes; linear search inside a bucket.
// Threads: no locking. A section's cache is used on the section's apartment thread; a process-wide instance
// is used under its owner's lock.
#pragma once

#include "CKSBase.h"

#include <Com/ComPtr.h>

#include <objsrv/KsomObject.h>

#include <vector>

struct IKSRunningObjectsMember;

class CKSRunningKSObjects final : public CKSBase {
 public:
  static constexpr int kBuckets = 256;

  // Reads the limit: HKLM\<root>\OML "ObjectsCacheDepth" (four bytes, type not examined); 0 or unreadable
  // means no limit (0xFFFFFFFF).
  CKSRunningKSObjects();

  // Enters object (asked for IKSObject and its ID); with hold the cache keeps one reference. Flushes first when
  // the entry count has reached the limit. The object learns of the cache (IKSRunningObjectsMember) and must
  // call Remove while it is destroyed; an object without that hook is not entered (E_NOINTERFACE), since the
  // cache would keep a pointer to it after its end. S_OK; the object's failure unreported; E_OUTOFMEMORY raised.
  HRESULT Add(IUnknown* object, LONG hold);
  // S_OK and the first entry's object with a reference for the caller; S_FALSE (out untouched) when absent.
  HRESULT Find(REFGUID id, IKSObject** object);
  // Takes the first entry with object's ID out of the ID table (a held reference is not released: the object
  // calls this while it dies). S_OK; E_FAIL when absent; the object's failure to give its ID.
  HRESULT Remove(IKSObject* object);
  // Releases every reference the cache holds: the keyed table is emptied; held entries of the ID table become
  // not-held (their objects may die and remove themselves). S_OK.
  HRESULT Flush();
  void FlushIfFull();

  // Enters object (may be null; counted when not) under (id, key). E_UNEXPECTED raised when the pair exists
  // (the stored object stays); E_OUTOFMEMORY raised.
  HRESULT AddKeyed(REFGUID id, REFGUID key, IUnknown* object);
  // S_OK and the object of the first matching pair (with a reference, null when stored null); S_FALSE when
  // absent.
  HRESULT FindKeyed(REFGUID id, REFGUID key, IUnknown** object);

  ULONG EntryCount() const { return count_; }
  ULONG Limit() const { return limit_; }
  static int BucketOf(REFGUID id);

 protected:
  // Drops the held references and tells the remaining objects that the cache is gone, so none is left with a
  // pointer to a destroyed cache.
  ~CKSRunningKSObjects() override;

 private:
  struct Entry {
    GUID id;
    IKSObject* object;                // not counted unless held
    IKSRunningObjectsMember* member;  // the same object's hook, not counted
    ComPtr<IKSObject> held;           // the cache's reference on object; empty when not held
  };
  struct KeyedEntry {
    GUID id;
    GUID key;
    ComPtr<IUnknown> object;
  };

  bool ReleaseOneHeld(std::vector<Entry>& bucket);

  std::vector<Entry> ids_[kBuckets];
  std::vector<KeyedEntry> keyed_[kBuckets];
  ULONG count_ = 0;
  ULONG limit_ = 0xFFFFFFFF;
};

// The process's security records, one per data store (found by name without regard to case, created on first use
// and kept until the process ends): the data store's shared descriptors, and per distinct caller standing (the
// token's user SID and its enabled groups) an identity entry with the caller's rights on each shared descriptor.
// An account that joined or left a group since an entry was made has another standing, so its next section makes
// an entry of its own instead of taking the rights the old groups gave.
//
// Guards (order: list lock, descriptor lock, identity lock):
//   - KsSecurityStoreListLock(): the list of records (shared to find a record, exclusive to add one). Records never
//     move or go away, so a record found stays valid without the lock.
//   - descriptorLock: loaded and descriptors (exclusive to load or add, shared to read).
//   - identityLock: identities and everything in them (exclusive to change anything, shared to read).
#pragma once

#include "CRWLock.h"

#include <Base/CvMutex.h>
#include <Base/Guid.h>
#include <Base/ThreadSafety.h>
#include <Base/Types.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <atomic>
#include <string>
#include <vector>

// A shared descriptor: its value (VT_ARRAY|VT_UI1) and the ID of its engine item.
struct KsDescriptorEntry {
  VariantValue value;
  GUID id{};
};

// The rights of one caller on one shared descriptor.
struct KsDescriptorMask {
  GUID id{};
  DWORD mask = 0;
};

// One caller (by SID and enabled groups) of the data store. useCount 0 marks a free slot.
struct KsIdentityEntry {
  LONG useCount = 0;
  std::vector<BStr> denied;  // ID texts of the shared descriptors whose mask lacks the read right
  std::vector<KsDescriptorMask> masks;
  HANDLE token = nullptr;  // owned: an impersonation duplicate of the caller's token
  std::vector<BYTE> sid;
  std::vector<BYTE> groups;  // the token's enabled group SIDs, sorted and one after another

  // Frees everything and marks the slot free.
  void Empty();
  // The mask of the shared descriptor id; false when the entry has none for it.
  bool MaskOf(REFGUID id, DWORD* mask) const;
};

struct KsSecurityStoreRecord {
  std::u16string name;
  CRWLock descriptorLock;
  bool loaded CV_GUARDED_BY(descriptorLock) = false;
  std::vector<KsDescriptorEntry> descriptors CV_GUARDED_BY(descriptorLock);
  CRWLock identityLock;
  std::vector<KsIdentityEntry> identities CV_GUARDED_BY(identityLock);

  // The in-use entry of sid with groups (searched from the last backwards), or -1. Needs identityLock.
  long FindIdentity(const std::vector<BYTE>& sid, const std::vector<BYTE>& groups) const
      CV_REQUIRES_SHARED(identityLock);
  // A free slot, or a new one at the end. Needs identityLock exclusively.
  long FreeIdentitySlot() CV_REQUIRES(identityLock);

  // Kept answers: the items whose descriptors some section of the process keeps an answer of (see
  // CKSSecurity::Generation). A descriptor written on one of them, through any section, advances watchedWrites and
  // ends every watch: each keeper watches its items again when it reads them again.
  CvMutex watchLock;
  std::vector<GUID> watched CV_GUARDED_BY(watchLock);
  std::atomic<unsigned long long> watchedWrites{0};
  // Watches the item id. E_OUTOFMEMORY (not watched).
  HRESULT Watch(REFGUID id);
  // A descriptor is about to be written on the item id (null: an item whose ID could not be had).
  void NoteDescriptorWrite(const GUID* id);
};

CRWLock& KsSecurityStoreListLock();
// The record of the data store name, added when absent. E_OUTOFMEMORY.
HRESULT KsFindOrAddSecurityStoreRecord(const OLECHAR* name, KsSecurityStoreRecord** record);
// Every record forgets what it kept: its descriptors are read again on next use, its idle identities are freed
// and every watch ends. Records stay where they are (sections hold them). For a process that switches state
// roots between vaults of the same name (tests).
void KsForgetSecurityStoreRecords();

// CClassInheritanceInfo: how a new object of one class takes its security from the parent it is linked below,
// read once from the class's item and kept in a process-wide cache: the class's own inheritance style
// ("ClassPropertySet._INHERITANCESTYLE"), and its storages (children under the storage link) in link order, each
// with its ID and its style ("StoragePropertySet._INHERITANCESTYLE"). A class that is not stored is an answer too
// (IsStored false): the vault's root and the schema's own objects while the bootstrap schema is being made.
//
// The styles are written at the class's context level (effectivity 2), so they are read along a context path: the
// one of the object the new child is linked below. The cache is keyed by (class ID, the vault's full name, that
// path), and forgotten like the role-based settings (KsClassFactsForgetting.h): when the class's style, a
// storage's style or the class's storage links are written through the object layer, and again when the writing
// section's transaction ends.
//
// Threads: shared by every section of the process; lookups and insertions run under one lock, held for the whole
// of a lookup including the engine reads of a miss.
#pragma once

#include "CKSBase.h"
#include "KsModelIds.h"

#include <vector>

// The two style attributes.
inline constexpr OLECHAR kKsClassInheritanceStyle[] = u"ClassPropertySet._INHERITANCESTYLE";
inline constexpr OLECHAR kKsStorageInheritanceStyle[] = u"StoragePropertySet._INHERITANCESTYLE";

struct IKSCompoundItemService;
struct IKSInternalSection;
struct IKSItem;

class CClassInheritanceInfo final : public CKSBase {
 public:
  struct Storage {
    GUID id;
    LONG style;
  };

  CClassInheritanceInfo() = default;

  // Reads the facts of classId through service along the context path levelIds (innermost first). A class that
  // is not stored loads as such; any other read failure is taken over.
  HRESULT Load(IKSCompoundItemService* service, REFGUID classId, const std::vector<GUID>& levelIds);

  bool IsStored() const { return stored_; }
  // 1: the parent's own descriptor, 2: the one the parent keeps for the key, anything else: none.
  LONG Style() const { return style_; }
  const std::vector<Storage>& Storages() const { return storages_; }

 private:
  ~CClassInheritanceInfo() override = default;
  HRESULT ReadStyle(IKSItem* item, const OLECHAR* name, std::vector<GUID>& levelIds, LONG* style);

  bool stored_ = false;
  LONG style_ = 0;
  std::vector<Storage> storages_;
};

// The cached facts of classId in section's vault along the context path of levelCount levelIds (counted, never
// null on success), read on a miss. Failures are taken over into error and keep nothing.
HRESULT KsGetClassInheritanceInfo(CKSError& error, IKSInternalSection* section, REFGUID classId, LONG levelCount,
                                  const GUID* levelIds, CClassInheritanceInfo** info);
// Forgets the cached facts of classId in every vault.
void KsForgetClassInheritanceInfo(REFGUID classId);
// Forgets the facts of every class (a storage's style changed: a storage does not know its classes cheaply).
void KsForgetEveryClassInheritanceInfo();
// Empties the cache (tests; library unload).
void KsClearClassInheritanceCache();

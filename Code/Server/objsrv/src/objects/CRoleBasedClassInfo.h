// CRoleBasedClassInfo: the role-based settings of one class, read once from the class's item and kept in a
// process-wide cache: the privileges demanded to view, edit and create its objects ("_CAN_VIEW", "_CAN_EDIT",
// "_CAN_CREATE": a privilege name, or VT_NULL for no demand), its enclosure link kind and two switches.
//
// The cache is keyed by (class ID, the vault's full name), so that two vaults whose classes share an ID never
// share their rights. An entry is forgotten when one of the class's role-based attributes is written through
// the object layer (KsForgetRoleBasedClassInfo), so that a running process sees changed rights, and again when
// the writing section's transaction ends (KsClassFactsForgetting.h).
//
// Threads: the cache is shared by every section of the process; lookups and insertions run under one lock,
// held for the whole of a lookup including the engine reads of a miss.
#pragma once

#include "CKSBase.h"

#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

struct IKSInternalSection;
struct IKSItem;

class CRoleBasedClassInfo final : public CKSBase {
 public:
  CRoleBasedClassInfo() = default;

  // Reads the settings from classItem (no context levels); section turns the enclosure link kind's text into
  // its ID. E_UNEXPECTED for a value of another type; a read failure is taken over from the item.
  HRESULT Load(IKSInternalSection* section, IKSItem* classItem);

  const VARIANT& CanView() const { return canView_.Get(); }
  const VARIANT& CanEdit() const { return canEdit_.Get(); }
  const VARIANT& CanCreate() const { return canCreate_.Get(); }
  const GUID& EnclosureLinkRole() const { return enclosureLinkRole_; }
  bool IsEnclosure() const { return isEnclosure_; }
  bool ObjHasAddSecurity() const { return objHasAddSecurity_; }

 private:
  ~CRoleBasedClassInfo() override = default;
  HRESULT ReadRight(IKSItem* classItem, const OLECHAR* name, VariantValue& value);
  HRESULT ReadSwitch(IKSItem* classItem, const OLECHAR* name, bool* value);

  VariantValue canView_;
  VariantValue canEdit_;
  VariantValue canCreate_;
  GUID enclosureLinkRole_{};
  bool isEnclosure_ = false;
  bool objHasAddSecurity_ = false;
};

// The cached info of item's class in section's vault (counted), read on a miss. *info null and S_OK when the
// class item does not exist. Failures are taken over into error.
HRESULT KsGetRoleBasedClassInfo(CKSError& error, IKSInternalSection* section, IKSItem* item,
                                CRoleBasedClassInfo** info);
// Forgets the cached info of classId in every vault (its role-based attributes changed).
void KsForgetRoleBasedClassInfo(REFGUID classId);
// Whether name is one of the class attributes the cache keeps.
bool KsIsRoleBasedClassAttribute(const OLECHAR* name);
// Empties the cache (tests; library unload).
void KsClearRoleBasedClassCache();

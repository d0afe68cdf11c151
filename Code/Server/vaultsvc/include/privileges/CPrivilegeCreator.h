// CPrivilegeCreator: creates privilege objects in a vault's role-based security definition from descriptors, ties a
// privilege to the configuration object it belongs to, grants new privileges to every user role, and carries the
// privileges of a configuration object through its rename and deletion.
//
// A configuration object's own privilege has the key "<descriptor key>_<internal name of the object>", which is how
// the object layer's check qualified by name (HasPrivilegeByName, flag 1) finds it; a rename therefore renames the
// privilege with the object, before the object's own name changes.
//
// A creator lives for one operation of its owner (the model object on whose error object failures are raised) and
// holds the vault's meta store and security definition. Loops stop at the first failure; a failure after the vault
// was changed revokes the section's transaction, so no half-made set of privileges can be committed. Threads: the
// owner's apartment only.
#pragma once

#include "edm/KsSchemaTables.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <memory>
#include <vector>

namespace edm {

class CKSEDMBase;

class CPrivilegeCreator {
 public:
  // Options of CreatePrivilege.
  static constexpr LONG kReuse = 1;             // an existing privilege of the key is taken (and refreshed)
  static constexpr LONG kGrantToAll = 2;        // a privilege this call creates is granted to every user role
  static constexpr LONG kChangePrivilege = 4;   // "Assign Roles" becomes the definition's role-change privilege

  // A creator for the vault of section (any face of the object layer's section). E_POINTER raised on owner's error
  // object for a null out pointer; the section's and meta store's failures taken over.
  static HRESULT Create(CKSEDMBase* owner, IUnknown* section, std::unique_ptr<CPrivilegeCreator>* out);
  ~CPrivilegeCreator() = default;

  // The privilege of descriptor, into *out (may be null; counted). object: the persistent object of the
  // configuration object the privilege belongs to (its key is then qualified by the object's internal name and the
  // object becomes its associated object), or null for a vault-wide privilege. category: null for the
  // descriptor's. Without kReuse an existing key is refused by the object layer (KSOM_E_PRIVILEGEALREADYEXISTS).
  // A reused privilege takes the descriptor's display name, category and numbers, and is never granted again.
  HRESULT CreatePrivilege(const KsPrivilegeDescriptor& descriptor, IUnknown* object, const OLECHAR* category,
                          LONG options, IKSPrivilege** out);
  // Adds privilege to every user role of the vault, the first one included; a role that holds it already keeps it.
  HRESULT GrantToAllRoles(IKSPrivilege* privilege);
  // The qualified key of descriptorKey for object (a persistent object): "<key>_<internal name>".
  HRESULT QualifiedKey(const OLECHAR* descriptorKey, IUnknown* object, BSTR* key);
  // Renames the privileges that descriptors[0..count) define for object to newName's keys. Called before the
  // object's own internal name changes. A privilege that is missing fails the call (KSOM_E_PRIVILEGENOTFOUND).
  HRESULT RenameObjectPrivileges(IUnknown* object, const OLECHAR* newName, const KsPrivilegeDescriptor* descriptors,
                                 size_t count);
  // Removes the privileges that descriptors[0..count) define for object (being deleted); missing ones are skipped.
  HRESULT RemoveObjectPrivileges(IUnknown* object, const KsPrivilegeDescriptor* descriptors, size_t count);

  // Upgrade steps that split or replace a privilege: every holder of the privilege oldKey (qualified by object when
  // one is given) is given the privileges of keys[0..count) as well (qualified the same way), and with removeOld
  // loses the old one, which then leaves the vault. A missing old privilege leaves nothing to do (S_OK); a missing
  // new one fails the call (KSOM_E_OBJECTNOTFOUND) and nothing of the step is kept.
  HRESULT GrantWithExistingPrivilege(IUnknown* object, const OLECHAR* oldKey, const OLECHAR* const* keys,
                                     size_t count, bool removeOld);
  // The same for vault-wide keys, and the collection of privileges document types can grant takes the new ones in
  // place of the old one as well.
  HRESULT GrantWithExistingPrivilegeEx(const OLECHAR* oldKey, const OLECHAR* const* keys, size_t count,
                                       bool removeOld);

  IKSRoleBasedSecurityDefinition* Definition() const { return definition_.Get(); }

 private:
  explicit CPrivilegeCreator(CKSEDMBase* owner) : owner_(owner) {}
  HRESULT FindOrCreate(BSTR key, BSTR displayName, LONG options, IKSPrivilege** privilege, bool* created);
  HRESULT Describe(IKSPrivilege2* privilege, const KsPrivilegeDescriptor& descriptor, const OLECHAR* category);
  HRESULT Associate(IKSPrivilege2* privilege, IUnknown* object, bool created);
  HRESULT RemoveKeys(IUnknown* object, const KsPrivilegeDescriptor* descriptors, size_t count);
  HRESULT Abort(HRESULT hr);
  HRESULT Migrate(IUnknown* object, const OLECHAR* oldKey, const OLECHAR* const* keys, size_t count, bool removeOld,
                  bool withDocumentTypes);
  HRESULT KeyOf(IUnknown* object, const OLECHAR* key, BSTR* out);
  HRESULT FindPrivilegeObject(const OLECHAR* key, IKSObject** privilege);
  HRESULT MoveHolders(IKSObject* old, REFGUID link, const std::vector<ComPtr<IKSObject>>& replacements,
                      bool removeOld);

  CKSEDMBase* owner_;  // not counted: the creator lives within one of its operations
  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSRoleBasedSecurityDefinition> definition_;
  ComPtr<IKSObject> metaStoreObject_;  // the meta store's persistent object, found on first use
};

}  // namespace edm

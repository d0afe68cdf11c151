// The document model's schema as the registration installs it into a vault's meta store: its classes with their
// behaviour classes and property sets, the property sets with their definitions, the storages, the privilege
// tables of the secured classes, the enclosure settings and the vault-wide privilege lists. Static data only.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>

#include <cstddef>

namespace edm {

// Property type codes of the object layer that the schema uses.
enum KsPropertyType : LONG {
  kKsTypeText = 1,
  kKsTypeShort = 3,
  kKsTypeLong = 4,
  kKsTypeBool = 7,
  kKsTypeDate = 8,
  kKsTypeBinary = 11,
};

// One property definition: its coded name ("_PETn_LOCAL_NAME", "_PETn_REMOTE_NAME" or a path expression), display
// name, type code, size and "_PROPERTY_LOCATION" (-1: the set's default).
struct KsPropertyRow {
  const char16_t* name;
  const char16_t* displayName;
  LONG type;
  SHORT size;
  LONG location;
};

struct KsPropertySetSpec {
  const char16_t* name;
  const char16_t* displayName;
  LONG location;  // the default property location of the set's rows
  const KsPropertyRow* rows;
  size_t count;
};

// A privilege: category, display name, key, document-type-security value (1 checked on documents, 2 granted by
// document types, 0 others), group and bit of its code, and whether a new one is granted to every user role.
struct KsPrivilegeDescriptor {
  const char16_t* category;
  const char16_t* displayName;
  const char16_t* key;  // null: an empty slot
  LONG documentTypeSecurity;
  LONG group;
  LONG bit;
  LONG toAllRoles;
};

// The 15 privilege roles of a role-based secured class, by slot.
enum KsClassPrivilegeSlot {
  kKsSlotRename,  // the privilege to change "CommonPropertySet._DISPLAYNAME"
  kKsSlotCreate,
  kKsSlotDelete,
  kKsSlotCreateWC,
  kKsSlotSubmitWC,
  kKsSlotRevokeWC,
  kKsSlotAssignWA,
  kKsSlotReleaseWA,
  kKsSlotRevokeWA,
  kKsSlotCreateOtherWC,
  kKsSlotSubmitOtherWC,
  kKsSlotRevokeOtherWC,
  kKsSlotView,
  kKsSlotEdit,
  kKsSlotListContent,
  kKsSlotCount,
};

struct KsClassPrivilege {
  KsClassPrivilegeSlot slot;
  KsPrivilegeDescriptor privilege;
};

// A storage of a class: name, display name, flag and option (written on every registration), element type (given
// at creation), and its view and edit privileges (null key: none).
struct KsStorageSpec {
  const char16_t* name;
  const char16_t* displayName;
  LONG flag;
  LONG elementType;
  LONG option;
  KsPrivilegeDescriptor view;
  KsPrivilegeDescriptor edit;
};

// The enclosure settings of a secured class: "_ISENCLOSURE" (-1: not written), the link class whose parent secures
// the class's objects (null: not written) and "_OBJHASADDSECURITY" (written when true).
struct KsEnclosureSpec {
  LONG isEnclosure;
  const GUID* linkRole;
  bool hasAdditionalSecurity;
};

// When a class's privileges and enclosure settings are written, relative to attaching its property sets.
enum class KsSecurityMoment { BeforeSets, AfterSets };

// The privilege table and enclosure settings of a secured class, and when they are written.
struct KsClassSecurity {
  const KsClassPrivilege* privileges;
  size_t privilegeCount;
  const KsEnclosureSpec* enclosure;  // null: none written
  KsSecurityMoment moment;
};

// One class of the schema: name, display name, behaviour class (registry form), the property sets attached in
// order, the class option (-1: not written), its storages (made before its own property sets when storagesFirst,
// else right after them) and its security settings (null: none).
struct KsClassSpec {
  const char16_t* name;
  const char16_t* displayName;
  const char16_t* behaviour;
  const char16_t* const* sets;
  size_t setCount;
  LONG option;
  const KsStorageSpec* storages;
  size_t storageCount;
  bool storagesFirst;
  const KsClassSecurity* security;
};

// The property sets (53: 52 filled and the routed-property set, made empty), looked up by name.
extern const KsPropertySetSpec kKsSchemaPropertySets[];
extern const size_t kKsSchemaPropertySetCount;
const KsPropertySetSpec* KsFindSchemaPropertySet(const char16_t* name);

// The classes (41) in the order they are installed.
extern const KsClassSpec kKsSchemaClasses[];
extern const size_t kKsSchemaClassCount;

// Property sets made between the classes: those made before the class of that index, in order (null-ended).
const char16_t* const* KsSchemaSetsBeforeClass(size_t classIndex);
// Property sets a class makes beside those it attaches: made right after its own sets (the routed-property set,
// made empty) or before them (the viewer set, whose failure is ignored).
const char16_t* KsSchemaSetAfterOwnSets(size_t classIndex);
const char16_t* KsSchemaOptionalSetBeforeOwnSets(size_t classIndex);

// The security of the classes other parts of the server make: a document type's class, a folder type's class and
// a work-area template's class.
extern const KsClassSecurity kKsDocumentTypeClassSecurity;
extern const KsClassSecurity kKsFolderTypeClassSecurity;
extern const KsClassSecurity kKsWorkAreaTemplateClassSecurity;

// The privileges of the vault root (the class of the meta store's own object).
extern const KsClassPrivilege kKsVaultRootPrivileges[];
extern const size_t kKsVaultRootPrivilegeCount;

// The vault-wide privilege lists, created in this order.
extern const KsPrivilegeDescriptor kKsPrivilegeListOne[];
extern const size_t kKsPrivilegeListOneCount;
extern const KsPrivilegeDescriptor kKsPrivilegeListTwo[];
extern const size_t kKsPrivilegeListTwoCount;

// The keys of the privileges that document types can grant, in order.
extern const char16_t* const kKsDocumentTypePrivilegeKeys[];
extern const size_t kKsDocumentTypePrivilegeKeyCount;

// The property set attached to the object layer's class of property sets ("KSPropertySet") at the end.
extern const char16_t kKsPropertySetOfPropertySets[];
extern const char16_t kKsClassOfPropertySets[];

}  // namespace edm

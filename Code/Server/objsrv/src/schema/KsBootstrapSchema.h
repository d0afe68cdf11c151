// The built-in (bootstrap) schema of every vault: sixteen classes, one for the root object and one for each
// kind of schema object, and ten property sets with their property definitions. Every schema object of a vault
// is an object of one of these classes; the meta store keeps each kind's class ID in an attribute of its own
// object and installs the tables below when it creates a vault's meta store.
//
// Texts are string-table ids (KsBootstrapText(n): the text number n of the schema's list), so that class and
// display names can come from a language module.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <span>

constexpr UINT kKsBootstrapTextBase = 3000;
constexpr UINT KsBootstrapText(UINT number) { return kKsBootstrapTextBase + number; }

// One property definition: name and display text ids, the property-definition type code and length.
struct KsBootstrapDefinition {
  UINT nameId;
  UINT displayId;
  LONG type;
  SHORT length;
};

struct KsBootstrapPropertySet {
  UINT nameId;
  UINT displayId;
  std::span<const KsBootstrapDefinition> definitions;
};

struct KsBootstrapKind {
  const OLECHAR* attribute;     // the meta-store attribute holding the class ID ("_CLASS_ROOT" ...)
  UINT nameId;                  // class name
  UINT displayId;               // display name
  const OLECHAR* wrapperClsid;  // written as the class's ProgID: the COM class that wraps its instances
  LONG inheritanceStyle;
  std::span<const UINT> propertySets;  // name ids of the bootstrap property sets attached to the class
  // Every object of the kind is part of the vault's configuration (made only by who may change it): classes,
  // property sets, extensions, storages, privileges, roles and their assignments, lookup lists and field-path
  // lists. Kept out: the root, property definitions (a routed one is made as it is first read), contexts (work
  // areas), lookup values and the field-path lists' levels and branches (the object layer files folders by them).
  bool configuration = false;
};

// The ten property sets in creation order (set 0 "CommonPropertySet", set 1 "PropertyDefPropertySet" ...).
std::span<const KsBootstrapPropertySet> KsBootstrapPropertySets();
// The sixteen kinds, index = kind.
std::span<const KsBootstrapKind> KsBootstrapKinds();
// The kind's entry; null for a kind outside 0-15.
const KsBootstrapKind* KsBootstrapKindOf(LONG kind);
// Whether progId, a class's ProgID, names the wrapper of a configuration kind (the braced CLSID, compared without
// regard to case); false for a null text.
bool KsNamesConfigurationKind(const OLECHAR* progId);

// Kinds the meta store and the other schema wrappers name.
enum KsBootstrapKindNumber : LONG {
  kKsKindRoot = 0,
  kKsKindMetaStore = 1,
  kKsKindClass = 2,
  kKsKindPropertyDef = 3,
  kKsKindPropertySet = 4,
  kKsKindComRef = 5,
  kKsKindStorage = 6,
  kKsKindContext = 7,
  kKsKindLookupList = 11,
  kKsKindLookupValue = 12,
  kKsKindFieldPathDefinition = 13,
  kKsKindFieldPathLevel = 14,
  kKsKindFieldPathBranch = 15,
};

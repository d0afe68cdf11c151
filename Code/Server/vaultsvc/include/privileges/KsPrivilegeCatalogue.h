// The privilege catalogue: the fixed vocabulary of privilege keys that clients see as numeric codes. 13 groups of
// at most 26 entries; the code of a group is (group + 1) << 24, the code of an entry its group's code with the bit
// 1 << index set, and a listing value is a group code with the bits of every held privilege of that group. Stored
// privileges keep a numbering of their own (their descriptors' group and number); clients see catalogue codes only.
//
// Static read-only data and free functions; any thread.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <cstdint>

namespace edm {

// The kind of a catalogue entry: which listings it appears in.
enum KsPrivilegeKind : LONG {
  kKsPrivilegeGeneral = 0,           // vault, baselines, folders, workflow, work areas, shared queries
  kKsPrivilegePerObject = 1,         // one privilege per configuration object, its key qualified by the object
  kKsPrivilegeDocument = 2,          // subject to document-type security
  kKsPrivilegeDocumentType = 3,      // creation and deletion of documents of a type
  kKsPrivilegePerFolderType = 4,     // one privilege per folder type
};

struct KsPrivilegeCatalogueEntry {
  const char16_t* key;  // null: an empty entry
  LONG kind;
};

constexpr LONG kKsPrivilegeGroupCount = 13;
constexpr LONG kKsPrivilegeEntriesPerGroup = 26;

// (group + 1) << 24 for group 0-12.
uint32_t KsPrivilegeGroupCode(LONG group);
// 1 << index for index 0-25.
uint32_t KsPrivilegeBit(LONG index);
// True for a position outside the catalogue (group > 12 or index > 25, both taken unsigned) or an empty entry.
bool KsPrivilegeCatalogueEntryIsEmpty(LONG group, LONG index);
// The key of a filled entry as a new BSTR (null when it cannot be allocated), and its kind. No range check: the
// caller tests the position with KsPrivilegeCatalogueEntryIsEmpty first.
BSTR KsPrivilegeCatalogueKey(LONG group, LONG index);
LONG KsPrivilegeCatalogueKind(LONG group, LONG index);
// The key that code (its top byte names the group) and the highest set bit of mask name, into *key (cleared
// first): S_OK; S_FALSE and no key for a position outside the catalogue or an empty entry; E_NOTIMPL for the code
// of group 5 alone (it has no entries); E_INVALIDARG for a zero mask or a code below the first group's;
// E_OUTOFMEMORY; E_POINTER for a null out pointer.
HRESULT KsPrivilegeKeyFromCode(uint32_t code, uint32_t mask, BSTR* key);
// Whether key equals (exactly, case counts) the key of one of the document-type privilege descriptors.
bool KsIsDocumentTypePrivilegeKey(const OLECHAR* key);

}  // namespace edm

// The check mode (a bit set the object layer interprets) and the kind of scope with which a single privilege is
// asked of the object layer, from the caller's flags and what is known of the key and the object.
//
// Pure function; any thread.
#pragma once

#include <Base/Types.h>

#include <cstdint>

namespace repository {

// Flags of a privilege question (the caller's long).
constexpr LONG kKsPrivilegeOnGivenObject = 0x01;   // also: document privileges
constexpr LONG kKsPrivilegeOnRootWorkArea = 0x02;
constexpr LONG kKsPrivilegeOnWorkPackage = 0x04;
constexpr LONG kKsPrivilegeOnObject = 0x08;
constexpr LONG kKsPrivilegeByKey = 0x10;
constexpr LONG kKsPrivilegeDocumentTypeRows = 0x20;
constexpr LONG kKsPrivilegeFolderAware = 0x40;
constexpr LONG kKsPrivilegeFolderType = 0x80;

enum class KsPrivilegeScope {
  kCaller,      // the caller's scope as given
  kObject,      // the object asked on
  kFolder,      // the folder asked on
  kFolderType,  // the folder's folder type
  kNone,        // no scope
};

struct KsPrivilegeCheck {
  LONG mode;
  KsPrivilegeScope scope;
};

struct KsPrivilegeQuestion {
  LONG flags;
  bool documentTypeKey;       // the key is one of the document-type privileges
  bool documentTypeSecurity;  // the vault uses document-type security
  bool isFolder;              // the object asked on is a folder
  bool hasFolderType;         // that folder has a folder type
  bool scopeGiven;            // the caller's scope is neither empty nor null
};

KsPrivilegeCheck KsPrivilegeCheckMode(const KsPrivilegeQuestion& question);

// Modes of a row of a user's privilege listing: the row's base mode (0x20 document privileges, 0x01 a document
// type's row, 0x80 a folder, 0x100 a folder with a folder type).
constexpr LONG kKsRowTypeRow = 0x01;
constexpr LONG kKsRowDocument = 0x20;
constexpr LONG kKsRowFolder = 0x80;
constexpr LONG kKsRowFolderType = 0x100;
// The value no entry is asked with.
constexpr LONG kKsPrivilegeNotAsked = -1;

// The check mode with which one catalogue entry of kind (edm::KsPrivilegeKind) and group code (group + 1) << 24
// is asked in a listing row of base mode rowMode, or kKsPrivilegeNotAsked when the row does not list that entry.
LONG KsPrivilegeRowMode(LONG kind, uint32_t groupCode, LONG rowMode, bool documentTypeSecurity, bool scopeGiven);

}  // namespace repository

// The two ends of an archiving, checked before the archive wizard goes on: the vault folder must be one the vault
// has, and the destination must be a folder that exists or can be made.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class ArchiveFolder {
 public:
  // Opens vault (a data store; its default vault) on computer (null: this computer) and finds folder in it, named
  // from the vault's root with or without the leading backslash ("\" or empty: the root); the first failure.
  // With lastArchiving, it also receives the folder's record of its last archiving: an array {destination text,
  // format name, date, revision choice} whose elements the folder never had are VT_NULL.
  static HRESULT Validate(const char16_t* computer, const char16_t* vault, const char16_t* folder,
                          VARIANT* lastArchiving = nullptr);
  // True when destination is a folder, or one can be made there (it is made and removed again).
  static bool CanWriteTo(const char16_t* destination);
};

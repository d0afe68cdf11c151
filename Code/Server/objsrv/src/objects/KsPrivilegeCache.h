// KsPrivilegeCache: the role-based privilege lists of users in enclosures, shared by every section of the
// process, so that objects of one enclosure opened in any section of the server take their list from one
// evaluation instead of reading assignments, roles and privileges again.
//
// An entry is found by (vault: its full name and data store ID; enclosure ID; the user's names: user, "*",
// groups) and is valid only for the enclosure's stamp at the time it was filled: the enclosure's assignment
// links (link object and role) and, for every role assigned there, the privileges the role grants, as the
// asking section sees them. Whoever asks reads the stamp first; any change to assignments or to the grants of an
// assigned role (committed by another section, or pending in the asking one) gives another stamp and so a fresh
// evaluation that replaces the entry. A section's pending changes therefore never reach another section through
// the cache: its stamp differs from theirs. The stamp holds the internal names of the assignments and of the
// granted privileges too (AppendName), since renaming one of them in place changes no link yet changes the list.
//
// Forget drops every entry of a vault (after an assignment operation of the object layer) and raises the
// generation, so that an evaluation that began before the change stores nothing.
//
// Threads: shared by every section; all members run under one process-wide lock, never held while the engine
// is called. The cache holds at most kMaxEntries entries and is emptied when a new one would pass that.
#pragma once

#include <Base/Types.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <cstdint>
#include <string>
#include <vector>

class KsPrivilegeCache {
 public:
  struct Key {
    std::u16string vault;
    GUID enclosure{};
    std::u16string names;  // the user's names, lower-cased, each ended by '\n'
  };

  static constexpr size_t kMaxEntries = 4096;

  // The key for vault, enclosure and the user's names (compared without regard to case).
  static Key MakeKey(std::u16string_view vault, REFGUID enclosure, const std::vector<std::u16string_view>& names);
  // The current generation; take it before an evaluation and hand it to Store.
  static uint64_t Generation();
  // Copies the list kept for key into *list when its stamp equals stamp. false when none (list untouched).
  static bool Find(const Key& key, const std::vector<GUID>& stamp, VariantValue* list);
  // Keeps a copy of list for key and stamp, replacing what was kept, unless the generation moved past
  // generation meanwhile. Copy failures keep nothing.
  static void Store(const Key& key, std::vector<GUID> stamp, const VARIANT& list, uint64_t generation);
  // Appends a name to stamp as it is (null text apart from every text): its length, then its characters.
  static void AppendName(std::vector<GUID>* stamp, const char16_t* text, size_t length);
  // Drops every entry of vault and raises the generation.
  static void Forget(std::u16string_view vault);
  // Empties the cache (tests).
  static void Clear();
  // Number of entries (tests and diagnostics).
  static size_t EntryCount();
};

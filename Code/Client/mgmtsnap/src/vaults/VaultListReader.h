// Reading the vault server's answers about its vaults: the installed data stores (one name per row, with the
// server's upgrade state and status bits in further columns when it gives them, and its engine, full-text switch
// and sections in three more when it describes them) and the sections of one data store.
#pragma once

#include "VaultState.h"

#include <Base/CString.h>
#include <Com/AutomationTypes.h>

#include <vector>

struct SectionEntry {
  CString name;
  CString secondName;
};

struct DataStoreEntry {
  CString name;
  VaultState state;
  // Set when the server described the data store in the same answer (its administrators' list does): then the
  // engine, full-text switch and sections below are what it read, and nothing more need be asked per data store.
  bool described = false;
  CString engine;     // empty: unknown
  int fullText = -1;  // 1 on, 0 off, -1 unknown
  std::vector<SectionEntry> sections;
};

class VaultListReader {
 public:
  // The data stores of an answer that is an array of VARIANTs of one or two dimensions; false for another shape.
  // Names beginning with "_" are the server's own (templates) and are left out.
  static bool ReadDataStores(const VARIANT& answer, std::vector<DataStoreEntry>* stores);
  // The sections of a data store: an array of VARIANTs each holding an array of {name, second name}. The walk
  // stops at the first element of another shape; a section without a name is left out (an action on its node would
  // name another section); one without a second name is shown by its name. False for another shape of the answer.
  static bool ReadSections(const VARIANT& answer, std::vector<SectionEntry>* sections);
};

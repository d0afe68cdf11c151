// The start pages a web location may open with: the vault's shared stored search queries that are marked for it,
// each shown under its caption (else its name) and kept by its identifier.
#pragma once

#include <Com/OleAuto.h>

#include <string>
#include <vector>

class StartPageList {
 public:
  struct Entry {
    std::u16string id;
    std::u16string text;
  };
  // The entries of the rows of the queries' table view (an array of row arrays): a row counts when its element 9
  // is a boolean true; its text is element 10 when that is a non-empty text, else element 3 when that is a text
  // (else the row is left out); its identifier is element 0 when that is a text.
  static std::vector<Entry> FromRows(const VARIANT& rows);
  // The position of the entry whose identifier is id, ignoring case; -1 when there is none.
  static int Find(const std::vector<Entry>& entries, const std::u16string& id);
};

// The leading columns of a link row, in the order the store's links table and the change-set spill both keep
// them: parent, child, link object, role, level, created, deleted, creating and deleting context, word, reserved,
// kind, written. The two keep their IDs differently, so the caller passes how to read one.
#pragma once

#include "Store.h"

#include <sqlite3.h>

#include <cstdint>

template <class ReadGuid>
StoreLink ReadLinkColumns(sqlite3_stmt* st, ReadGuid readGuid) {
  StoreLink l;
  l.key = {readGuid(st, 0), readGuid(st, 1), readGuid(st, 2), readGuid(st, 3)};
  l.level = readGuid(st, 4);
  l.created = sqlite3_column_double(st, 5);
  l.deleted = sqlite3_column_double(st, 6);
  l.createdContext = readGuid(st, 7);
  l.deletedContext = readGuid(st, 8);
  l.word = static_cast<uint32_t>(sqlite3_column_int64(st, 9));
  l.reserved = static_cast<uint32_t>(sqlite3_column_int64(st, 10));
  l.kind = sqlite3_column_int(st, 11);
  l.written = sqlite3_column_double(st, 12);
  return l;
}

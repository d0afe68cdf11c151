// DataServerImport: "a copy of a data store restricted to a set of items" into an empty one, IDs kept.
//
// The rows of the source database (items, attribute and link row versions, counters, the attribute
// catalogue, item options, declared properties, and the last moment and ID sequence, so that moments and IDs
// handed out later stay above the source's) are copied in one SQLite transaction of the target: either all of
// them arrive or none. With a member list only those items, their attributes and the links whose both ends are
// members come along. withHistory false keeps the row versions valid now only. The content streams of the
// copied items follow (after the database commit; a full disk there fails the import with the database rows
// already in place, which a repeated import into a fresh target replaces).
//
// Both stores on a database server: the same, in one server transaction (PgRows::ImportFrom; both must be in one
// database). One embedded and one on a server -> E_NOTIMPL.
//
// Errors (with error information): a target that holds items -> E_UNEXPECTED; SQLite failures as
// Store::SqlError; stream copies as StreamFolder; a stop asked by the progress sink -> KSCI_E_ABORTED.
#pragma once

#include <Base/Guid.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DataServerProgress;
class Store;

class DataServerImport {
 public:
  struct Side {
    std::shared_ptr<Store> store;
    std::string streamRoot;  // empty = no streams
  };
  static HRESULT Run(const Side& source, const Side& target, const std::optional<std::vector<GUID>>& members,
                     bool withHistory, DataServerProgress* progress);
};

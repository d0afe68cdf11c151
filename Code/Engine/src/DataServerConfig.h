// DataServerConfig: what the data server reads from a data store's registry key
// (HKLM\<product root>\Installed DataStores\<name>), and the registration of a data store's engine values.
//
// Paths in the registry are in the platform's form ("D:\Data\V1.hdb" or "/srv/data/V1.hdb"); Load resolves
// them into Linux paths through the drive table. All functions are safe from any thread (each call opens its
// own registry handles).
#pragma once

#include <Base/Guid.h>
#include <Engine/EngineCodes.h>

#include <cstdint>
#include <string>

// Class IDs written at registration and answered by the engine library.
extern const CLSID CLSID_KSDataServer;          // {B34AA9A8-B4A7-11D0-A75B-002018345407}
extern const CLSID CLSID_KSStreamService;       // {46115012-3B1B-11D1-B41D-002018345407}
extern const CLSID CLSID_KSStreamServiceHosted;  // {43691FC7-B702-4F50-8C63-5E4B32982ABC}
extern const CLSID CLSID_KSCompoundItemService;  // {B34AA9A3-B4A7-11D0-A75B-002018345407}
extern const CLSID CLSID_KSIdService;           // {B34AA9A7-B4A7-11D0-A75B-002018345407}

class DataServerConfig {
 public:
  // The kind of back end the data store's "DllName" names (engine library table): the embedded one (any name that is
  // not a server library's), a database server (QuorvelSQL, qs3sql, qs5sql) or Oracle (QuorvelORA, qs3ora, qs5ora).
  enum class Kind { Embedded, Server, Oracle };
  static Kind KindOfLibrary(const std::u16string& dllName);

  std::u16string keyPath;       // as given, relative to HKLM
  std::u16string name;          // the last component of keyPath
  std::u16string databaseText;  // CompoundItemService "Databasename" as stored
  std::string databasePath;     // resolved; empty when the value is missing or empty
  std::u16string rootPathText;  // StreamService "RootPath" as stored; empty when missing
  std::string streamRoot;       // resolved; empty when missing
  std::u16string dllName;       // CompoundItemService "DllName" (default "Quorvel.dll")
  Kind kind = Kind::Embedded;
  std::u16string backupLocation;  // CompoundItemService "BackupLocation" (empty when missing)
  // The server kind's CompoundItemService "Servername" (host, host:port or socket folder), "Datastorename" (the
  // database) and "Schemaname" (the data store's schema in it); empty for the other kinds.
  std::u16string serverName, datastoreName, schemaName;
  // The server kind's CompoundItemService "DatabaseNotCreated" nonzero: creating the data store makes its database
  // first (the object layer writes it for a store whose database nobody has made yet); zero or missing: the database
  // must exist.
  bool databaseNotCreated = false;
  // Cache and log sizing of CompoundItemService: MaximumCacheSize (MB, default 750) times RelativeCacheSize
  // (percent, default 70, held to 15-100) is the SQLite page cache of the writing connection; MaximumLogSize
  // (MB, default 8) is the size at which the write-ahead log is checkpointed and to which it is cut back.
  uint32_t cacheKiB = 750 * 1024 * 70 / 100;
  uint32_t logMegabytes = 8;
  // CompoundItemService "IdleConnectionTimeout" (milliseconds, default 60 s): how long a reading connection that
  // nobody takes stays open (Store::Configure).
  uint32_t idleConnectionMilliseconds = 60000;

  // Reads the key. A missing or empty Databasename falls back to "<LocalDataPath or DataPath>\<name>.hdb"
  // when either folder is given. The key missing -> KSCI_E_CANNOT_READ_REGISTRY; a path that cannot be resolved ->
  // KSCI_E_FILE_ERROR. A store of the Oracle kind, which this engine has no back end for ->
  // KSCI_E_ENGINE_NOT_AVAILABLE: never the embedded database in its place. A store of the server kind has no
  // database file (databasePath stays empty); one of its three server values missing or empty ->
  // KSCI_E_CANNOT_READ_REGISTRY. Error information is set on failure.
  HRESULT Load(const std::u16string& keyPath);

  // Writes CompoundItemService "Schemaname" (the server kind's rename).
  HRESULT SetSchemaName(const std::u16string& name);

  // The key holding the data stores' shared values (the server accounts): keyPath without its last component.
  std::u16string ContainerKey() const;

  // Writes CompoundItemService "Databasename" (the rename operation's registry side).
  HRESULT SetDatabaseText(const std::u16string& text);

  // The database text of a sibling file: databaseText's folder (text up to its last separator, both "\" and
  // "/" count) + separator + fileName + ".hdb".
  std::u16string SiblingDatabaseText(const std::u16string& fileName) const;

  // Registers a data store under keyPath with the engine's values: DefaultSection, DataServer, Services,
  // StreamService (RootPath, FTIRootPath "*"), CompoundItemService (DllName "qs5.dll", Databasename
  // "<dataPath>\<name>.hdb" and the cache and log defaults). An existing key is updated. For the tools that
  // set up data stores without the object layer, and for tests. A failed write -> HRESULT_FROM_WIN32 of it.
  static HRESULT Register(const std::u16string& keyPath, const std::u16string& rootPath,
                          const std::u16string& dataPath);
};


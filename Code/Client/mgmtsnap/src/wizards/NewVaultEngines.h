// The database engines a new vault can be made on: each as one bit, its display name, the "EngineType" value the
// server takes and its family (the embedded store, the database server store, Oracle).
#pragma once

#include <Base/Types.h>

#include <vector>

class NewVaultEngines {
 public:
  static constexpr LONG kEmbedded = 73;    // 1, 8, 64
  static constexpr LONG kDatabaseServer = 146;  // 2, 16, 128
  static constexpr LONG kOracle = 292;     // 4, 32, 256
  static constexpr LONG kAll = 511;

  struct Engine {
    LONG bit;
    UINT nameId;
    const char16_t* type;
    LONG family;
  };
  // The engines a server offering mask lists, in the table's order; all of them when mask is 0.
  static std::vector<const Engine*> Offered(LONG mask);
  static const Engine* Find(LONG bit);
  static const Engine* FindType(const char16_t* type);
};

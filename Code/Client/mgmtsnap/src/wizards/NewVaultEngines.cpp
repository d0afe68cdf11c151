#include "NewVaultEngines.h"

#include <KsTools/KsToolsParameters.h>

namespace {

using Engine = NewVaultEngines::Engine;

constexpr Engine kEngines[] = {
    {8, 818, u"Quarrystore 3", NewVaultEngines::kEmbedded},
    {16, 969, u"MS-SQL 3", NewVaultEngines::kDatabaseServer},
    {32, 970, u"Oracle 3", NewVaultEngines::kOracle},
    {64, 1600, u"Quarrystore 5", NewVaultEngines::kEmbedded},
    {128, 1601, u"MS-SQL 5", NewVaultEngines::kDatabaseServer},
    {256, 1602, u"Oracle 5", NewVaultEngines::kOracle},
    {1, 784, u"Quarrystore", NewVaultEngines::kEmbedded},
    {2, 724, u"MS-SQL", NewVaultEngines::kDatabaseServer},
    {4, 785, u"Oracle", NewVaultEngines::kOracle},
};

}  // namespace

std::vector<const Engine*> NewVaultEngines::Offered(LONG mask) {
  std::vector<const Engine*> offered;
  for (const Engine& engine : kEngines) {
    if (mask == 0 || (mask & engine.bit)) offered.push_back(&engine);
  }
  return offered;
}

const Engine* NewVaultEngines::Find(LONG bit) {
  for (const Engine& engine : kEngines) {
    if (engine.bit == bit) return &engine;
  }
  return nullptr;
}

const Engine* NewVaultEngines::FindType(const char16_t* type) { return Find(KsToolsDecodeEngineType(type)); }

#include "MaintenanceWizardCatalogue.h"

#include "MgmtsnapResIds.h"

namespace {

using Def = MaintenanceWizardDef;

const std::vector<Def>& Definitions() {
  static const std::vector<Def> definitions = {
      {kCmdRestartAfterRestore, 752, Def::kDetail1, {{914, 0, 0}, {918, 753, 754}, {917, 0, 0}}},
      {kCmdPrepareForBackup, 769, Def::kVault, {{923, 0, 0}, {921, 763, 764}, {922, 765, 766}, {919, 0, 0}}},
      {kCmdRecoveryLog,
       740,
       Def::kVault | Def::kDetail3 | Def::kDayCount,
       {{909, 0, 0}, {912, 741, 742}, {913, 745, 746}, {911, 743, 744}, {964, 795, 796}, {910, 0, 0}}},
      {kCmdStreamRecovery, 799, Def::kVault | Def::kDetail3, {{953, 0, 0}, {955, 800, 801}, {957, 802, 803}, {958, 0, 0}}},
      {kCmdConsistency, 806, Def::kVault, {{960, 0, 0}, {962, 804, 805}, {966, 0, 0}}},
      {kCmdNewWebLocation,
       771,
       Def::kVault | Def::kDetail1,
       {{942, 0, 0}, {946, 787, 788}, {954, 772, 773}, {939, 0, 0}}},
      {kCmdArchive,
       815,
       Def::kVault | Def::kDetail1 | Def::kDetail3,
       {{967, 0, 0},
        {968, 807, 808},
        {969, 809, 810},
        {972, 811, 812},
        {973, 826, 827},
        {1603, 1604, 1605},
        {970, 813, 814},
        {971, 0, 0}}},
      {kCmdRemoveHistory, 0, Def::kVault | Def::kDate | Def::kCoupledPickers, {{803, 0, 0}}, 610},
      {kCmdUnlockDocuments, 0, Def::kVault, {{978, 0, 0}}},
      {kCmdUnlockUserDocuments, 0, Def::kVault, {{1010, 0, 0}}},
  };
  return definitions;
}

}  // namespace

const MaintenanceWizardDef* MaintenanceWizardCatalogue::Find(LONG command) {
  for (const Def& definition : Definitions()) {
    if (definition.command == command) return &definition;
  }
  return nullptr;
}

// The snap-in's string ids (res/mgmtsnap.rc). A command's status-bar text and tooltip is the string of the
// command's id.
#pragma once

constexpr unsigned kIdsSnapinTitle = 500;        // "$PRODUCTNAME Administrator"
constexpr unsigned kIdsSnapinDescription = 501;  // the about text and the root's description in Computer Management
constexpr unsigned kIdsItemsStatus = 539;        // "||Items: %d"
constexpr unsigned kIdsProvider = 606;
constexpr unsigned kIdsRootName = 608;           // "$PRODUCTNAME Administrator (%ws)"
constexpr unsigned kIdsColumnDescription = 612;
constexpr unsigned kIdsColumnName = 613;
constexpr unsigned kIdsWebAccessName = 617;
constexpr unsigned kIdsLocalComputer = 620;
constexpr unsigned kIdsWebAccessDescription = 625;
constexpr unsigned kIdsColumnServiceStatus = 631;
constexpr unsigned kIdsNotAvailable = 636;
constexpr unsigned kIdsDefaultName = 639;        // "%1!ws! (default)"
constexpr unsigned kIdsLocal = 643;
constexpr unsigned kIdsVaultServerName = 644;
constexpr unsigned kIdsVaultServerDescription = 645;

constexpr unsigned kIdsColumnDisplayName = 615;
constexpr unsigned kIdsColumnEngine = 646;
constexpr unsigned kIdsColumnVault = 647;
constexpr unsigned kIdsColumnStatus = 1110;
constexpr unsigned kIdsColumnContentIndexing = 1111;
constexpr unsigned kIdsUnknown = 755;
constexpr unsigned kIdsEnabled = 1112;
constexpr unsigned kIdsDisabled = 1113;

// Commands.
constexpr long kCmdConnectToComputer = 32768;
constexpr long kCmdAbout = 32804;
constexpr long kCmdNewVault = 32773;
constexpr long kCmdPrepareForBackup = 32777;
constexpr long kCmdRestartAfterRestore = 32779;
constexpr long kCmdRecoveryLog = 32788;
constexpr long kCmdStartService = 32790;
constexpr long kCmdStopService = 32791;
constexpr long kCmdDeleteVault = 32792;
constexpr long kCmdOpenInConfigurator = 32793;
constexpr long kCmdMakeDefault = 32795;
constexpr long kCmdRemoveHistory = 32798;
constexpr long kCmdNewWebLocation = 32800;
constexpr long kCmdStopServiceToo = 32809;
constexpr long kCmdRestartService = 32810;
constexpr long kCmdUpgradeVaults = 32823;
constexpr long kCmdArchive = 32830;
constexpr long kCmdUnlockDocuments = 32831;
constexpr long kCmdStreamRecovery = 32828;
constexpr long kCmdConsistency = 32829;
constexpr long kCmdUnlockUserDocuments = 32841;
constexpr long kCmdDeleteWebLocation = 32796;
constexpr unsigned kIdsMainArea = 674;
constexpr unsigned kIdsScheduleBackup = 1056;
constexpr unsigned kIdsGlobalGroups = 1066;
constexpr unsigned kIdsUpgradeVaults = 1068;
constexpr unsigned kIdsStopDependents = 838;
constexpr unsigned kIdsLocationText = 610;
constexpr unsigned kIdsLocationTextAtMoment = 682;
constexpr unsigned kIdsConfirmDeleteLocation = 649;
constexpr unsigned kIdsConfirmDeleteVault = 541;

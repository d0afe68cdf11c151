// The snap-in's string ids (res/mgmtsnap.rc). A command's status-bar text and
// tooltip is the string of the command's id.
#pragma once

constexpr unsigned kIdsSnapinTitle = 500;        // "$PRODUCTNAME Administrator"
constexpr unsigned kIdsSnapinDescription = 501;  // the about text and the root's description in Computer Management
constexpr unsigned kIdsItemsStatus = 539;        // "||Items: %d"
constexpr unsigned kIdsProvider = 606;
constexpr unsigned kIdsRootName = 608;  // "$PRODUCTNAME Administrator (%ws)"
constexpr unsigned kIdsColumnDescription = 612;
constexpr unsigned kIdsColumnName = 613;
constexpr unsigned kIdsWebAccessName = 617;
constexpr unsigned kIdsLocalComputer = 620;
constexpr unsigned kIdsWebAccessDescription = 625;
constexpr unsigned kIdsColumnServiceStatus = 631;
constexpr unsigned kIdsNotAvailable = 636;
constexpr unsigned kIdsDefaultName = 639;  // "%1!ws! (default)"
constexpr unsigned kIdsLocal = 643;
constexpr unsigned kIdsVaultServerName = 644;
constexpr unsigned kIdsVaultServerDescription = 645;

// Commands.
constexpr long kCmdConnectToComputer = 32768;
constexpr long kCmdAbout = 32804;

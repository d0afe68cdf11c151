// The menus and toolbar buttons that each file-system service list shares with its items.
#pragma once

#include "FileServiceIds.h"
#include "MgmtsnapResIds.h"
#include "NodeClass.h"

#include <vector>

inline const std::vector<MenuItem> kFilterMenu{{MenuPlace::Top, kCmdAbout, u"&About..."},
                                               {MenuPlace::New, kCmdNewFilter, u"&Filter..."},
                                               {MenuPlace::Task, kCmdTestFilters, u"&Test Filters..."}};
inline const std::vector<LONG> kFilterButtons{kCmdNewFilter, 0, kCmdTestFilters};

inline const std::vector<MenuItem> kDriveMenu{{MenuPlace::Top, kCmdAbout, u"&About..."},
                                              {MenuPlace::New, kCmdNewDrive, u"&Drive..."},
                                              {MenuPlace::Task, kCmdNewDrive, u"&New Drive Wizard..."},
                                              {MenuPlace::Task, kCmdStartDrive, u"&Start Drive"},
                                              {MenuPlace::Task, kCmdStopDrive, u"Sto&p Drive"}};
inline const std::vector<LONG> kDriveButtons{kCmdNewDrive, 0, kCmdStartDrive, kCmdStopDrive};

inline const std::vector<MenuItem> kShareMenu{{MenuPlace::Top, kCmdAbout, u"&About..."},
                                              {MenuPlace::New, kCmdNewShare, u"&Share..."},
                                              {MenuPlace::Task, kCmdStartShare, u"&Start Share"},
                                              {MenuPlace::Task, kCmdStopShare, u"Sto&p Share"},
                                              {MenuPlace::Task, kCmdUseShareInServer, u"&Use in Server"}};
inline const std::vector<LONG> kShareButtons{kCmdNewShare, 0, kCmdStartShare, kCmdStopShare, 0, kCmdUseShareInServer};

// An item's result columns when it is shown by itself.
inline const std::vector<Column> kItemColumns{{kIdsColumnName, 200}, {kIdsColumnDescription, 350}};

// The ids of the vault file-system service's nodes: their commands (a command's status-bar text and tooltip is the
// string of its id) and the texts of res/mgmtsnap.rc they show.
#pragma once

// Commands.
constexpr long kCmdNewFilter = 32811;
constexpr long kCmdTestFilters = 32812;
constexpr long kCmdNewDrive = 32814;
constexpr long kCmdStartDrive = 32817;
constexpr long kCmdStopDrive = 32819;
constexpr long kCmdNewShare = 32820;
constexpr long kCmdStartShare = 32821;
constexpr long kCmdStopShare = 32822;
constexpr long kCmdUseShareInServer = 32824;

// Names and columns.
constexpr unsigned kIdsFileServiceName = 611;
constexpr unsigned kIdsColumnFilter = 614;
constexpr unsigned kIdsFileServiceDescription = 616;
constexpr unsigned kIdsFiltersName = 621;
constexpr unsigned kIdsFiltersDescription = 622;
constexpr unsigned kIdsDrivesDescription = 677;
constexpr unsigned kIdsDrivesName = 678;
constexpr unsigned kIdsColumnDrive = 679;
constexpr unsigned kIdsColumnAddress = 680;
constexpr unsigned kIdsColumnMappedTo = 683;
constexpr unsigned kIdsSharesName = 691;
constexpr unsigned kIdsSharesDescription = 692;
constexpr unsigned kIdsColumnPath = 694;
constexpr unsigned kIdsColumnShareStatus = 695;
constexpr unsigned kIdsColumnComment = 700;

// What a drive letter is mapped to.
constexpr unsigned kIdsMappingNotAvailable = 684;
constexpr unsigned kIdsMappingNone = 685;
constexpr unsigned kIdsMappingNetwork = 686;
constexpr unsigned kIdsMappingCdRom = 687;
constexpr unsigned kIdsMappingLocalDisk = 688;
constexpr unsigned kIdsMappingThisVault = 689;
constexpr unsigned kIdsMappingOtherVault = 690;

// A share's state on the network.
constexpr unsigned kIdsShareShared = 696;
constexpr unsigned kIdsShareNotShared = 697;
constexpr unsigned kIdsShareNotAvailable = 698;
constexpr unsigned kIdsShareOtherPath = 699;

// Filter tests and questions.
constexpr unsigned kIdsMaskMatches = 675;
constexpr unsigned kIdsMaskDoesNotMatch = 676;
constexpr unsigned kIdsConfirmDeleteFilter = 749;
constexpr unsigned kIdsConfirmDeleteDrive = 750;
constexpr unsigned kIdsConfirmDeleteShare = 751;
constexpr unsigned kIdsServerServiceNotStarted = 693;

// "Unable to access registry on computer '%2!ws!'.\n%1!ws!", for the pages' error box.
constexpr unsigned kIdsRegistryFailed = 22002;

// The pictures of the snap-in's nodes and commands: icons of the desktop's icon
// theme where one says what the node or command is, else Qt's own standard
// icons (a desktop without a theme, the offscreen tests).
#pragma once

#include <Console/ConsoleHost.h>

#include <QImage>
#include <vector>

// Image indices of the node classes.
enum NodeImage : int {
  kImageComputer = 0,
  kImageVaultServer = 1,
  kImageVault = 2,
  kImageWebAccess = 4,
  kImageWebLocation = 5,
  kImageFileSystemService = 7,
  kImageDrives = 8,
  kImageShares = 9,
  kImageShare = 10,
  kImageFilters = 11,
  kImageFilter = 12,
  kImageUsers = 13,
  kImageGroups = 14,
  kImageVaultWarning = 15,
  kImageVaultStopped = 16,
  kImageVaultUpgrade = 17,
  kImageVaultError = 18,
  kImageVaultBackup = 19,
  kImageVaultDefault = 20,
  kImageVaultNewer = 21,
  kImageUserManagement = 22,
  kImageUser = 23,
  kImageGroup = 24,
};

constexpr int kNodeImageSize = 16;
constexpr int kToolbarImageSize = 16;

// Loads every node image into the console's image list; the result of the last
// load.
HRESULT KsAddNodeImages(IImageList *images);
// The picture of one node image (a null image for an index without one).
QImage NodeImagePicture(int index);
// The toolbar pictures of commands, side by side in their order.
QImage CommandImageStrip(const std::vector<LONG> &commands);

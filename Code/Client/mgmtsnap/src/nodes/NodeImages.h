// The pictures of the snap-in's nodes and commands: icons of the desktop's icon theme where one says what the node
// or command is, else Qt's own standard icons (a desktop without a theme, the offscreen tests).
#pragma once

#include <Console/ConsoleHost.h>

#include <QImage>

#include <vector>

// Image indices of the node classes (the vault's own and its two warning forms are fixed by the vault list; the
// others belong to the node classes that use them).
enum NodeImage : int {
  kImageComputer = 0,
  kImageVaultServer = 1,
  kImageFileSystemService = 2,
  kImageWebAccess = 4,
  kImageWebLocation = 5,
  kImageVault = 7,
  kImageDrives = 8,
  kImageDrive = 9,
  kImageShares = 10,
  kImageShare = 11,
  kImageFilters = 12,
  kImageFilter = 13,
  kImageUserManagement = 14,
  kImageUsers = 15,
  kImageUser = 16,
  kImageUserDisabled = 17,
  kImageUserNoAccount = 18,
  kImageGroups = 19,
  kImageUsersAlike = 20,
  kImageGroup = 21,
  kImageVaultUpgrade = 22,
  kImageVaultReindex = 23,
  kImageVaultNewer = 24,
  kImageUserLocked = 25,
};

constexpr int kNodeImageSize = 16;
constexpr int kToolbarImageSize = 16;

// Loads every node image into the console's image list; the result of the last load.
HRESULT KsAddNodeImages(IImageList* images);
// The picture of one node image in size pixels (a null image for an index without one).
QImage NodeImagePicture(int index, int size = kNodeImageSize);
// The toolbar pictures of commands, side by side in their order.
QImage CommandImageStrip(const std::vector<LONG>& commands);

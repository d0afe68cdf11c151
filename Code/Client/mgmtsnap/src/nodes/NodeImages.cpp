#include "NodeImages.h"

#include "FileServiceIds.h"
#include "MgmtsnapResIds.h"
#include "UserIds.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>

namespace {

struct Picture {
  int key;
  const char* themeName;
  QStyle::StandardPixmap fallback;
};

// Qt's standard icons have no person: a user's picture is drawn where the desktop's theme has none.
constexpr QStyle::StandardPixmap kDrawnPerson = QStyle::SP_CustomBase;

// Indices 3, 6 and 8 have no picture. The list of users and a user are people; the users and groups node and the
// list of groups are one picture.
constexpr Picture kNodePictures[] = {
    {kImageComputer, "computer", QStyle::SP_ComputerIcon},
    {kImageVaultServer, "network-server", QStyle::SP_DriveNetIcon},
    {kImageFileSystemService, "folder-remote", QStyle::SP_DriveNetIcon},
    {kImageWebAccess, "applications-internet", QStyle::SP_DirLinkIcon},
    {kImageWebLocation, "text-html", QStyle::SP_FileLinkIcon},
    {kImageVault, "drive-harddisk", QStyle::SP_DriveHDIcon},
    {kImageFilters, "view-filter", QStyle::SP_FileDialogDetailedView},
    {kImageFilter, "edit-find", QStyle::SP_FileDialogContentsView},
    {kImageDrives, "drive-multidisk", QStyle::SP_DriveHDIcon},
    {kImageDrive, "drive-harddisk", QStyle::SP_DriveHDIcon},
    {kImageShares, "folder-publicshare", QStyle::SP_DirIcon},
    {kImageShare, "folder-remote", QStyle::SP_DirLinkIcon},
    {kImageUserManagement, "system-users", QStyle::SP_DirHomeIcon},
    {kImageUsers, "avatar-default", kDrawnPerson},
    {kImageUser, "avatar-default", kDrawnPerson},
    {kImageUserNoAccount, "dialog-question", QStyle::SP_MessageBoxQuestion},
    {kImageUserDisabled, "action-unavailable", QStyle::SP_DialogCancelButton},
    {kImageGroups, "system-users", QStyle::SP_DirHomeIcon},
    {kImageGroup, "system-users", QStyle::SP_DirIcon},
    {kImageVaultUpgrade, "software-update-available", QStyle::SP_MessageBoxWarning},
    {kImageVaultReindex, "view-refresh", QStyle::SP_BrowserReload},
    {kImageUserLocked, "changes-prevent", QStyle::SP_MessageBoxCritical},
};

constexpr Picture kCommandPictures[] = {
    {kCmdConnectToComputer, "network-server", QStyle::SP_ComputerIcon},
    {kCmdAbout, "help-about", QStyle::SP_MessageBoxInformation},
    {kCmdStartService, "media-playback-start", QStyle::SP_MediaPlay},
    {kCmdStopService, "media-playback-stop", QStyle::SP_MediaStop},
    {kCmdRestartService, "view-refresh", QStyle::SP_BrowserReload},
    {kCmdNewVault, "document-new", QStyle::SP_FileDialogNewFolder},
    {kCmdPrepareForBackup, "document-save", QStyle::SP_DialogSaveButton},
    {kCmdRestartAfterRestore, "document-revert", QStyle::SP_DialogResetButton},
    {kCmdUpgradeVaults, "software-update-available", QStyle::SP_ArrowUp},
    {kCmdRecoveryLog, "text-x-generic", QStyle::SP_FileIcon},
    {kCmdRemoveHistory, "edit-clear-history", QStyle::SP_TrashIcon},
    {kCmdArchive, "package-x-generic", QStyle::SP_DirClosedIcon},
    {kCmdUnlockDocuments, "changes-allow", QStyle::SP_DialogOpenButton},
    {kCmdUnlockUserDocuments, "changes-allow", QStyle::SP_DialogOpenButton},
    // The user lists'.
    {kCmdNewUser, "contact-new", kDrawnPerson},
    {kCmdNewGroup, "system-users", QStyle::SP_DirHomeIcon},
    {kCmdOpenInConfigurator, "preferences-system", QStyle::SP_FileDialogDetailedView},
    {kCmdMakeDefault, "emblem-default", QStyle::SP_DialogApplyButton},
    {kCmdNewWebLocation, "bookmark-new", QStyle::SP_FileLinkIcon},
    // The file-system service's lists.
    {kCmdNewFilter, "list-add", QStyle::SP_FileDialogNewFolder},
    {kCmdTestFilters, "edit-find", QStyle::SP_FileDialogContentsView},
    {kCmdNewDrive, "drive-harddisk", QStyle::SP_DriveHDIcon},
    {kCmdStartDrive, "media-playback-start", QStyle::SP_MediaPlay},
    {kCmdStopDrive, "media-playback-stop", QStyle::SP_MediaStop},
    {kCmdNewShare, "folder-new", QStyle::SP_FileDialogNewFolder},
    {kCmdStartShare, "media-playback-start", QStyle::SP_MediaPlay},
    {kCmdStopShare, "media-playback-stop", QStyle::SP_MediaStop},
    {kCmdUseShareInServer, "emblem-default", QStyle::SP_DialogApplyButton},
};

// A head above shoulders, in the size of an icon.
void DrawPerson(QPainter& painter, int size) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x2E, 0x4A, 0x6E), size / 16.0));
  painter.setBrush(QColor(0x6A, 0x8F, 0xC0));
  const qreal unit = size / 16.0;
  painter.drawEllipse(QRectF(5 * unit, 1 * unit, 6 * unit, 6 * unit));
  painter.drawChord(QRectF(2 * unit, 8 * unit, 12 * unit, 14 * unit), 0, 180 * 16);
}

QImage Render(const Picture& picture, int size) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(picture.themeName));
  if (icon.isNull() && qApp && picture.fallback != kDrawnPerson)
    icon = QApplication::style()->standardIcon(picture.fallback);
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  if (icon.isNull() && picture.fallback == kDrawnPerson) {
    QPainter painter(&image);
    DrawPerson(painter, size);
  } else if (!icon.isNull()) {
    QPainter painter(&image);
    icon.paint(&painter, 0, 0, size, size);
  }
  return image;
}

template <size_t N>
const Picture* Find(const Picture (&table)[N], int key) {
  for (const Picture& picture : table)
    if (picture.key == key) return &picture;
  return nullptr;
}

}  // namespace

QImage NodeImagePicture(int index, int size) {
  const Picture* picture = Find(kNodePictures, index);
  return picture ? Render(*picture, size) : QImage();
}

HRESULT KsAddNodeImages(IImageList* images) {
  if (!images) return E_POINTER;
  HRESULT hr = S_OK;
  for (const Picture& picture : kNodePictures) {
    QImage image = Render(picture, kNodeImageSize);
    hr = images->ImageListSetStrip(reinterpret_cast<LONG_PTR*>(&image), nullptr, picture.key, 0x00FF00FF);
  }
  return hr;
}

QImage CommandImageStrip(const std::vector<LONG>& commands) {
  QImage strip(kToolbarImageSize * static_cast<int>(commands.size()), kToolbarImageSize, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  QPainter painter(&strip);
  for (size_t i = 0; i < commands.size(); ++i) {
    const Picture* picture = Find(kCommandPictures, static_cast<int>(commands[i]));
    const Picture generic{0, "system-run", QStyle::SP_CommandLink};
    painter.drawImage(static_cast<int>(i) * kToolbarImageSize, 0, Render(picture ? *picture : generic,
                                                                        kToolbarImageSize));
  }
  return strip;
}

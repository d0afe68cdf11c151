// What windows that show bitmap menus call: whether a menu is a bitmap menu's popup, the popup's re-reading
// before it opens, the answer to a typed character, the menu holding a command, the menu check mark and the
// toolbar image of a command.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

class QMenu;
class QPainter;
class QRect;
class QWidget;

CV_BEGIN_EXPORTS

bool CcIsBitmapMenuHandle(const QMenu* menu);
void CcBitmapMenuInitPopup(QMenu* menu);
// (position | 0x20000) to execute the item whose mnemonic the character is; 0 for none.
LRESULT CcBitmapMenuOnMenuChar(char16_t character, UINT flags, QMenu* menu);
// The first menu, searched depth first through bitmap submenus, with an item of that command; null and -1 when
// absent.
QMenu* CcFindMenuOfCommand(QMenu* menu, UINT command, int* position);
// A tick or, as bullet, a radio mark in the image column's square.
void CcDrawMenuCheck(QPainter& painter, const QRect& square, bool selected, bool bullet);
// The command's image index on the program's toolbar 65535; false when the command is not on it.
bool CcGetToolbarImageIndex(UINT command, int* image);

// The process's list of bitmap-menu popups.
void CcAddBitmapMenuHandle(QMenu* menu);
void CcRemoveBitmapMenuHandle(QMenu* menu);

CV_END_EXPORTS

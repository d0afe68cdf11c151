#include <Ccl/BitmapMenus.h>

#include <Ccl/CcBitmapMenu.h>
#include <Ccl/SysColor.h>
#include <Ccl/VisualStyles.h>

#include <Resources/Resources.h>

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

constexpr WORD kToolbarType = 241;
constexpr UINT kToolbarId = 65535;

std::vector<const QMenu*>& Popups() {
  static std::vector<const QMenu*> popups;
  return popups;
}

}  // namespace

// A menu that goes leaves the list, so that its address is never taken for a later menu's.
void CcAddBitmapMenuHandle(QMenu* menu) {
  if (!menu) return;
  if (!CcIsBitmapMenuHandle(menu)) QObject::connect(menu, &QObject::destroyed, [menu] { CcRemoveBitmapMenuHandle(menu); });
  Popups().push_back(menu);
}

void CcRemoveBitmapMenuHandle(QMenu* menu) {
  auto& popups = Popups();
  popups.erase(std::remove(popups.begin(), popups.end(), menu), popups.end());
}

bool CcIsBitmapMenuHandle(const QMenu* menu) {
  const auto& popups = Popups();
  return menu && std::find(popups.begin(), popups.end(), menu) != popups.end();
}

void CcBitmapMenuInitPopup(QMenu* menu) {
  if (auto* bitmapMenu = qobject_cast<CcBitmapMenu*>(menu)) bitmapMenu->SyncWithMenu();
}

LRESULT CcBitmapMenuOnMenuChar(char16_t character, UINT flags, QMenu* menu) {
  auto* bitmapMenu = qobject_cast<CcBitmapMenu*>(menu);
  if (!(flags & MF_POPUP) || !bitmapMenu) return 0;
  const QString key = (QStringLiteral("&") + QChar(character)).toLower();
  if (bitmapMenu->actions().size() != static_cast<qsizetype>(bitmapMenu->Items().size())) bitmapMenu->SyncWithMenu();
  const auto& items = bitmapMenu->Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->text.toLower().contains(key)) return static_cast<LRESULT>(i) | 0x20000;
  return 0;
}

QMenu* CcFindMenuOfCommand(QMenu* menu, UINT command, int* position) {
  if (position) *position = -1;
  if (!menu) return nullptr;
  const QList<QAction*> list = menu->actions();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QVariant id = list[i]->property("cvCommand");
    if (!list[i]->menu() && id.isValid() && id.toUInt() == command) {
      if (position) *position = static_cast<int>(i);
      return menu;
    }
    if (auto* sub = qobject_cast<CcBitmapMenu*>(list[i]->menu()))
      if (QMenu* found = CcFindMenuOfCommand(sub, command, position)) return found;
  }
  return nullptr;
}

void CcDrawMenuCheck(QPainter& painter, const QRect& q, bool selected, bool bullet) {
  if (!(CcGetVisualStyleFlags(3) & kCcStyleOfficeLook)) {
    painter.fillRect(q, CcQColor(GetSysColor(selected ? COLOR_MENU : COLOR_3DLIGHT)));
    const QColor shadow = CcQColor(GetSysColor(COLOR_BTNSHADOW));
    const QColor light = CcQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    painter.fillRect(q.left(), q.top(), q.width() - 1, 1, shadow);
    painter.fillRect(q.left(), q.top(), 1, q.height() - 1, shadow);
    painter.fillRect(q.left() + q.width() - 1, q.top(), 1, q.height(), light);
    painter.fillRect(q.left(), q.top() + q.height() - 1, q.width(), 1, light);
  }
  const QColor mark = CcQColor(GetSysColor(COLOR_MENUTEXT));
  if (bullet) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(mark);
    painter.setBrush(mark);
    painter.drawEllipse(QRect(q.left() + 5, q.top() + 4, 6, 6).adjusted(0, 0, -1, -1));
    painter.restore();
    return;
  }
  constexpr int kTops[] = {2, 3, 4, 3, 2, 1, 0};
  for (int column = 0; column < 7; ++column) painter.fillRect(q.left() + 4 + column, q.top() + 4 + kTops[column], 1, 3, mark);
}

// The toolbar resource: version, image width, image height, count, then the command of each button (0 for a
// separator, which takes no image).
bool CcGetToolbarImageIndex(UINT command, int* image) {
  if (image) *image = -1;
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kToolbarId), MAKEINTRESOURCEW(kToolbarType));
  HGLOBAL data = found ? LoadResource(nullptr, found) : nullptr;
  const auto* bytes = static_cast<const unsigned char*>(data ? LockResource(data) : nullptr);
  const DWORD size = found ? SizeofResource(nullptr, found) : 0;
  if (!bytes || size < 8) return false;
  auto word = [bytes](size_t at) { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); };
  const size_t count = std::min<size_t>(word(6), (size - 8) / 2);
  int index = 0;
  for (size_t i = 0; i < count; ++i) {
    const WORD id = word(8 + 2 * i);
    if (id == 0) continue;
    if (id == command) {
      if (image) *image = index;
      return true;
    }
    ++index;
  }
  return false;
}

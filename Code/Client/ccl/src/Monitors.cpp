#include <Ccl/Monitors.h>

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <link.h>

#include <limits>

namespace {

void Fill(const QScreen* screen, CcMonitorInfo* info) {
  info->monitor = screen->geometry();
  info->work = screen->availableGeometry();
  info->flags = screen == QGuiApplication::primaryScreen() ? CcMonitorInfo::kPrimary : 0;
}

// The screen a rectangle overlaps most, else the one nearest to it.
const QScreen* Nearest(const QRect& rect) {
  const QScreen* best = nullptr;
  qint64 bestArea = -1;
  qint64 bestDistance = std::numeric_limits<qint64>::max();
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect overlap = screen->geometry().intersected(rect);
    const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
    const QPoint d = screen->geometry().center() - rect.center();
    const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    if (area > bestArea || (area == bestArea && area == 0 && distance < bestDistance)) {
      best = screen;
      bestArea = area;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

bool CcGetMonitorInfoFromRect(const QRect& rect, CcMonitorInfo* info) {
  if (!info || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QScreen* screen = Nearest(rect);
  if (!screen) return false;
  Fill(screen, info);
  return true;
}

bool CcGetMonitorInfoFromPoint(const QPoint& point, CcMonitorInfo* info) {
  return CcGetMonitorInfoFromRect(QRect(point, QSize(1, 1)), info);
}

bool CcGetPrimaryMonitorInfo(CcMonitorInfo* info) {
  if (!info || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
    return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  info->monitor = QRect(QPoint(0, 0), screen->size());
  info->work = screen->availableGeometry();
  return true;
}

int CcGetLoadedModules(CcArray<CString>& modules) {
  const int before = modules.GetSize();
  dl_iterate_phdr(
      [](dl_phdr_info* entry, size_t, void* data) {
        auto* list = static_cast<CcArray<CString>*>(data);
        const QString path = QString::fromLocal8Bit(entry->dlpi_name ? entry->dlpi_name : "");
        QString name = QFileInfo(path).fileName();
        if (name.isEmpty()) name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();  // the program
        if (!name.isEmpty()) list->Add(CString(reinterpret_cast<const char16_t*>(name.toUpper().utf16())));
        return 0;
      },
      &modules);
  if (modules.GetSize() - before > 1 || modules.GetSize() > 1) modules.Sort();
  return modules.GetSize();
}

int CcGetLoadedModulePaths(CcArray<CString>& paths) {
  dl_iterate_phdr(
      [](dl_phdr_info* entry, size_t, void* data) {
        auto* list = static_cast<CcArray<CString>*>(data);
        QString path = QString::fromLocal8Bit(entry->dlpi_name ? entry->dlpi_name : "");
        if (path.isEmpty()) path = QCoreApplication::applicationFilePath();
        if (path.startsWith(u'/')) list->Add(CString(reinterpret_cast<const char16_t*>(path.utf16())));
        return 0;
      },
      &paths);
  return paths.GetSize();
}

CcWaitCursor::CcWaitCursor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    restore_ = true;
  }
}

CcWaitCursor::~CcWaitCursor() { Restore(); }

void CcWaitCursor::Restore() {
  if (!restore_) return;
  QGuiApplication::restoreOverrideCursor();
  restore_ = false;
}

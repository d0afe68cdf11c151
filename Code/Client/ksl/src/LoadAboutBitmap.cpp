#include <Ksl/CKSAboutWnd.h>

#include <Ksl/ClientKind.h>

#include <Ccl/Bitmaps.h>
#include <Ccl/ProductKey.h>

#include <QFileInfo>

namespace KSL {

bool LoadAboutBitmap(HMODULE module, WORD id, QImage* bitmap) {
  if (!bitmap) return false;
  CString file;
  if (CcReadMachineString(nullptr, u"ProductAboutBitmap", &file) && !file.IsEmpty()) {
    const QString path = QString::fromUtf16(file.GetString(), file.GetLength());
    // A file that is there but no picture leaves the resource's picture rather than no window at all.
    if (QFileInfo(path).isFile() && CcLoadBitmapFromFile(*bitmap, path)) return true;
  }
  CcLoadBitmapWithPalette(*bitmap, module ? module : GetResourceModule(), id, nullptr);
  return !bitmap->isNull();
}

}  // namespace KSL

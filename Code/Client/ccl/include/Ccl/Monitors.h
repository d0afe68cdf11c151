// Monitors, loaded modules and the wait cursor.
#pragma once

#include <Ccl/CcArray.h>

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

#include <QPoint>
#include <QRect>

struct CV_EXPORT CcMonitorInfo {
  static constexpr DWORD kPrimary = 0x1;
  QRect monitor;
  QRect work;
  DWORD flags = 0;
};

// The monitor nearest the rectangle or point; false without a screen.
CV_EXPORT bool CcGetMonitorInfoFromRect(const QRect& rect, CcMonitorInfo* info);
CV_EXPORT bool CcGetMonitorInfoFromPoint(const QPoint& point, CcMonitorInfo* info);
// The primary screen (the flags as they were); whether its work area could be read.
CV_EXPORT bool CcGetPrimaryMonitorInfo(CcMonitorInfo* info);

// Appends the upper-cased file name of every module loaded in this process and sorts the list when it holds more
// than one name; the list's size.
CV_EXPORT int CcGetLoadedModules(CcArray<CString>& modules);
// Appends the path of every module loaded in this process as the loader opened it (the program's own path for
// the program), in load order; the list's size. Modules without a file (the kernel's shared page) are left out.
CV_EXPORT int CcGetLoadedModulePaths(CcArray<CString>& paths);

// Shows the wait cursor for the length of one operation.
class CV_EXPORT CcWaitCursor {
 public:
  CcWaitCursor();
  ~CcWaitCursor();
  CcWaitCursor(const CcWaitCursor&) = delete;
  CcWaitCursor& operator=(const CcWaitCursor&) = delete;
  // Shows the cursor of before again; later calls and the destruction do nothing more.
  void Restore();

 private:
  bool restore_ = false;
};

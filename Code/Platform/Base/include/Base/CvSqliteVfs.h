// CvSqliteVfs: the file layer under every SQLite database of the process. SQLite keeps a WAL database's index in
// a "-shm" file that it maps into memory and reaches through plain loads and stores. When the file system cannot
// give that file's pages blocks (a full disk; ext4 with blocks smaller than a page leaves holes that SQLite's own
// extension does not fill), the first store into such a page ends the process with SIGBUS. This layer asks the
// kernel for every mapped region's blocks before SQLite sees the region, so a full disk becomes SQLITE_FULL
// ("database or disk is full") from the call that needed the region, which the caller refuses as any other full
// disk, and the process goes on.
//
// Install() makes this layer the process's default VFS, above whatever VFS was the default when it ran (a shim a
// test installed earlier stays below it, one installed later goes above it). This library calls it when it is
// loaded, so that every database any module of the process opens has the layer without each opener having to
// remember it; calling it again (from any thread) does nothing. It also turns SQLite's memory statistics off
// (a process-wide lock on every allocation), which only a call before the library initialises can do.
#pragma once

#include <Base/Export.h>

CV_BEGIN_EXPORTS

class CvSqliteVfs {
 public:
  static void Install();
};

CV_END_EXPORTS

#include "FileObject.h"

#include <unistd.h>

FileObject::FileObject(int fd, std::string path, bool canRead, bool canWrite, bool folder, bool deleteOnClose)
    : fd_(fd), path_(std::move(path)), canRead_(canRead), canWrite_(canWrite), folder_(folder),
      deleteOnClose_(deleteOnClose) {}

FileObject::~FileObject() {
  if (deleteOnClose_) (folder_ ? rmdir(path_.c_str()) : unlink(path_.c_str()));
  close(fd_);
}

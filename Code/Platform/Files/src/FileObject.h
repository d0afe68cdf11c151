// A file or folder opened by CreateFileW: owns the descriptor.
#pragma once

#include <Sync/KernelObject.h>

#include <string>

class FileObject : public CvKernelObject {
 public:
  FileObject(int fd, std::string path, bool canRead, bool canWrite, bool folder, bool deleteOnClose);
  // Closes the descriptor (after the last handle and the last call in progress); removes the file when it
  // was opened with FILE_FLAG_DELETE_ON_CLOSE.
  ~FileObject() override;
  CvObjectType Type() const override { return CvObjectType::File; }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool canRead() const { return canRead_; }
  bool canWrite() const { return canWrite_; }
  bool folder() const { return folder_; }

 private:
  int fd_;
  std::string path_;
  bool canRead_;
  bool canWrite_;
  bool folder_;
  bool deleteOnClose_;
};

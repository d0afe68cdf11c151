// A folder opened by NtCreateFile for mount-point work: its resolved path and what happens when the last handle
// closes (the folder and its stored reparse data go when it was marked for deletion).
#pragma once

#include <Sync/KernelObject.h>

#include <string>

class MountFolder : public CvKernelObject {
 public:
  explicit MountFolder(std::string path) : path_(std::move(path)) {}
  ~MountFolder() override;
  CvObjectType Type() const override { return CvObjectType::Other; }

  const std::string& path() const { return path_; }
  void SetDeleteOnClose(bool remove) { deleteOnClose_ = remove; }

 private:
  std::string path_;
  bool deleteOnClose_ = false;
};

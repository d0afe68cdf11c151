// The snap-in's application object: what the library fixes once for the console's process when it is first used
// (the product text the root shows for this computer, the client kind of its help file, the working folder that the
// programs it starts inherit). One instance, made on first use and kept while the library is loaded.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

class CMgmtsnapApp {
 public:
  // The client kind of the administrator's tools: it selects the help file.
  static constexpr DWORD kClientKind = 0x80;
  // The snap-in's version: major, minor and build.
  static constexpr int kVersionMajor = 9, kVersionMinor = 32, kVersionBuild = 6108;

  // The started instance.
  static CMgmtsnapApp& Get();

  // "ProductText" of the snap-in's machine key, or when that is missing or empty the snap-in title.
  const CString& productText() const { return productText_; }
  // The help file of the client kind; empty when it is not installed.
  const CString& helpFile() const { return helpFile_; }

  // The start-up steps, each on its own so that tests can run them against a state root of their own.
  static CString ReadProductText();
  // Sets "KSCWORKDIR" to the module's folder unless it is set to something already.
  static void SetWorkingFolderVariable();

 private:
  CMgmtsnapApp();

  CString productText_;
  CString helpFile_;
};

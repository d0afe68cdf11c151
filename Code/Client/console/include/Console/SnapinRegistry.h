// The snap-ins a user may add to a console: the stand-alone ones registered under the console's key
// (HKEY_LOCAL_MACHINE\Software\Microsoft\MMC\Snapins\{class id} with a "Standalone" subkey), named by their
// "NameString" value.
#pragma once

#include <Base/Export.h>
#include <Base/Guid.h>

#include <QList>
#include <QString>

struct CV_EXPORT RegisteredSnapin {
  CLSID clsid{};
  QString name;
  CLSID about{};  // the snap-in's about class ("About"), all zeros when it names none
  // Filled by SnapinRegistry::describe from the about class.
  QString description;
  QString provider;
  QString version;
};

class CV_EXPORT SnapinRegistry {
 public:
  // In the order of their names; a key whose name is not a class id, or without "Standalone", is left out; a
  // snap-in without a name is listed by its class id.
  static QList<RegisteredSnapin> standAlone();
  // Asks the snap-in's about class (created in process) for its description, provider and version. S_FALSE when
  // the snap-in names no about class; the class's failure otherwise, with the texts left empty.
  static HRESULT describe(RegisteredSnapin* snapin);
};

// The application's profile: sections of named strings where windows keep what the user made of them (their
// placement). The application object provides it; without one nothing is read or written.
#pragma once

#include <Base/Export.h>

#include <QString>

class CV_EXPORT CcAppProfile {
 public:
  virtual ~CcAppProfile();
  virtual QString GetProfileString(const QString& section, const QString& entry, const QString& fallback) = 0;
  virtual bool WriteProfileString(const QString& section, const QString& entry, const QString& value) = 0;

  // The process's profile (null: none). The application object sets it for its lifetime.
  static CcAppProfile* Current();
  static void SetCurrent(CcAppProfile* profile);
};

// Database connection strings in their "name=value;name=value" form, as the pages keep them: the password part
// (a part that begins with "Password=", in any case) is shown masked, one "*" per character, and put back before
// the string is saved (the console's password mask in its connection-string form).
//
// A string is split at every ";" (separators at its start and up to two at its end are dropped; an empty part in
// the middle is kept) and joined again with one ";" between parts, so a string comes back with its parts and
// their order unchanged.
#pragma once

#include <Base/CString.h>
#include <Com/OleAuto.h>

#include <vector>

class ConnectionString {
 public:
  static std::vector<CString> Split(const CString& text);
  static CString Join(const std::vector<CString>& parts);
  static bool IsPasswordPart(const CString& part);

  // Masks every password part of *text; *unmasked receives the first password part as it was (empty when there
  // is none). Whether the string has a password part.
  static bool Mask(CString* text, CString* unmasked);
  // Puts unmasked back in place of every password part that still shows unmasked's mask; a password part with
  // another value (a new password, which may hold a "*" itself) stays as typed. Whether the string has a password
  // part.
  static bool Unmask(CString* text, const CString& unmasked);
};

// The forms the pages call, on BSTRs (freed and replaced in place): 1 when a password part was found, else 0.
int KsMaskConnectionPassword(BSTR* connection, BSTR* unmasked);
int KsUnmaskConnectionPassword(BSTR* connection, BSTR unmasked);

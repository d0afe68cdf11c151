// The users collection's table of names, with what the console's user lists show beside the name: one row per user
// in a VT_ARRAY|VT_VARIANT of two dimensions (dimension 1 the columns). Column 0 the user's number (VT_I4), 1 the
// name, 2 the full name, 3 the initials, 4 the title, 5 the description, 6 the organizational unit, 8 whether the
// user is active (VT_BOOL), 16 whether the user is locked (VT_BOOL); the columns between stay VT_EMPTY, for values
// this provider does not keep. VT_EMPTY for no users.
#pragma once

#include <Com/AutomationTypes.h>

#include <string>
#include <vector>

struct KsUserTableRow {
  LONG number = 0;
  std::u16string name;
  std::u16string fullName;
  std::u16string initials;
  std::u16string title;
  std::u16string description;
  std::u16string unit;
  bool active = false;
  bool locked = false;
};

constexpr LONG kUserTableColumns = 17;
constexpr LONG kUserTableFullName = 2;
constexpr LONG kUserTableInitials = 3;
constexpr LONG kUserTableTitle = 4;
constexpr LONG kUserTableDescription = 5;
constexpr LONG kUserTableUnit = 6;
constexpr LONG kUserTableActive = 8;
constexpr LONG kUserTableLocked = 16;

HRESULT KsAnswerUserTable(const std::vector<KsUserTableRow>& rows, VARIANT* out);

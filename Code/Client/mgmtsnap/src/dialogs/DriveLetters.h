// The drive letters a vault drive may take on a computer: every letter not in use, the drive's current letter,
// and letters that another vault drive holds (those can be given to this vault instead); letters remembered for
// a vault drive that is not connected now count as in use.
#pragma once

#include <Base/Types.h>

class DriveLetters {
 public:
  // Bit n for letter 'A' + n. inUse: the letters of the computer's drives (on another computer A, B and C only);
  // otherVault: letters mapped to another vault; remembered: the computer's remembered drive connections.
  static DWORD FreeLetters(DWORD inUse, DWORD otherVault, DWORD remembered, char16_t current);
  // The letters as the computer gives them.
  static DWORD FreeLetters(const char16_t* computer, char16_t current);
  // Index of the entry to select among the letters of mask in order: the current letter, else V:, else the last.
  // -1 when mask is empty.
  static int Selection(DWORD mask, char16_t current);
};

// Fills the combo box (a dialog item) with "X:" entries of the free letters of computer, item data 0 for A to 25
// for Z, and selects current (0: none) as DriveLetters::Selection says.
void KsFillDriveLetterCombo(HWND combo, const char16_t* computer, char16_t current);

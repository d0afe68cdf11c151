// CcBitArray: a growable array of bits in 32-bit words (bit i in word i / 32 at position i mod 32), such as an
// application's feature bits. It belongs to the thread that uses it.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <vector>

CV_BEGIN_EXPORTS

class CcBitArray {
 public:
  explicit CcBitArray(int bits = 0, bool setAll = false);
  virtual ~CcBitArray() = default;

  int GetSize() const { return bits_; }
  // 0 or less frees the words; otherwise (bits + 31) / 32 words: new words are zeroed, and on shrinking the
  // bits from the new count up to the old one are cleared.
  void SetSize(int bits);
  // index -1 sets or clears every word; other negative indices are ignored; indices from 65,536 upward are
  // taken modulo 65,536; a bit beyond the words is ignored.
  void Set(int index, bool value = true);
  // false for a bit beyond the words or a negative index (indices taken as by Set).
  bool Get(int index) const;
  DWORD GetWord(int word) const;
  // Loads hexadecimal digits, most significant first, into words from word 0 upward, 8 digits per word from
  // the right. The array is sized to hold every digit (32 bits per started group of 8); a group with no
  // hexadecimal digit ends the loading (earlier words stay). An empty text leaves the array as it is. Returns
  // the bit count.
  int FromHexString(const char16_t* text);

 private:
  std::vector<DWORD> words_;
  int bits_ = 0;
};

CV_END_EXPORTS

// KsSecretText: a copy of a password that is wiped when it goes, and KsWipe for other buffers that held one, so
// that a password does not linger in freed memory of this layer.
#pragma once

#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

inline void KsWipe(std::u16string& text) { explicit_bzero(text.data(), text.size() * sizeof(char16_t)); }
inline void KsWipe(std::vector<uint8_t>& bytes) { explicit_bzero(bytes.data(), bytes.size()); }

class KsSecretText {
 public:
  // A null text is the empty one.
  explicit KsSecretText(BSTR text) : text_(BStrText(text)) {}
  ~KsSecretText() { KsWipe(text_); }
  KsSecretText(const KsSecretText&) = delete;
  KsSecretText& operator=(const KsSecretText&) = delete;
  const std::u16string& Get() const { return text_; }

 private:
  std::u16string text_;
};

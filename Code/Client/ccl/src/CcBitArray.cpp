#include <Ccl/CcBitArray.h>

#include <string_view>

namespace {

constexpr int kIndexRange = 65536;

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The leading hexadecimal digits of text as a number; false when it has none.
bool ParseHex(std::u16string_view text, DWORD* value) {
  DWORD result = 0;
  size_t i = 0;
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) result = (result << 4) | static_cast<DWORD>(HexDigit(text[i]));
  if (i == 0) return false;
  *value = result;
  return true;
}

}  // namespace

CcBitArray::CcBitArray(int bits, bool setAll) {
  if (bits > 0) SetSize(bits);
  if (bits > 0 && setAll) Set(-1, true);
}

void CcBitArray::SetSize(int bits) {
  if (bits <= 0) {
    words_.clear();
    bits_ = 0;
    return;
  }
  size_t words = static_cast<size_t>(bits + 31) / 32;
  if (words > words_.size()) {
    words_.resize(words, 0);
  } else {
    for (int i = bits; i < bits_; ++i) words_[static_cast<size_t>(i) / 32] &= ~(1u << (i % 32));
  }
  bits_ = bits;
}

void CcBitArray::Set(int index, bool value) {
  if (index == -1) {
    for (DWORD& word : words_) word = value ? 0xFFFFFFFFu : 0;
    return;
  }
  if (index < 0) return;
  index %= kIndexRange;
  size_t word = static_cast<size_t>(index) / 32;
  if (word >= words_.size()) return;
  if (value) {
    words_[word] |= 1u << (index % 32);
  } else {
    words_[word] &= ~(1u << (index % 32));
  }
}

bool CcBitArray::Get(int index) const {
  if (index < 0) return false;
  index %= kIndexRange;
  size_t word = static_cast<size_t>(index) / 32;
  return word < words_.size() && (words_[word] >> (index % 32)) & 1u;
}

DWORD CcBitArray::GetWord(int word) const {
  return word >= 0 && static_cast<size_t>(word) < words_.size() ? words_[static_cast<size_t>(word)] : 0;
}

int CcBitArray::FromHexString(const char16_t* text) {
  std::u16string_view rest(text ? text : u"");
  if (rest.empty()) return bits_;
  int words = static_cast<int>((rest.size() + 7) / 8);
  words_.assign(static_cast<size_t>(words), 0);
  bits_ = 32 * words;
  for (size_t word = 0; word < words_.size() && !rest.empty(); ++word) {
    size_t take = rest.size() < 8 ? rest.size() : 8;
    if (!ParseHex(rest.substr(rest.size() - take), &words_[word])) break;
    rest.remove_suffix(take);
  }
  return bits_;
}

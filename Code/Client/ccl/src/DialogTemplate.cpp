#include <Ccl/DialogTemplate.h>

#include <Resources/Resources.h>

#include <cstring>

namespace {

// A bounds-checked reader of the template's little-endian words; any read past the end marks it failed.
class TemplateReader {
 public:
  TemplateReader(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  bool ok() const { return ok_; }

  template <typename T>
  T read() {
    T value{};
    if (pos_ + sizeof(T) > size_) {
      ok_ = false;
      pos_ = size_;
      return value;
    }
    std::memcpy(&value, bytes_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }

  std::u16string text() {
    std::u16string out;
    for (;;) {
      char16_t c = read<char16_t>();
      if (!ok_ || c == 0) return out;
      out.push_back(c);
    }
  }

  // A name or an ordinal (0xFFFF followed by the number); returns the ordinal or 0.
  WORD textOrOrdinal(std::u16string& name) {
    char16_t first = read<char16_t>();
    if (first == 0xFFFF) return read<WORD>();
    if (first == 0) return 0;
    name.push_back(first);
    name += text();
    return 0;
  }

  void align4() { pos_ = (pos_ + 3) & ~size_t{3}; }
  void skip(size_t count) {
    if (pos_ + count > size_) ok_ = false;
    pos_ = pos_ + count > size_ ? size_ : pos_ + count;
  }
  std::vector<unsigned char> take(size_t count) {
    if (pos_ + count > size_) {
      ok_ = false;
      return {};
    }
    std::vector<unsigned char> out(bytes_ + pos_, bytes_ + pos_ + count);
    pos_ += count;
    return out;
  }

 private:
  const unsigned char* bytes_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

std::u16string PredefinedClass(WORD atom) {
  switch (atom) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return {};
  }
}

constexpr DWORD kSetFont = 0x40;

}  // namespace

std::optional<DialogTemplate> DialogTemplate::Parse(const void* bytes, size_t size) {
  if (!bytes) return std::nullopt;
  TemplateReader in(static_cast<const unsigned char*>(bytes), size);
  if (in.read<WORD>() != 1 || in.read<WORD>() != 0xFFFF) return std::nullopt;
  DialogTemplate result;
  result.helpId = in.read<DWORD>();
  result.exStyle = in.read<DWORD>();
  result.style = in.read<DWORD>();
  WORD count = in.read<WORD>();
  result.x = in.read<short>();
  result.y = in.read<short>();
  result.cx = in.read<short>();
  result.cy = in.read<short>();
  std::u16string ignored;
  in.textOrOrdinal(ignored);  // menu
  in.textOrOrdinal(ignored);  // window class
  result.caption = in.text();
  if (result.style & kSetFont) {
    result.fontSize = in.read<WORD>();
    result.fontWeight = in.read<WORD>();
    result.fontItalic = in.read<BYTE>() != 0;
    in.read<BYTE>();  // character set
    result.fontFace = in.text();
  }
  for (WORD i = 0; i < count && in.ok(); ++i) {
    in.align4();
    DialogItemTemplate item;
    item.helpId = in.read<DWORD>();
    item.exStyle = in.read<DWORD>();
    item.style = in.read<DWORD>();
    item.x = in.read<short>();
    item.y = in.read<short>();
    item.cx = in.read<short>();
    item.cy = in.read<short>();
    item.id = static_cast<int>(in.read<DWORD>());
    if (WORD atom = in.textOrOrdinal(item.className)) item.className = PredefinedClass(atom);
    item.textOrdinal = in.textOrOrdinal(item.text);
    item.data = in.take(in.read<WORD>());
    result.items.push_back(std::move(item));
  }
  if (!in.ok()) return std::nullopt;
  return result;
}

std::optional<DialogTemplate> DialogTemplate::Load(HMODULE module, WORD id) {
  static const LPCWSTR kDialogType = MAKEINTRESOURCEW(5);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), kDialogType);
  if (!found) return std::nullopt;
  HGLOBAL data = LoadResource(module, found);
  return Parse(LockResource(data), SizeofResource(module, found));
}

// The registration-script parser: words separated by white space, quoted texts, and the punctuation words
// "{", "}" and "=". A word starting with "{" but longer than one character (a braced GUID) is a name.
#include "RegistrarScript.h"

#include <Base/Utf.h>

#include <cstdlib>

namespace {

struct Token {
  std::u16string text;
  bool quoted = false;
};

std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return s;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

class Parser {
 public:
  Parser(const std::u16string& text, const std::vector<std::pair<std::u16string, std::u16string>>& replacements)
      : text_(text), replacements_(replacements) {}

  bool Script(std::vector<CvRegistrarRoot>* roots) {
    Token t;
    while (Next(&t)) {
      CvRegistrarRoot root{RootKey(t), {}};
      if (!root.root || !Expect(u"{") || !Keys(&root.keys)) return false;
      roots->push_back(std::move(root));
    }
    return ok_;
  }

 private:
  static HKEY RootKey(const Token& t) {
    if (t.quoted) return nullptr;
    const std::u16string u = Upper(t.text);
    if (u == u"HKCR" || u == u"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (u == u"HKLM" || u == u"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (u == u"HKCU" || u == u"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return nullptr;
  }

  static bool Is(const Token& t, const char16_t* word) { return !t.quoted && t.text == word; }

  // Key lines up to the closing "}".
  bool Keys(std::vector<CvRegistrarNode>* out) {
    Token t;
    while (Next(&t)) {
      if (Is(t, u"}")) return true;
      CvRegistrarNode node;
      if (!t.quoted && Upper(t.text) == u"VAL") {
        if (!ValueLine(&node)) return false;
      } else if (!KeyLine(t, &node)) {
        return false;
      }
      out->push_back(std::move(node));
    }
    return false;  // missing "}"
  }

  bool ValueLine(CvRegistrarNode* node) {
    Token name;
    node->kind = CvRegistrarNode::Kind::Value;
    if (!Next(&name) || (!name.quoted && (name.text == u"{" || name.text == u"}" || name.text == u"=")))
      return false;
    node->name = name.text;
    return Expect(u"=") && Data(node);
  }

  bool KeyLine(Token t, CvRegistrarNode* node) {
    for (;;) {
      const std::u16string u = t.quoted ? std::u16string() : Upper(t.text);
      CvRegistrarNode::Mode mode = u == u"NOREMOVE"      ? CvRegistrarNode::Mode::NoRemove
                                   : u == u"FORCEREMOVE" ? CvRegistrarNode::Mode::ForceRemove
                                   : u == u"DELETE"      ? CvRegistrarNode::Mode::Delete
                                                         : CvRegistrarNode::Mode::Normal;
      if (mode == CvRegistrarNode::Mode::Normal) break;
      node->mode = mode;
      if (!Next(&t)) return false;
    }
    if (!t.quoted && (t.text == u"{" || t.text == u"}" || t.text == u"=" || t.text.empty())) return false;
    node->name = t.text;
    Token look;
    size_t mark = pos_;
    if (!Next(&look)) return true;
    if (Is(look, u"=")) {
      if (!Data(node)) return false;
      mark = pos_;
      if (!Next(&look)) return true;
    }
    if (Is(look, u"{")) return Keys(&node->children);
    pos_ = mark;  // not ours: the next line's first word
    return true;
  }

  // "s 'text'", "d 'number'" or "b 'hex'".
  bool Data(CvRegistrarNode* node) {
    Token kind, value;
    if (!Next(&kind) || kind.quoted || !Next(&value)) return false;
    node->hasData = true;
    const std::u16string k = Upper(kind.text);
    if (k == u"S") return Text(value.text, node);
    if (k == u"D") return Dword(value.text, node);
    if (k == u"B") return Binary(value.text, node);
    return false;
  }

  static bool Text(const std::u16string& text, CvRegistrarNode* node) {
    node->type = REG_SZ;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    node->data.assign(bytes, bytes + (text.size() + 1) * sizeof(char16_t));
    return true;
  }

  static bool Dword(const std::u16string& text, CvRegistrarNode* node) {
    const std::string s = WideToUtf8(text);
    char* end = nullptr;
    const unsigned long long n = std::strtoull(s.c_str(), &end, 0);
    if (s.empty() || *end || n > 0xFFFFFFFFull) return false;
    const DWORD d = static_cast<DWORD>(n);
    node->type = REG_DWORD;
    node->data.assign(reinterpret_cast<const BYTE*>(&d), reinterpret_cast<const BYTE*>(&d) + sizeof d);
    return true;
  }

  static int Hex(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  static bool Binary(const std::u16string& text, CvRegistrarNode* node) {
    if (text.size() % 2) return false;
    node->type = REG_BINARY;
    for (size_t i = 0; i < text.size(); i += 2) {
      const int hi = Hex(text[i]), lo = Hex(text[i + 1]);
      if (hi < 0 || lo < 0) return false;
      node->data.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
  }

  bool Expect(const char16_t* word) {
    Token t;
    return Next(&t) && Is(t, word);
  }

  // The next word or quoted text, with replacements applied. False at the end or on an error (ok_ false then).
  bool Next(Token* t) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return false;
    std::u16string raw;
    t->quoted = text_[pos_] == u'\'';
    if (t->quoted) {
      if (!Quoted(&raw)) return Fail();
    } else {
      while (pos_ < text_.size() && !IsSpace(text_[pos_])) raw.push_back(text_[pos_++]);
    }
    return Replace(raw, &t->text) || Fail();
  }

  bool Quoted(std::u16string* raw) {
    for (++pos_; pos_ < text_.size(); ++pos_) {
      if (text_[pos_] != u'\'') {
        raw->push_back(text_[pos_]);
      } else if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
        raw->push_back(u'\'');
        ++pos_;
      } else {
        ++pos_;
        return true;
      }
    }
    return false;  // unterminated
  }

  bool Replace(const std::u16string& raw, std::u16string* out) const {
    out->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != u'%') {
        out->push_back(raw[i]);
        continue;
      }
      const size_t close = raw.find(u'%', i + 1);
      if (close == std::u16string::npos) return false;
      const std::u16string key = Upper(raw.substr(i + 1, close - i - 1));
      if (key.empty()) {
        out->push_back(u'%');
      } else {
        const std::u16string* value = Lookup(key);
        if (!value) return false;
        out->append(*value);
      }
      i = close;
    }
    return true;
  }

  const std::u16string* Lookup(const std::u16string& key) const {
    for (const auto& [k, v] : replacements_) {
      if (k == key) return &v;
    }
    return nullptr;
  }

  bool Fail() {
    ok_ = false;
    pos_ = text_.size();
    return false;
  }

  const std::u16string& text_;
  const std::vector<std::pair<std::u16string, std::u16string>>& replacements_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

bool CvParseRegistrarScript(const std::u16string& script,
                            const std::vector<std::pair<std::u16string, std::u16string>>& replacements,
                            std::vector<CvRegistrarRoot>* roots) {
  Parser parser(script, replacements);
  return parser.Script(roots);
}

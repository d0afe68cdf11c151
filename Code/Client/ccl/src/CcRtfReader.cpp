#include "CcRtfReader.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <functional>
#include <vector>

namespace {

constexpr double kTwipsPerPixel = 15.0;  // at 96 pixels per inch

enum class Destination { kText, kSkip, kFontTable, kColorTable };

struct State {
  QTextCharFormat chars;
  Destination destination = Destination::kText;
  int skipAfterUnicode = 1;
  int font = 0;
};

// The characters of the Symbol font the library uses, in Unicode.
QChar SymbolChar(int code) {
  switch (code) {
    case 0xB7: return QChar(0x2022);  // bullet
    case 0xB0: return QChar(0x00B0);
    default: return QChar(code);
  }
}

// The 8-bit characters of code page 1252 whose Unicode value differs from their own.
QChar Windows1252(int code) {
  static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return code >= 0x80 && code < 0xA0 ? QChar(high[code - 0x80]) : QChar(code);
}

class Reader {
 public:
  Reader(const QString& rtf, QTextCursor& cursor, const QFont& base) : rtf_(rtf), cursor_(cursor), base_(base) {
    State first;
    first.chars.setFont(base);
    states_.push_back(first);
    colors_.push_back(QColor());  // index 0: automatic
  }

  int Run() {
    const int start = cursor_.position();
    while (pos_ < rtf_.size()) {
      const QChar c = rtf_[pos_++];
      if (c == u'{') {
        flush();
        states_.push_back(states_.back());
        pendingColor_ = QColor(0, 0, 0);
      } else if (c == u'}') {
        flush();
        if (states_.size() > 1) states_.pop_back();
      } else if (c == u'\\') {
        controlWord();
      } else if (c != u'\r' && c != u'\n') {
        text(c);
      }
    }
    flush();
    return cursor_.position() - start;
  }

 private:
  State& state() { return states_.back(); }

  void text(QChar c) {
    switch (state().destination) {
      case Destination::kText:
        pending_ += state().font == symbolFont_ && symbolFont_ >= 0 ? SymbolChar(c.unicode()) : c;
        break;
      case Destination::kFontTable:
        if (c == u';') {
          if (fontName_.trimmed().compare(QStringLiteral("Symbol"), Qt::CaseInsensitive) == 0) symbolFont_ = state().font;
          fontName_.clear();
        } else {
          fontName_ += c;
        }
        break;
      case Destination::kColorTable:
        if (c == u';') {
          if (colors_.size() == 1 && !colorSet_) {
            colorSet_ = true;  // the automatic colour's empty entry came first
          } else {
            colors_.push_back(pendingColor_);
          }
          colorSet_ = true;
          pendingColor_ = QColor(0, 0, 0);
        }
        break;
      case Destination::kSkip: break;
    }
  }

  void flush() {
    if (pending_.isEmpty()) return;
    cursor_.insertText(pending_, states_.back().chars);
    pending_.clear();
  }

  void controlWord() {
    if (pos_ >= rtf_.size()) return;
    const QChar c = rtf_[pos_];
    if (!c.isLetter()) {
      ++pos_;
      controlSymbol(c);
      return;
    }
    QString word;
    while (pos_ < rtf_.size() && rtf_[pos_].isLetter() && rtf_[pos_].unicode() < 128) word += rtf_[pos_++];
    bool hasNumber = false;
    int number = 0;
    bool negative = false;
    if (pos_ < rtf_.size() && rtf_[pos_] == u'-') {
      negative = true;
      ++pos_;
    }
    while (pos_ < rtf_.size() && rtf_[pos_].isDigit()) {
      hasNumber = true;
      number = number * 10 + rtf_[pos_++].digitValue();
    }
    if (negative) number = -number;
    if (pos_ < rtf_.size() && rtf_[pos_] == u' ') ++pos_;
    apply(word, hasNumber, number);
  }

  void controlSymbol(QChar c) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      text(c);
    } else if (c == u'\'') {
      const int code = rtf_.mid(pos_, 2).toInt(nullptr, 16);
      pos_ += 2;
      if (state().destination == Destination::kText)
        pending_ += state().font == symbolFont_ && symbolFont_ >= 0 ? SymbolChar(code) : Windows1252(code);
    } else if (c == u'*') {
      state().destination = Destination::kSkip;
    } else if (c == u'~') {
      text(QChar(0xA0));
    } else if (c == u'_') {
      text(QChar(0x2011));
    } else if (c == u'\r' || c == u'\n') {
      paragraph();
    }
  }

  void paragraph() {
    if (state().destination != Destination::kText) return;
    flush();
    cursor_.insertBlock(cursor_.blockFormat(), state().chars);
  }

  void setBlock(const std::function<void(QTextBlockFormat&)>& change) {
    if (state().destination != Destination::kText) return;
    flush();
    QTextBlockFormat format = cursor_.blockFormat();
    change(format);
    cursor_.setBlockFormat(format);
  }

  void apply(const QString& word, bool hasNumber, int n) {
    QTextCharFormat& chars = state().chars;
    const bool on = !hasNumber || n != 0;
    auto charChange = [&](auto change) {
      flush();
      change();
    };
    if (word == u"fonttbl") state().destination = Destination::kFontTable;
    else if (word == u"colortbl") {
      state().destination = Destination::kColorTable;
      colorSet_ = false;
    } else if (word == u"stylesheet" || word == u"info" || word == u"pict" || word == u"header" || word == u"footer")
      state().destination = Destination::kSkip;
    else if (word == u"red") pendingColor_.setRed(n);
    else if (word == u"green") pendingColor_.setGreen(n);
    else if (word == u"blue") pendingColor_.setBlue(n);
    else if (word == u"par") paragraph();
    else if (word == u"line") text(QChar(QChar::LineSeparator));
    else if (word == u"tab") text(u'\t');
    else if (word == u"uc") state().skipAfterUnicode = n;
    else if (word == u"u") {
      text(QChar(static_cast<char16_t>(n < 0 ? n + 65536 : n)));
      skipFallback(state().skipAfterUnicode);
    } else if (word == u"f") {
      state().font = n;
      if (state().destination == Destination::kText && n != symbolFont_) charChange([&] { chars.setFontFamilies({base_.family()}); });
    } else if (word == u"fs") charChange([&] { chars.setFontPointSize(n / 2.0); });
    else if (word == u"b") charChange([&] { chars.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    else if (word == u"i") charChange([&] { chars.setFontItalic(on); });
    else if (word == u"strike") charChange([&] { chars.setFontStrikeOut(on); });
    else if (word == u"caps") charChange([&] { chars.setFontCapitalization(on ? QFont::AllUppercase : QFont::MixedCase); });
    else if (word == u"ul" || word == u"uldb" || word == u"ulth") charChange([&] { underline(on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline); });
    else if (word == u"uld") charChange([&] { underline(QTextCharFormat::DotLine); });
    else if (word == u"uldash") charChange([&] { underline(QTextCharFormat::DashUnderline); });
    else if (word == u"uldashd") charChange([&] { underline(QTextCharFormat::DashDotLine); });
    else if (word == u"uldashdd") charChange([&] { underline(QTextCharFormat::DashDotDotLine); });
    else if (word == u"ulwave") charChange([&] { underline(QTextCharFormat::WaveUnderline); });
    else if (word == u"ulnone") charChange([&] { underline(QTextCharFormat::NoUnderline); });
    else if (word == u"super") charChange([&] { chars.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    else if (word == u"sub") charChange([&] { chars.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    else if (word == u"nosupersub") charChange([&] { chars.setVerticalAlignment(QTextCharFormat::AlignNormal); });
    else if (word == u"cf") charChange([&] {
      if (n > 0 && n < static_cast<int>(colors_.size())) chars.setForeground(colors_[n]);
      else chars.clearForeground();
    });
    else if (word == u"highlight" || word == u"cb") charChange([&] {
      if (n > 0 && n < static_cast<int>(colors_.size())) chars.setBackground(colors_[n]);
      else chars.clearBackground();
    });
    else if (word == u"plain") charChange([&] {
      chars = QTextCharFormat();
      chars.setFont(base_);
    });
    else if (word == u"pard") setBlock([](QTextBlockFormat& f) { f = QTextBlockFormat(); });
    else if (word == u"ql") setBlock([](QTextBlockFormat& f) { f.setAlignment(Qt::AlignLeft); });
    else if (word == u"qr") setBlock([](QTextBlockFormat& f) { f.setAlignment(Qt::AlignRight); });
    else if (word == u"qc") setBlock([](QTextBlockFormat& f) { f.setAlignment(Qt::AlignHCenter); });
    else if (word == u"qj") setBlock([](QTextBlockFormat& f) { f.setAlignment(Qt::AlignJustify); });
    else if (word == u"li") setBlock([n](QTextBlockFormat& f) { f.setLeftMargin(n / kTwipsPerPixel); });
    else if (word == u"ri") setBlock([n](QTextBlockFormat& f) { f.setRightMargin(n / kTwipsPerPixel); });
    else if (word == u"fi") setBlock([n](QTextBlockFormat& f) { f.setTextIndent(n / kTwipsPerPixel); });
  }

  void underline(QTextCharFormat::UnderlineStyle style) { states_.back().chars.setUnderlineStyle(style); }

  // The characters that stand for a Unicode escape in readers without Unicode; a control word or group counts as
  // one, as the format says.
  void skipFallback(int count) {
    while (count-- > 0 && pos_ < rtf_.size()) {
      const QChar c = rtf_[pos_];
      if (c == u'{' || c == u'}') return;
      if (c == u'\\' && pos_ + 1 < rtf_.size() && rtf_[pos_ + 1] == u'\'') {
        pos_ += 4;
      } else if (c == u'\\') {
        ++pos_;
        while (pos_ < rtf_.size() && rtf_[pos_].isLetter()) ++pos_;
        while (pos_ < rtf_.size() && (rtf_[pos_].isDigit() || rtf_[pos_] == u'-')) ++pos_;
        if (pos_ < rtf_.size() && rtf_[pos_] == u' ') ++pos_;
      } else {
        ++pos_;
      }
    }
  }

  const QString& rtf_;
  QTextCursor& cursor_;
  QFont base_;
  qsizetype pos_ = 0;
  std::vector<State> states_;
  std::vector<QColor> colors_;
  QColor pendingColor_{0, 0, 0};
  bool colorSet_ = false;
  QString pending_;
  QString fontName_;
  int symbolFont_ = -1;
};

}  // namespace

int CcRtfReader::Read(const QString& rtf, QTextCursor& cursor, const QFont& base) {
  Reader reader(rtf, cursor, base);
  return reader.Run();
}

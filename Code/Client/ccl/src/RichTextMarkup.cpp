#include <Ccl/RichTextMarkup.h>

#include <Base/WideFormat.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr CcRtfColor kColors[] = {
    {u"BLACK", 0, 0, 0},        {u"BLUE", 0, 0, 255},       {u"CYAN", 0, 255, 255},  {u"GREEN", 0, 255, 0},
    {u"MAGENTA", 255, 0, 255},  {u"RED", 255, 0, 0},        {u"YELLOW", 255, 255, 0}, {u"WHITE", 255, 255, 255},
    {u"DBLUE", 0, 0, 128},      {u"DCYAN", 0, 128, 128},    {u"DGREEN", 0, 128, 0},  {u"DMAGENTA", 128, 0, 128},
    {u"DRED", 128, 0, 0},       {u"DYELLOW", 128, 128, 0},  {u"DGRAY", 128, 128, 128}, {u"GRAY", 192, 192, 192},
};

using Entry = std::pair<std::u16string, std::u16string>;  // key, RTF text

std::u16string Number(int n) { return CvFormat(u"%d", n); }

void AddColorEntries(std::vector<Entry>& table, std::u16string_view prefix, std::u16string_view control,
                     std::u16string_view off) {
  for (int i = 0; i < static_cast<int>(std::size(kColors)); ++i) {
    std::u16string key = std::u16string(prefix) + kColors[i].name;
    std::u16string on = std::u16string(control) + Number(i + 1) + u" ";
    table.emplace_back(key + u"+", on);
    table.emplace_back(key + u"-", std::u16string(off));
    table.emplace_back(key, on);
  }
}

std::vector<Entry> MakeTable() {
  std::vector<Entry> table = {
      {u"RTF+", u""}, {u"RTF-", u""}, {u"NL", u"\\par "}, {u"B+", u"\\b "}, {u"B-", u"\\b0 "},
      {u"I+", u"\\i "}, {u"I-", u"\\i0 "}, {u"U+", u"\\ul "}, {u"U-", u"\\ulnone "}, {u"RESET", u"\\pard "},
  };
  AddColorEntries(table, u"", u"\\cf", u"\\cf0 ");
  AddColorEntries(table, u"B_", u"\\highlight", u"\\highlight0 ");
  const Entry rest[] = {
      {u"B_AUTO+", u"\\highlight0 "}, {u"B_AUTO-", u"\\highlight0 "}, {u"B_AUTO", u"\\highlight0 "},
      {u"AUTO+", u"\\cf0 "}, {u"AUTO-", u"\\cf0 "}, {u"AUTO", u"\\cf0 "},
      {u"SUB+", u"\\sub "}, {u"SUB-", u"\\nosupersub "}, {u"SUP+", u"\\super "}, {u"SUP-", u"\\nosupersub "},
      {u"STR+", u"\\strike "}, {u"STR-", u"\\strike0 "}, {u"CENTER+", u"\\qc "}, {u"CENTER-", u"\\pard "},
      {u"RIGHT+", u"\\qr "}, {u"RIGHT-", u"\\pard "},
      {u"BULLET+", u"{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-180\\li180\\f0 "},
      {u"BULLET-", u"\\pard "},
      {u"NUM+", u"{\\*\\pn\\pnlvlbody\\pnf1\\pnindent0}\\fi-180\\li180 "}, {u"NUM-", u"\\pard "},
      {u"UT+", u"\\ulth "}, {u"UT-", u"\\ulnone "}, {u"UDOT+", u"\\uld "}, {u"UDOT-", u"\\ulnone "},
      {u"UD+", u"\\uldash "}, {u"UD-", u"\\ulnone "}, {u"UDD+", u"\\uldashd "}, {u"UDD-", u"\\ulnone "},
      {u"UDDD+", u"\\uldashdd "}, {u"UDDD-", u"\\ulnone "}, {u"UW+", u"\\ulwave "}, {u"UW-", u"\\ulnone "},
      {u"CAPS+", u"\\caps "}, {u"CAPS-", u"\\caps0 "}, {u"SYM+", u"\\f1 "}, {u"SYM-", u"\\f0 "},
  };
  table.insert(table.end(), std::begin(rest), std::end(rest));
  return table;
}

const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = MakeTable();
  return table;
}

const Entry* Match(std::u16string_view rest) {
  for (const Entry& entry : Table()) {
    if (rest.substr(0, entry.first.size()) == entry.first) return &entry;
  }
  return nullptr;
}

CString Wrapped(const char16_t* on, const char16_t* text, const char16_t* off) {
  return CString(on) + (text ? text : u"") + off;
}

}  // namespace

const CcRtfColor* CcRtfColors(int* count) {
  if (count) *count = static_cast<int>(std::size(kColors));
  return kColors;
}

CString CcMarkupToRtf(const char16_t* markup) {
  std::u16string_view text(markup ? markup : u"");
  std::u16string out;
  out.reserve(text.size() * 2);
  size_t pos = 0;
  for (size_t dollar = text.find(u'$'); dollar != text.npos; dollar = text.find(u'$', pos)) {
    out.append(text.substr(pos, dollar - pos));
    const Entry* entry = Match(text.substr(dollar + 1));
    if (entry) {
      out += entry->second;
      pos = dollar + 1 + entry->first.size();
    } else {
      out += u'$';
      pos = dollar + 1;
    }
  }
  out.append(text.substr(pos));
  return CString(std::move(out));
}

CString CcRtfColorTable() {
  std::u16string out = u"{\\colortbl ;";
  for (const CcRtfColor& c : kColors) out += CvFormat(u"\\red%d\\green%d\\blue%d;", c.red, c.green, c.blue);
  return CString(out + u"}");
}

CString CcRtfDocumentHeaderText(int codePage, int charset, const char16_t* face, int halfPoints) {
  return CString(CvFormat(u"{\\rtf1\\ansi\\ansicpg%d\\deff0{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset%d %s;}"
                          u"{\\f1\\fnil\\fcharset2 Symbol;}}\\uc1\\pard\\f0\\fs%d ",
                          codePage, charset, face ? face : u"", halfPoints));
}

CString CcRtfEscape(const char16_t* text) {
  std::u16string out;
  for (const char16_t* p = text; p && *p; ++p) {
    if (*p < 128) {
      out += *p;
    } else {
      out += CvFormat(u"\\u%d?", static_cast<int>(*p));
    }
  }
  return CString(std::move(out));
}

CString CcRtfBold(const char16_t* text) { return Wrapped(u"\\b ", text, u"\\b0 "); }
CString CcRtfItalic(const char16_t* text) { return Wrapped(u"\\i ", text, u"\\i0 "); }
CString CcRtfUnderline(const char16_t* text) { return Wrapped(u"\\ul ", text, u"\\ulnone "); }

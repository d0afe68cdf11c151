// The "$" markup of texts shown as rich text, and its translation into RTF.
//
// A "$" followed by a key of the markup table switches bold, italics, underline styles, colours, highlights,
// alignment, lists and so on: "$B+bold$B- plain", "$REDwarning$AUTO", "$NL" for a new paragraph. The table is
// searched in its order and the first key the text after the "$" begins with (case-sensitive) is replaced by
// its RTF text; a "$" that begins no key stays as it is. Nothing else in the text is changed: braces and
// backslashes pass through, so callers escape plain text first (CcRtfEscape) where it may hold them.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// One colour of the documents' colour table; index 0 of the table is the automatic colour.
struct CcRtfColor {
  const char16_t* name;  // the markup's name: "BLACK", "BLUE", ... "GRAY"
  BYTE red, green, blue;
};
// The 16 named colours in table order (their RTF indices are 1 to 16).
const CcRtfColor* CcRtfColors(int* count);

// The RTF fragment of a markup text; empty for null or empty.
CString CcMarkupToRtf(const char16_t* markup);
// "{\colortbl ;" and "\redR\greenG\blueB;" for each named colour, then "}".
CString CcRtfColorTable();
// The RTF document header: code page, character set, font face and size in half points; font 1 is Symbol.
CString CcRtfDocumentHeaderText(int codePage, int charset, const char16_t* face, int halfPoints);
// Units below 128 as they are; every other unit as "\uN?" (N its value), so surrogate pairs and combining
// marks are kept.
CString CcRtfEscape(const char16_t* text);
// "\b " text "\b0 ", "\i " text "\i0 ", "\ul " text "\ulnone ".
CString CcRtfBold(const char16_t* text);
CString CcRtfItalic(const char16_t* text);
CString CcRtfUnderline(const char16_t* text);

CV_END_EXPORTS

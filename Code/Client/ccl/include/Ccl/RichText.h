// Texts shown as rich text: a markup text ("$RTF+" and the "$" markup of Ccl/RichTextMarkup.h) or an RTF text
// ("{\rtf"), and the turning of markup into a complete RTF document.
#pragma once

#include <Ccl/CcLanguageInfo.h>
#include <Ccl/Text.h>

#include <Base/CString.h>
#include <Base/Export.h>

CV_BEGIN_EXPORTS

// Not empty and begins with "$RTF+".
bool CcIsMarkupText(const char16_t* text);
// A text (not a string id), not empty, that begins with "{\rtf".
bool CcIsRtfText(CcTextOrId text);
// Every backslash doubled.
CString CcEscapeRtfBackslashes(const char16_t* text);
// A markup text becomes a complete RTF document in the message font (true); any other text stays (false). Line
// feeds become paragraphs, braces are escaped, a source "\;" becomes an escaped semicolon that lists split at ";"
// leave alone.
bool CcConvertRichText(CString& text);
// The RTF document header in the current language's code page and character set: face (empty: the language's)
// and size in points (0: the language's), one point larger on a large-DPI screen.
CString CcRtfDocumentHeader(const char16_t* face, int points);
// The same of a given language record and screen.
CString CcRtfDocumentHeaderOf(const CcLanguageInfo& language, const char16_t* face, int points, bool largeDpi);
// Header, colour table, the markup's RTF and "}".
CString CcBuildRtf(const char16_t* markup, const char16_t* face, int points);

CV_END_EXPORTS

// Reads the RTF the library writes (its document header, colour table, the "$" markup's control words, Unicode
// escapes) into a Qt text document at a cursor. Groups, destinations marked "\*", the font and colour tables are
// understood; other control words are passed over, so an RTF from elsewhere still shows its text.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCursor>

class CcRtfReader {
 public:
  // Inserts rtf at cursor with base as the font of f0 at the header's size; returns the characters inserted.
  static int Read(const QString& rtf, QTextCursor& cursor, const QFont& base);
};

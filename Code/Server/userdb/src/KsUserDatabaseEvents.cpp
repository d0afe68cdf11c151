#include "KsUserDatabaseEvents.h"

#include <Base/Utf.h>
#include <EventLog/EventLog.h>

#include <cstdio>
#include <vector>

namespace {

std::u16string HResultInsert(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(static_cast<DWORD>(hr)));
  return Utf8ToWide(text);
}

void Report(DWORD eventId, const std::vector<std::u16string>& inserts) {
  HANDLE source = RegisterEventSourceW(nullptr, kUserDbEventSource);
  if (!source) return;
  std::vector<LPCWSTR> strings;
  for (const std::u16string& insert : inserts) strings.push_back(insert.c_str());
  ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, eventId, nullptr, static_cast<WORD>(strings.size()), 0,
               strings.data(), nullptr);
  DeregisterEventSource(source);
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWordAt(const std::u16string& text, size_t at, const std::u16string& word) {
  if (at > 0 && text[at - 1] != u' ' && text[at - 1] != u';' && text[at - 1] != u'\t' && text[at - 1] != u'&' &&
      text[at - 1] != u'?')
    return false;
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Masks the value after every "password=" / "pwd=" word (key=value texts and an address's query part).
std::u16string MaskPasswordWords(std::u16string text) {
  for (size_t at = 0; at < text.size(); ++at) {
    for (const std::u16string word : {u"password=", u"pwd="}) {
      if (!StartsWordAt(text, at, word)) continue;
      const size_t start = at + word.size();
      size_t end = start;
      if (end < text.size() && text[end] == u'\'') {
        end = text.find(u'\'', end + 1);
        end = end == std::u16string::npos ? text.size() : end + 1;
      } else {
        while (end < text.size() && text[end] != u' ' && text[end] != u';' && text[end] != u'&') ++end;
      }
      text.replace(start, end - start, u"***");
      at = start + 2;
      break;
    }
  }
  return text;
}

// Masks the password of "scheme://user:password@host...".
std::u16string MaskAddressPassword(std::u16string text) {
  const size_t scheme = text.find(u"://");
  if (scheme == std::u16string::npos) return text;
  const size_t authority = scheme + 3;
  const size_t at = text.find(u'@', authority);
  const size_t slash = text.find(u'/', authority);
  if (at == std::u16string::npos || (slash != std::u16string::npos && slash < at)) return text;
  const size_t colon = text.find(u':', authority);
  if (colon == std::u16string::npos || colon > at) return text;
  text.replace(colon + 1, at - colon - 1, u"***");
  return text;
}

}  // namespace

std::u16string KsConnectionTextForLog(const std::u16string& connection) {
  return MaskPasswordWords(MaskAddressPassword(connection));
}

void KsReportUserDatabaseSettingsFailure(HRESULT hr) { Report(KS_EVENT_USERDB_SETTINGS, {HResultInsert(hr)}); }

void KsReportUserDatabaseRefused(const std::u16string& connection, HRESULT hr) {
  Report(KS_EVENT_USERDB_REFUSED, {KsConnectionTextForLog(connection), HResultInsert(hr)});
}

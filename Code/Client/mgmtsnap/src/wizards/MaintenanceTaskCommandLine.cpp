#include "MaintenanceTaskCommandLine.h"

#include "MgmtsnapResIds.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr MaintenanceTaskCommandLine::Program kPrograms[] = {
    {kCmdPrepareForBackup, u"savetool", 747},
    {kCmdRecoveryLog, u"journaltool", 748},
    {kCmdArchive, u"shelvetool", 816},
};

// The most days of recovery logs the log program keeps; a larger count would mean no clean-up to it.
constexpr LONG kMostDaysToKeep = 99;

std::u16string Text(const OptionalText& text) {
  return text ? std::u16string(text->GetString()) : std::u16string();
}

std::u16string Hexadecimal(uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(value));
  return std::u16string(digits, digits + std::strlen(digits));
}

void AppendQuotedWhenGiven(std::u16string* line, const OptionalText& text) {
  if (Text(text).empty()) return;
  *line += u' ';
  *line += MaintenanceTaskCommandLine::Quote(Text(text));
}

void AppendOptions(std::u16string* line, const ToolCommand& command, LONG dayCount) {
  if (command.id == kCmdRecoveryLog && (command.options & 1)) {
    *line += u" /INCREMENTAL";
    if (dayCount >= 1 && dayCount <= kMostDaysToKeep) {
      const std::string days = std::to_string(dayCount);
      *line += u" /DAYSTOKEEP=" + std::u16string(days.begin(), days.end());
    }
  }
  if (command.id == kCmdRecoveryLog && (command.options & 2)) *line += u" /RENDITIONS";
  if (command.id != kCmdArchive) return;
  *line += u' ' + Hexadecimal(static_cast<uint32_t>(command.options));
  if (command.moment != 0) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof command.moment);
    std::memcpy(&bits, &command.moment, sizeof bits);
    *line += u' ' + Hexadecimal(static_cast<uint32_t>(bits)) + Hexadecimal(static_cast<uint32_t>(bits >> 32));
  }
}

}  // namespace

const MaintenanceTaskCommandLine::Program* MaintenanceTaskCommandLine::Find(LONG command) {
  for (const Program& program : kPrograms) {
    if (program.command == command) return &program;
  }
  return nullptr;
}

std::optional<std::u16string> MaintenanceTaskCommandLine::Parameters(const ToolCommand& command, LONG dayCount) {
  if (!Find(command.id)) return std::nullopt;
  std::u16string line;
  if (!Text(command.computer).empty()) line = Quote(u"M:" + Text(command.computer)) + u' ';
  line += Quote(Text(command.vault));
  AppendQuotedWhenGiven(&line, command.detail1);
  if (command.id == kCmdPrepareForBackup && (command.options & 2)) line += u" /CREATEVET";
  AppendQuotedWhenGiven(&line, command.detail3);
  AppendOptions(&line, command, dayCount);
  return line;
}

std::u16string MaintenanceTaskCommandLine::Quote(const std::u16string& argument) {
  std::u16string quoted = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quotation mark are doubled and the mark escaped; others stay as they are.
    quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, u'\\');
  return quoted + u'"';
}

std::u16string MaintenanceTaskCommandLine::Numbered(const std::u16string& path, unsigned n) {
  size_t dot = path.find_last_of(u'.');
  if (dot != std::u16string::npos && path.find_first_of(u" \\/", dot) != std::u16string::npos) dot = std::u16string::npos;
  if (dot == std::u16string::npos) dot = path.size();
  const std::string number = " (" + std::to_string(n) + ")";
  return path.substr(0, dot) + std::u16string(number.begin(), number.end()) + path.substr(dot);
}

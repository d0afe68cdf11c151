#include <Scheduler/WorkItemFile.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kHeader[] = "CorvanaWorkItem 1";
constexpr char16_t kExtension[] = u".job";

HRESULT FromErrno(int error) {
  switch (error) {
    case ENOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case EEXIST: return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    case EACCES:
    case EPERM: return E_ACCESSDENIED;
    case ENOSPC: return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    default: return E_FAIL;
  }
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

bool FromHex(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1) return false;
    bytes->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

// The three type-dependent numbers of a trigger's record.
void TypeFields(const TASK_TRIGGER& t, unsigned long f[3]) {
  f[0] = f[1] = f[2] = 0;
  switch (t.TriggerType) {
    case TASK_TIME_TRIGGER_DAILY: f[0] = t.Type.Daily.DaysInterval; break;
    case TASK_TIME_TRIGGER_WEEKLY: f[0] = t.Type.Weekly.WeeksInterval; f[1] = t.Type.Weekly.rgfDaysOfTheWeek; break;
    case TASK_TIME_TRIGGER_MONTHLYDATE: f[0] = t.Type.MonthlyDate.rgfDays; f[1] = t.Type.MonthlyDate.rgfMonths; break;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
      f[0] = t.Type.MonthlyDOW.wWhichWeek;
      f[1] = t.Type.MonthlyDOW.rgfDaysOfTheWeek;
      f[2] = t.Type.MonthlyDOW.rgfMonths;
      break;
    default: break;
  }
}

void SetTypeFields(TASK_TRIGGER* t, const unsigned long f[3]) {
  switch (t->TriggerType) {
    case TASK_TIME_TRIGGER_DAILY: t->Type.Daily.DaysInterval = static_cast<WORD>(f[0]); break;
    case TASK_TIME_TRIGGER_WEEKLY:
      t->Type.Weekly.WeeksInterval = static_cast<WORD>(f[0]);
      t->Type.Weekly.rgfDaysOfTheWeek = static_cast<WORD>(f[1]);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      t->Type.MonthlyDate.rgfDays = static_cast<DWORD>(f[0]);
      t->Type.MonthlyDate.rgfMonths = static_cast<WORD>(f[1]);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
      t->Type.MonthlyDOW.wWhichWeek = static_cast<WORD>(f[0]);
      t->Type.MonthlyDOW.rgfDaysOfTheWeek = static_cast<WORD>(f[1]);
      t->Type.MonthlyDOW.rgfMonths = static_cast<WORD>(f[2]);
      break;
    default: break;
  }
}

std::string TriggerText(const TASK_TRIGGER& t) {
  unsigned long f[3];
  TypeFields(t, f);
  std::ostringstream out;
  out << t.TriggerType << ' ' << t.wBeginYear << ' ' << t.wBeginMonth << ' ' << t.wBeginDay << ' ' << t.wEndYear << ' '
      << t.wEndMonth << ' ' << t.wEndDay << ' ' << t.wStartHour << ' ' << t.wStartMinute << ' ' << t.MinutesDuration
      << ' ' << t.MinutesInterval << ' ' << t.rgFlags << ' ' << t.wRandomMinutesInterval << ' ' << f[0] << ' ' << f[1]
      << ' ' << f[2];
  return out.str();
}

bool ParseTrigger(const std::string& text, TASK_TRIGGER* t) {
  std::istringstream in(text);
  unsigned long v[16];
  for (unsigned long& value : v) {
    if (!(in >> value)) return false;
  }
  *t = TASK_TRIGGER{};
  t->cbTriggerSize = sizeof(TASK_TRIGGER);
  t->TriggerType = static_cast<TASK_TRIGGER_TYPE>(v[0]);
  WORD* dates[] = {&t->wBeginYear, &t->wBeginMonth, &t->wBeginDay, &t->wEndYear, &t->wEndMonth, &t->wEndDay,
                   &t->wStartHour, &t->wStartMinute};
  for (int i = 0; i < 8; ++i) *dates[i] = static_cast<WORD>(v[1 + i]);
  t->MinutesDuration = static_cast<DWORD>(v[9]);
  t->MinutesInterval = static_cast<DWORD>(v[10]);
  t->rgFlags = static_cast<DWORD>(v[11]);
  t->wRandomMinutesInterval = static_cast<WORD>(v[12]);
  SetTypeFields(t, v + 13);
  return true;
}

std::string TimeText(const SYSTEMTIME& time) {
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute);
  return text;
}

bool ParseTime(const std::string& text, SYSTEMTIME* time) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u", &y, &mo, &d, &h, &mi) != 5) return false;
  *time = SYSTEMTIME{};
  time->wYear = static_cast<WORD>(y);
  time->wMonth = static_cast<WORD>(mo);
  time->wDay = static_cast<WORD>(d);
  time->wHour = static_cast<WORD>(h);
  time->wMinute = static_cast<WORD>(mi);
  return true;
}

std::string Serialize(const CvWorkItem& item) {
  std::ostringstream out;
  out << kHeader << '\n';
  out << "Application=" << Escape(WideToUtf8(item.application)) << '\n';
  out << "Parameters=" << Escape(WideToUtf8(item.parameters)) << '\n';
  out << "WorkingDirectory=" << Escape(WideToUtf8(item.workingDirectory)) << '\n';
  if (item.accountSet) {
    out << "Account=" << Escape(WideToUtf8(item.account)) << '\n';
    out << "Password=" << Hex(item.protectedPassword) << '\n';
  }
  for (const TASK_TRIGGER& trigger : item.triggers) out << "Trigger=" << TriggerText(trigger) << '\n';
  out << "Status=" << static_cast<uint32_t>(item.status) << '\n';
  out << "LastResult=" << static_cast<uint32_t>(item.lastResult) << '\n';
  out << "ExitCode=" << item.exitCode << '\n';
  if (item.lastRun.wYear != 0) out << "LastRun=" << TimeText(item.lastRun) << '\n';
  return out.str();
}

bool ParseLine(const std::string& key, const std::string& value, CvWorkItem* item) {
  if (key == "Application") item->application = Utf8ToWide(Unescape(value));
  else if (key == "Parameters") item->parameters = Utf8ToWide(Unescape(value));
  else if (key == "WorkingDirectory") item->workingDirectory = Utf8ToWide(Unescape(value));
  else if (key == "Account") item->accountSet = true, item->account = Utf8ToWide(Unescape(value));
  else if (key == "Password") return FromHex(value, &item->protectedPassword);
  else if (key == "Status") item->status = static_cast<HRESULT>(std::stoul(value));
  else if (key == "LastResult") item->lastResult = static_cast<HRESULT>(std::stoul(value));
  else if (key == "ExitCode") item->exitCode = static_cast<DWORD>(std::stoul(value));
  else if (key == "LastRun") return ParseTime(value, &item->lastRun);
  else if (key == "Trigger") {
    TASK_TRIGGER trigger;
    if (!ParseTrigger(value, &trigger)) return false;
    item->triggers.push_back(trigger);
  }
  // Keys of later versions are skipped.
  return true;
}

bool Parse(const std::string& text, CvWorkItem* item) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    try {
      if (!ParseLine(line.substr(0, eq), line.substr(eq + 1), item)) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

HRESULT WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno);
    done += static_cast<size_t>(n);
  }
  return fsync(fd) == 0 ? S_OK : FromErrno(errno);
}

// Writes text to a fresh temporary file beside path; its name into *temp.
HRESULT WriteTemporary(const std::string& path, const std::string& text, std::string* temp) {
  *temp = path + ".XXXXXX";
  const int fd = mkstemp(temp->data());
  if (fd < 0) return FromErrno(errno);
  fchmod(fd, 0600);
  const HRESULT hr = WriteAll(fd, text);
  close(fd);
  if (FAILED(hr)) unlink(temp->c_str());
  return hr;
}

}  // namespace

bool CvIsValidWorkItemName(const std::u16string& name) {
  const std::u16string base = CvWorkItemBaseName(name);
  if (base.empty() || base.size() > 200 || base == u"." || base == u"..") return false;
  return std::none_of(base.begin(), base.end(), [](char16_t c) {
    return c < 0x20 || std::u16string_view(u"/\\:*?\"<>|").find(c) != std::u16string_view::npos;
  });
}

std::u16string CvWorkItemBaseName(const std::u16string& name) {
  const size_t n = std::char_traits<char16_t>::length(kExtension);
  if (name.size() > n) {
    std::u16string tail = name.substr(name.size() - n);
    for (char16_t& c : tail) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
    if (tail == kExtension) return name.substr(0, name.size() - n);
  }
  return name;
}

DWORD CvWorkItemPath(const std::u16string& name, std::string* path) {
  std::string dir;
  const DWORD error = CvStateDir("tasks", &dir);
  if (error != ERROR_SUCCESS) return error;
  *path = dir + "/" + WideToUtf8(CvWorkItemBaseName(name)) + ".job";
  return ERROR_SUCCESS;
}

std::vector<std::u16string> CvWorkItemNames() {
  std::vector<std::u16string> names;
  std::string dir;
  if (CvStateDir("tasks", &dir) != ERROR_SUCCESS) return names;
  DIR* folder = opendir(dir.c_str());
  if (!folder) return names;
  while (dirent* entry = readdir(folder)) {
    const std::string file = entry->d_name;
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".job") == 0) {
      names.push_back(Utf8ToWide(file.substr(0, file.size() - 4)));
    }
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

HRESULT CvLoadWorkItem(const std::string& path, CvWorkItem* item) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return FromErrno(errno);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  CvWorkItem loaded;
  if (!Parse(text, &loaded)) return SCHED_E_INVALID_TASK;
  *item = std::move(loaded);
  return S_OK;
}

HRESULT CvSaveWorkItem(const std::string& path, const CvWorkItem& item, bool exclusive) {
  std::string temp;
  HRESULT hr = WriteTemporary(path, Serialize(item), &temp);
  if (FAILED(hr)) return hr;
  // A new name is taken with link(), which fails when the name exists, so two writers never both win it.
  const int result = exclusive ? link(temp.c_str(), path.c_str()) : rename(temp.c_str(), path.c_str());
  hr = result == 0 ? S_OK : FromErrno(errno);
  if (exclusive || FAILED(hr)) unlink(temp.c_str());
  return hr;
}

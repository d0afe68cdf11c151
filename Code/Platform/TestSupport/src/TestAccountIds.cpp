#include <TestSupport/TestAccountIds.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

// Test IDs start where the first accounts of a machine usually are, so that they read as ordinary user IDs; every
// ID an account of the machine holds is passed over.
constexpr uint32_t kFirstCandidate = 1001;

bool HeldByTheMachine(uint32_t id) {
  return id == getuid() || id == getgid() || getpwuid(static_cast<uid_t>(id)) != nullptr ||
         getgrgid(static_cast<gid_t>(id)) != nullptr;
}

// Replaces every "{<index>}" in text (of any character type) by the index's ID.
template <class Text>
Text WithIds(Text text) {
  Text result;
  for (size_t at = 0; at < text.size();) {
    const size_t close = text[at] == '{' ? text.find(static_cast<typename Text::value_type>('}'), at) : Text::npos;
    unsigned index = 0;
    bool digits = close != Text::npos && close > at + 1;
    for (size_t k = at + 1; digits && k < close; ++k) {
      digits = text[k] >= '0' && text[k] <= '9';
      index = index * 10 + static_cast<unsigned>(text[k] - '0');
    }
    if (!digits) {
      result += text[at++];
      continue;
    }
    for (char c : std::to_string(CvTestAccountId(index))) result += static_cast<typename Text::value_type>(c);
    at = close + 1;
  }
  return result;
}

}  // namespace

uint32_t CvTestAccountId(unsigned index) {
  static std::mutex lock;
  static std::vector<uint32_t> chosen;
  std::lock_guard<std::mutex> hold(lock);
  uint32_t next = chosen.empty() ? kFirstCandidate : chosen.back() + 1;
  while (chosen.size() <= index) {
    while (HeldByTheMachine(next)) ++next;
    chosen.push_back(next++);
  }
  return chosen[index];
}

std::string CvWithTestAccountIds(std::string text) { return WithIds(std::move(text)); }

std::u16string CvWithTestAccountIds(std::u16string text) { return WithIds(std::move(text)); }

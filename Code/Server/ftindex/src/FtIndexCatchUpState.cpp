#include "FtIndexCatchUpState.h"

std::mutex& FtIndexCatchUpState::Turn() {
  static std::mutex turn;
  return turn;
}

std::mutex& FtIndexCatchUpState::Guard() {
  static std::mutex guard;
  return guard;
}

std::set<std::u16string>& FtIndexCatchUpState::CaughtUp() {
  static std::set<std::u16string> stores;
  return stores;
}

bool FtIndexCatchUpState::Behind(const std::u16string& store) {
  std::lock_guard lock(Guard());
  return CaughtUp().count(store) == 0;
}

void FtIndexCatchUpState::MarkCaughtUp(const std::u16string& store) {
  std::lock_guard lock(Guard());
  CaughtUp().insert(store);
}

void FtIndexCatchUpState::MarkBehind(const std::u16string& store) {
  std::lock_guard lock(Guard());
  CaughtUp().erase(store);
}

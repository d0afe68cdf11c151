#include "SpillFilter.h"

#include <cstring>
#include <functional>

namespace {

// Twelve bits and six probes a key: under half a percent of "maybe" answers for keys never added, per stage.
constexpr size_t kBitsPerKey = 12;
constexpr int kProbes = 6;

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

SpillFilter::SpillFilter(size_t firstKeys) { AddStage(firstKeys ? firstKeys : 1); }

uint64_t SpillFilter::HashId(const GUID& id) {
  uint64_t halves[2];
  static_assert(sizeof halves == sizeof(GUID));
  std::memcpy(halves, &id, sizeof halves);
  return Mix(halves[0] ^ Mix(halves[1] + 0x9e3779b97f4a7c15ULL));
}

SpillFilter::Hash SpillFilter::Of(Field field, const GUID& id, uint64_t extra) {
  const uint64_t a = Mix(HashId(id) ^ (static_cast<uint64_t>(field) + 1) * 0x9e3779b97f4a7c15ULL ^ extra);
  return {a, Mix(a + 0x632be59bd9b4e019ULL) | 1};  // odd: the probes cover the whole power-of-two table
}

void SpillFilter::AddStage(size_t capacity) {
  Stage stage;
  size_t bits = 64;
  while (bits < capacity * kBitsPerKey) bits *= 2;
  stage.words.assign(bits / 64, 0);
  stage.mask = bits - 1;
  stage.capacity = capacity;
  stages_.push_back(std::move(stage));
}

bool SpillFilter::Holds(const Stage& stage, const Hash& h) {
  for (int i = 0; i < kProbes; ++i) {
    const uint64_t bit = (h.a + i * h.b) & stage.mask;
    if (!((stage.words[bit / 64] >> (bit % 64)) & 1)) return false;
  }
  return true;
}

bool SpillFilter::MayHold(const Hash& h) const {
  for (const Stage& stage : stages_) {
    if (Holds(stage, h)) return true;
  }
  return false;
}

void SpillFilter::Add(const Hash& h) {
  // A key the newest stage answers for already is not counted again, so that the many rows of one key (a
  // folder's links) do not fill a stage. Only the newest is asked: every row moved into the spill comes here.
  if (Holds(stages_.back(), h)) return;
  Stage* stage = &stages_.back();
  if (stage->keys >= stage->capacity) {
    AddStage(stage->capacity * 2);
    stage = &stages_.back();
  }
  for (int i = 0; i < kProbes; ++i) {
    const uint64_t bit = (h.a + i * h.b) & stage->mask;
    stage->words[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  ++stage->keys;
}

void SpillFilter::Add(Field field, const GUID& id) { Add(Of(field, id)); }

void SpillFilter::AddName(const GUID& item, const std::u16string& key) {
  Add(Of(Field::AttributeName, item, std::hash<std::u16string>{}(key)));
}

bool SpillFilter::MayHold(Field field, const GUID& id) const { return MayHold(Of(field, id)); }

bool SpillFilter::MayHoldName(const GUID& item, const std::u16string& key) const {
  return MayHold(Of(Field::AttributeName, item, std::hash<std::u16string>{}(key)));
}

// The caller's privileges on an object as the role-based evaluation leaves them: a list of rows (a VARIANT
// holding an array of VARIANTs, each row an array of at least three VARIANTs whose third is the privilege's
// name as BSTR) and an index from the hash of a name to its row. The index finds a name spelled as listed at
// once; any other spelling is found by a case-insensitive scan of the rows.
//
// Threads: owned by one object and used on its thread.
#pragma once

#include <Base/Types.h>
#include <Com/OleAuto.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CKSError;

class KsPrivilegeIndex {
 public:
  // An empty index of bucketCount buckets (at least 1).
  explicit KsPrivilegeIndex(size_t bucketCount = kDefaultBuckets);

  // The hash of a name: start 0, then hash * 101 + each UTF-16 code unit (wrapping).
  static uint64_t Hash(const OLECHAR* name, size_t length);

  // Enters hash -> row, growing the table when the load passes the upper limit. Throws std::bad_alloc.
  void Insert(uint64_t hash, LONG row);
  // The row of the first entry with hash, or -1.
  LONG Find(uint64_t hash) const;
  void Clear();
  size_t BucketCount() const { return buckets_.size(); }
  size_t Size() const { return size_; }
  // Every entry, bucket by bucket.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& bucket : buckets_)
      for (const auto& [hash, row] : bucket) f(hash, row);
  }

  // An index over rows (see the file comment). E_UNEXPECTED for a row of another form; E_OUTOFMEMORY.
  static HRESULT Build(const VARIANT& rows, KsPrivilegeIndex* index);

  static constexpr size_t kDefaultBuckets = 409;
  static constexpr double kOptimalLoad = 0.75;
  static constexpr double kLowerLoad = 0.25;
  static constexpr double kUpperLoad = 2.25;

 private:
  void Rehash(size_t bucketCount);

  std::vector<std::vector<std::pair<uint64_t, LONG>>> buckets_;
  size_t size_ = 0;
};

// S_OK when rows list name, S_FALSE when not (also for VT_EMPTY rows or an empty list); index may be null.
// E_UNEXPECTED (raised on error) for rows of another form.
HRESULT KsIsPrivilegeInList(CKSError& error, const KsPrivilegeIndex* index, const VARIANT& rows,
                            const OLECHAR* name);
// Makes *target a copy of source (target made when null, emptied otherwise; no source: target only emptied).
// E_OUTOFMEMORY.
HRESULT KsCopyPrivilegeIndex(std::unique_ptr<KsPrivilegeIndex>* target, const KsPrivilegeIndex* source);

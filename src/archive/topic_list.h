// The topic list that the grid shows: topic records (index line + TAB + forum
// number) stored back to back in one buffer, and the loader of a forum's index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

class TopicList {
 public:
  TopicList() = default;
  ~TopicList();
  TopicList(const TopicList& other);
  TopicList& operator=(const TopicList& other);
  TopicList(TopicList&& other) noexcept;
  TopicList& operator=(TopicList&& other) noexcept;

  size_t size() const { return startCount_ ? startCount_ - 1 : 0; }
  bool empty() const { return size() == 0; }
  // Index of the last record, -1 for an empty list (the grid's lastIndex).
  int64_t lastIndex() const { return static_cast<int64_t>(size()) - 1; }

  // Record i, valid until the list is next changed.
  std::string_view operator[](size_t i) const {
    return std::string_view(data_ + starts_[i], static_cast<size_t>(starts_[i + 1] - starts_[i]));
  }

  void Append(std::string_view record);
  // Appends one record made of two pieces (an index line and its forum suffix).
  void AppendWithSuffix(std::string_view line, std::string_view suffix);
  void Clear();
  // Reorders the records: record j of the result is record order[j] of now.
  // order must be a permutation of 0 .. size()-1.
  void Permute(const std::vector<uint32_t>& order);

  // Heap bytes held by the list (record bytes and offsets).
  size_t MemoryBytes() const { return capacity_ + startCapacity_ * sizeof(uint64_t); }

 private:
  friend int64_t LoadTopicIndex(const std::string& folder, int n, TopicList& list);
  void Reserve(size_t bytes);
  void ReserveStarts(size_t count);
  void PushStart(uint64_t at) {
    if (startCount_ == startCapacity_) ReserveStarts(startCount_ + 1);
    starts_[startCount_++] = at;
  }
  void AppendBytes(const char* p, size_t n);

  char* data_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
  // Record i spans data_[starts_[i], starts_[i+1]); size()+1 entries once a
  // record exists.
  uint64_t* starts_ = nullptr;
  size_t startCount_ = 0;
  size_t startCapacity_ = 0;
};

// Loads forum n's index file from folder into list (replacing its records):
// every LF-terminated line followed by TAB and n becomes a record; bytes after
// the last LF are ignored. Returns the last index, -1 when nothing was loaded
// (missing or unreadable file, no LF).
int64_t LoadTopicIndex(const std::string& folder, int n, TopicList& list);

}  // namespace mirt

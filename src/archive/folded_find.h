// Substring search that ignores letter case the way the search fold does,
// without folding the searched bytes first: a vector filter on the first and
// last byte of the word (both cases) picks candidates, the fold table confirms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

class FoldedNeedle {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // word is folded here; an empty word occurs at offset 0 of any text.
    explicit FoldedNeedle(std::string_view word);

    // Offset of the first occurrence in hay[0, n), npos when there is none.
    size_t FindIn(const uint8_t* hay, size_t n) const { return find_(*this, hay, n); }
    size_t FindIn(std::string_view hay) const {
        return FindIn(reinterpret_cast<const uint8_t*>(hay.data()), hay.size());
    }
    bool OccursIn(const uint8_t* hay, size_t n) const { return FindIn(hay, n) != npos; }

    size_t size() const { return word_.size(); }
    const std::string& word() const { return word_; }

    // Which vector unit the search uses: "avx2", "sse2" or "scalar".
    const char* Kind() const { return kind_; }

private:
    friend struct NeedleSearch;  // the search loops, one per vector unit

    std::string word_;             // folded
    uint8_t first_[2] = {0, 0};    // the bytes that fold to the first byte
    uint8_t last_[2] = {0, 0};     // ... and to the last
    size_t (*find_)(const FoldedNeedle&, const uint8_t*, size_t);
    const char* kind_;
};

}  // namespace mirt

// The text a transform works on, held in a gap buffer.
//
// ICU transforms a text in place, from the start to the end. In a plain
// buffer every replacement that changes the length moves all the text after
// it, so one transform over a long text takes time quadratic in its length
// (Any-Hex, NFD, Any-Upper on ß, ...). Here the text ICU works on is a
// Replaceable whose free room (the gap) sits where the last change was made:
// a replacement moves only the text between the gap and the place of the
// change, which is near, because a transform moves forward through the text
// (a compound transform makes one such pass per step). A rule that copies
// segments ($1) builds its output at the end of the text and moves it to the
// cursor from there: text at the end is kept in a second, small block (the
// tail), so that those steps move no text either. The whole text is
// transformed by one ICU call, exactly as over a plain string (the text
// carries no metadata, so ICU takes the same paths as for a UnicodeString),
// so the results are ICU's, and the cost is linear.
//
// A compound transform (steps separated by ::, or ids by ;) is run step by
// step, as ICU runs it, so that the length can be checked between steps: a
// step can make its text some times longer (a rule whose key matches the
// empty string inserts its output up to 16 times per character before ICU's
// loop guard stops it), and steps that each do so make the text grow
// exponentially with their number. The text may grow to `growth` times its
// length plus `headroom` units; beyond that the transform is refused.
// (A compound with a filter of its own runs in one call, as its filter
// applies to the runs of text it selects before each step.)
//
// Memory is taken with malloc, because ICU asks for room from inside its
// call; a text that cannot grow is marked failed (ICU then goes on over a
// text that no longer changes, and its result is thrown away). The
// destructor frees the block.
#pragma once

#include <unicode/rep.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace uw::translit {

inline constexpr int64_t growth = 256;
inline constexpr int64_t headroom = int64_t(1) << 20;

class gap_text : public icu::Replaceable {
public:
    gap_text() = default;
    gap_text(const gap_text&) = delete;
    gap_text& operator=(const gap_text&) = delete;
    ~gap_text() override;

    // Loads the n units at s, with room for `room` more units; false when no
    // memory can be had.
    bool load(const UChar* s, int32_t n, int32_t room);

    // Runs t over the whole text. Returns ICU's status, U_BUFFER_OVERFLOW_ERROR
    // when the text grew beyond its bound, or U_MEMORY_ALLOCATION_ERROR when
    // it could not grow.
    UErrorCode transliterate(const icu::Transliterator& t);

    // The text as one block of units (the gap moved to the end); valid until
    // the next change.
    const UChar* contents(int32_t* n);

    // Releases the memory; the text is empty afterwards.
    void release();

    // Replaceable
    void extractBetween(int32_t start, int32_t limit, icu::UnicodeString& target) const override;
    void handleReplaceBetween(int32_t start, int32_t limit, const icu::UnicodeString& text) override;
    void copy(int32_t start, int32_t limit, int32_t dest) override;
    UBool hasMetaData() const override { return false; }

protected:
    int32_t getLength() const override { return main_length() + tail_len_; }
    char16_t getCharAt(int32_t offset) const override;
    UChar32 getChar32At(int32_t offset) const override;

private:
    int32_t main_length() const { return cap_ - (gap_end_ - gap_start_); }
    UChar unit(int32_t i) const {
        if (i < gap_start_) return buf_[i];
        i += gap_end_ - gap_start_;
        return i < cap_ ? buf_[i] : tail_[i - cap_];
    }
    bool merge_tail();
    void replace_in_tail(int32_t start, int32_t limit, const UChar* text, int32_t n);
    void move_gap(int32_t to);
    bool reserve(int32_t n);
    void replace_units(int32_t start, int32_t limit, const UChar* text, int32_t n);
    void extract_units(int32_t start, int32_t limit, UChar* dst) const;
    void run(const icu::Transliterator& t, int depth);

    UChar* buf_ = nullptr;  // cap_ units: text [0, gap_start_), gap, text [gap_end_, cap_)
    int32_t cap_ = 0;
    int32_t gap_start_ = 0;
    int32_t gap_end_ = 0;
    UChar* tail_ = nullptr;  // tail_len_ units that follow the main block
    int32_t tail_len_ = 0;
    int32_t tail_cap_ = 0;
    int64_t limit_ = 0;       // the longest the text may grow
    bool failed_ = false;     // a request for memory was refused
    bool too_long_ = false;   // the text would have grown beyond limit_
};

}  // namespace uw::translit

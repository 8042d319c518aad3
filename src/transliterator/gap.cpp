// The text a transform works on, held in a gap buffer (gap.h).
#include "transliterator/gap.h"

#include <unicode/utf16.h>

#include <cstdlib>
#include <cstring>

namespace uw::translit {

// Implements the text ICU edits as a main block with a movable gap, followed by an optional tail
// block. load fills the main block and sets the growth bound, transliterate lets ICU read and edit
// through the Replaceable overrides, and contents joins everything into one run. Replacements and
// copies both end in replace_units, which chooses between tail and gap. The overrides cannot
// return an error to ICU, so a failure sets failed_, which turns later edits into no-ops until
// transliterate reports it.
gap_text::~gap_text() {
    std::free(buf_);
    std::free(tail_);
}

// Nulls the pointers and zeroes the lengths, so that the destructor or another load can follow.
// Clearing the flags lets a failed object be used again.
void gap_text::release() {
    std::free(buf_);
    std::free(tail_);
    buf_ = tail_ = nullptr;
    cap_ = gap_start_ = gap_end_ = tail_len_ = tail_cap_ = 0;
    failed_ = too_long_ = false;
}

bool gap_text::load(const UChar* s, int32_t n, int32_t room) {
    release();
    // The extra 16 units keep the request above zero for an empty text, as malloc(0) may return
    // null and look like a failure.
    int64_t cap = static_cast<int64_t>(n) + (room > 0 ? room : 0) + 16;
    if (cap > INT32_MAX) cap = INT32_MAX;
    if (cap < n) return false;
    buf_ = static_cast<UChar*>(std::malloc(static_cast<size_t>(cap) * sizeof(UChar)));
    if (!buf_) return false;
    if (n > 0) std::memcpy(buf_, s, static_cast<size_t>(n) * sizeof(UChar));
    cap_ = static_cast<int32_t>(cap);
    gap_start_ = n;
    gap_end_ = cap_;
    // For n = 1000 the bound is 256000 + 1048576 = 1304576 units. The clamp below keeps every
    // permitted length within int32_t.
    limit_ = static_cast<int64_t>(n) * growth + headroom;
    if (limit_ > INT32_MAX) limit_ = INT32_MAX;
    return true;
}

// Compounds nested deeper than this run in one call.
constexpr int max_depth = 16;

void gap_text::run(const icu::Transliterator& t, int depth) {
    int32_t count = t.countElements();
    // A simple transform counts as one element, so count > 1 ends the recursion. Compounds with a
    // filter or at max_depth go to ICU whole, and their length is then checked only per edit.
    if (count > 1 && !t.getFilter() && depth < max_depth) {
        for (int32_t i = 0; i < count && !failed_; ++i) {
            UErrorCode st = U_ZERO_ERROR;
            const icu::Transliterator& step = t.getElement(i, st);
            if (U_FAILURE(st)) {
                failed_ = true;
                return;
            }
            if (getLength() == 0) return;  // ICU stops at an empty text too
            run(step, depth + 1);
        }
        return;
    }
    t.transliterate(*this);
}

UErrorCode gap_text::transliterate(const icu::Transliterator& t) {
    run(t, 0);
    // Tested first because replace_units sets both flags when the bound is passed.
    if (too_long_) return U_BUFFER_OVERFLOW_ERROR;
    return failed_ ? U_MEMORY_ALLOCATION_ERROR : U_ZERO_ERROR;
}

const UChar* gap_text::contents(int32_t* n) {
    if (!merge_tail()) failed_ = true;
    *n = main_length();
    move_gap(*n);
    return buf_;
}

// Moves the tail to the end of the main block.
bool gap_text::merge_tail() {
    if (tail_len_ == 0) return true;
    // The gap must end the main block first, so that the tail's units land right after the last
    // main unit and text offsets stay the same.
    move_gap(main_length());
    if (!reserve(tail_len_)) return false;
    std::memcpy(buf_ + gap_start_, tail_, static_cast<size_t>(tail_len_) * sizeof(UChar));
    gap_start_ += tail_len_;
    tail_len_ = 0;
    return true;
}

// Tails longer than this are merged before they are changed, so that a
// transform that works on at the end of the text moves little text.
constexpr int32_t tail_limit = 4096;

// Offsets count from the start of the tail. With 10 units, replacing [2, 5) by 7 gives 10 - 3 + 7
// = 14; if that exceeds tail_cap_, the block grows to 14 * 2 + 64 = 92.
void gap_text::replace_in_tail(int32_t start, int32_t limit, const UChar* text, int32_t n) {
    int64_t len = static_cast<int64_t>(tail_len_) - (limit - start) + n;
    if (len > tail_cap_) {
        int64_t cap = len * 2 + 64;
        if (cap > INT32_MAX) cap = INT32_MAX;
        if (cap < len) {
            failed_ = true;
            return;
        }
        auto* fresh = static_cast<UChar*>(std::realloc(tail_, static_cast<size_t>(cap) * sizeof(UChar)));
        if (!fresh) {
            failed_ = true;
            return;
        }
        tail_ = fresh;
        tail_cap_ = static_cast<int32_t>(cap);
    }
    // The units after the replaced range move before the new text is written, which could
    // otherwise overwrite them.
    if (tail_len_ > limit)
        std::memmove(tail_ + start + n, tail_ + limit, static_cast<size_t>(tail_len_ - limit) * sizeof(UChar));
    if (n > 0) std::memcpy(tail_ + start, text, static_cast<size_t>(n) * sizeof(UChar));
    tail_len_ = static_cast<int32_t>(len);
}

// Shifts only the units between the old and new place of the gap. With the gap at [4, 8), moving
// to 2 copies units 2 and 3 to 6 and 7 and leaves the gap at [2, 6). The ranges can overlap, hence
// memmove.
void gap_text::move_gap(int32_t to) {
    if (to < gap_start_) {
        int32_t n = gap_start_ - to;
        std::memmove(buf_ + gap_end_ - n, buf_ + to, static_cast<size_t>(n) * sizeof(UChar));
        gap_start_ = to;
        gap_end_ -= n;
    } else if (to > gap_start_) {
        int32_t n = to - gap_start_;
        std::memmove(buf_ + gap_start_, buf_ + gap_end_, static_cast<size_t>(n) * sizeof(UChar));
        gap_start_ = to;
        gap_end_ += n;
    }
}

// Room for n more units in the gap; the block at least doubles when it grows.
bool gap_text::reserve(int32_t n) {
    int64_t room = gap_end_ - gap_start_;
    if (room >= n) return true;
    int64_t need = static_cast<int64_t>(cap_) + (n - room);
    int64_t cap = static_cast<int64_t>(cap_) * 2;
    if (cap < need + 64) cap = need + 64;
    if (cap > INT32_MAX) cap = INT32_MAX;
    if (cap < need) return false;
    auto* fresh = static_cast<UChar*>(std::realloc(buf_, static_cast<size_t>(cap) * sizeof(UChar)));
    if (!fresh) return false;
    // Here tail is the part of the main block after the gap, not tail_. It moves to the end of the
    // larger block so that the new room joins the gap: growing from 100 to 200 with the gap at
    // [90, 94) gives [90, 194).
    int32_t tail = cap_ - gap_end_;
    int32_t end = static_cast<int32_t>(cap) - tail;
    std::memmove(fresh + end, fresh + gap_end_, static_cast<size_t>(tail) * sizeof(UChar));
    buf_ = fresh;
    cap_ = static_cast<int32_t>(cap);
    gap_end_ = end;
    return true;
}

char16_t gap_text::getCharAt(int32_t offset) const {
    if (offset < 0 || offset >= getLength()) return 0xFFFF;
    return unit(offset);
}

// As UnicodeString::char32At: the code point the unit at offset belongs to.
UChar32 gap_text::getChar32At(int32_t offset) const {
    int32_t n = getLength();
    if (offset < 0 || offset >= n) return 0xFFFF;
    UChar u = unit(offset);
    // Both halves are read through unit, so a pair split by the gap or by the block boundary is
    // still joined. An unpaired surrogate is returned as it is.
    if (U16_IS_LEAD(u) && offset + 1 < n) {
        UChar v = unit(offset + 1);
        if (U16_IS_TRAIL(v)) return U16_GET_SUPPLEMENTARY(u, v);
    } else if (U16_IS_TRAIL(u) && offset > 0) {
        UChar v = unit(offset - 1);
        if (U16_IS_LEAD(v)) return U16_GET_SUPPLEMENTARY(v, u);
    }
    return u;
}

// Copies up to three spans: before the gap, after it (shifted by the gap's width), and the tail.
// dst needs room for limit - start units.
void gap_text::extract_units(int32_t start, int32_t limit, UChar* dst) const {
    int32_t main = main_length();
    int32_t i = start;
    for (; i < limit && i < gap_start_; ++i) *dst++ = buf_[i];
    int32_t to = limit < main ? limit : main;
    if (i < to) {
        std::memcpy(dst, buf_ + i + (gap_end_ - gap_start_), static_cast<size_t>(to - i) * sizeof(UChar));
        dst += to - i;
        i = to;
    }
    if (i < limit) std::memcpy(dst, tail_ + (i - main), static_cast<size_t>(limit - i) * sizeof(UChar));
}

void gap_text::extractBetween(int32_t start, int32_t limit, icu::UnicodeString& target) const {
    int32_t n = getLength();
    if (start < 0) start = 0;
    if (limit > n) limit = n;
    if (limit < start) limit = start;
    UChar* dst = target.getBuffer(limit - start);
    if (!dst) {
        target.setToBogus();
        return;
    }
    extract_units(start, limit, dst);
    // Ends the write access opened by getBuffer and sets the length; the string is unusable until
    // then.
    target.releaseBuffer(limit - start);
}

void gap_text::replace_units(int32_t start, int32_t limit, const UChar* text, int32_t n) {
    if (failed_) return;
    int32_t len = getLength();
    if (start < 0) start = 0;
    if (limit > len) limit = len;
    if (limit < start) limit = start;
    if (static_cast<int64_t>(len) - (limit - start) + n > limit_) {
        failed_ = too_long_ = true;
        return;
    }
    int32_t main = main_length();
    // Inserting at the very end has start == main, which is how a tail begins.
    if (start >= main && tail_len_ + n <= tail_limit) {
        replace_in_tail(start - main, limit - main, text, n);
        return;
    }
    // An edit that ends within the main block leaves the tail alone. Merging keeps text offsets,
    // so start and limit stay valid.
    if (limit > main && !merge_tail()) {
        failed_ = true;
        return;
    }
    // Pulling gap_start_ back to start drops the old units into the gap without copying. Replacing
    // [10, 13) by 2 units puts the gap at 13, then 10, then 12.
    move_gap(limit);
    gap_start_ = start;
    if (!reserve(n)) {
        failed_ = true;
        return;
    }
    if (n > 0) std::memcpy(buf_ + gap_start_, text, static_cast<size_t>(n) * sizeof(UChar));
    gap_start_ += n;
}

void gap_text::handleReplaceBetween(int32_t start, int32_t limit, const icu::UnicodeString& text) {
    replace_units(start, limit, text.getBuffer(), text.length());
}

void gap_text::copy(int32_t start, int32_t limit, int32_t dest) {
    if (failed_ || limit <= start) return;
    // The units are copied out first because the insertion may shift or reallocate the block they
    // sit in.
    auto* part = static_cast<UChar*>(std::malloc(static_cast<size_t>(limit - start) * sizeof(UChar)));
    if (!part) {
        failed_ = true;
        return;
    }
    extract_units(start, limit, part);
    replace_units(dest, dest, part, limit - start);
    std::free(part);
}

}  // namespace uw::translit

// Cursors: the engine's view of a text, one code point at a time.
//
// The matcher is written once against this small interface. Each cursor
// behaves exactly like an ICU character iterator driven through uiter_current32,
// uiter_next32, uiter_previous32, getState/setState and getIndex, so that the
// positions, texts and indexes a script sees do not depend on the cursor used:
//
//   int32_t current()        code point at the position, -1 at the end
//   int32_t next()           returns the code point at the position and advances
//                            over it (-1 and no move at the end)
//   int32_t previous()       steps back one code point and returns it (-1 at the start)
//   bool has_next()          a code unit follows
//   bool has_previous()      a code unit precedes
//   state save()             the position (a small trivially copyable value)
//   UErrorCode restore(s)    back to a saved position
//   static bool same(a, b)   two saved positions are the same iterator state
//   int32_t index()          UTF-16 code unit index of the position
//   void seek_index(k)       as move(k, UITER_ZERO): pinned to the text
//   void seek_from_limit(d)  as move(d, UITER_LIMIT): pinned to the text
//   void seek_start()        as move(0, UITER_ZERO)
//   state end_state()        the position at the end of the text (no index needed)
//   static int32_t offset(s) where a state lies in the text, in the text's units
//                            (code units for UTF-16, bytes for UTF-8)
//
// A position between the two halves of a supplementary character can only be
// reached by seek_index; it behaves as ICU's iterators do there: current()
// gives the whole character, next() only its trail surrogate.
//
// u16_cursor and u8_cursor read the text directly; icu_cursor goes through a
// UCharIterator and is the reference the others are tested against.
#pragma once

#include <unicode/uiter.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "pattern/utf8_units.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define UW_FIND_AVX2 1
#endif

namespace uw::pattern {

#ifdef UW_FIND_AVX2
// Index of the first unit u in s[i, n), or n, 64 units a step: long scans on
// processors with AVX2 (chosen at run time, as memchr chooses).
__attribute__((target("avx2"), noinline)) inline int32_t find_unit_avx2(const UChar* s, int32_t i, int32_t n, UChar u) {
    const __m256i needle = _mm256_set1_epi16(static_cast<short>(u));
    while (n - i >= 64) {
        const __m256i* p = reinterpret_cast<const __m256i*>(s + i);
        __m256i a = _mm256_cmpeq_epi16(_mm256_loadu_si256(p), needle);
        __m256i b = _mm256_cmpeq_epi16(_mm256_loadu_si256(p + 1), needle);
        __m256i c = _mm256_cmpeq_epi16(_mm256_loadu_si256(p + 2), needle);
        __m256i d = _mm256_cmpeq_epi16(_mm256_loadu_si256(p + 3), needle);
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)))) break;
        i += 64;
    }
    while (n - i >= 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, needle)));
        if (mask) return i + static_cast<int32_t>(__builtin_ctz(mask) / 2);
        i += 16;
    }
    while (i < n && s[i] != u) ++i;
    return i;
}

// Known once the library is loaded.
inline const bool have_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
#endif

// Index of the first unit u in s[from, n), or n.
inline int32_t find_unit(const UChar* s, int32_t from, int32_t n, UChar u) {
    int32_t i = from;
#ifdef UW_FIND_AVX2
    if (n - i >= 256 && have_avx2) return find_unit_avx2(s, i, n, u);
#endif
#ifdef __SSE2__
    const __m128i needle = _mm_set1_epi16(static_cast<short>(u));
    while (n - i >= 32) {
        const __m128i* p = reinterpret_cast<const __m128i*>(s + i);
        __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(p), needle);
        __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), needle);
        __m128i c = _mm_cmpeq_epi16(_mm_loadu_si128(p + 2), needle);
        __m128i d = _mm_cmpeq_epi16(_mm_loadu_si128(p + 3), needle);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) break;
        i += 32;
    }
    while (n - i >= 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, needle));
        if (mask) return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
        i += 8;
    }
#endif
    while (i < n && s[i] != u) ++i;
    return i;
}

// First occurrence of p (pn units) in s[from, sn), as u_strFindFirst finds
// it in that stretch: a match whose first unit is the trail of a surrogate
// pair, or whose last unit is the lead of one, does not count (the stretch's
// own edges cut no pair). A vectorised scan for the first unit skips the
// units that cannot start a match. Returns the index, or -1.
inline int32_t find_plain(const UChar* s, int32_t from, int32_t sn, const UChar* p, int32_t pn) {
    if (pn == 0) return from;
    const int32_t last = sn - pn;  // the last possible start
    for (int32_t at = from; at <= last; ++at) {
        at = find_unit(s, at, last + 1, p[0]);
        if (at > last) return -1;
        if (std::memcmp(s + at + 1, p + 1, static_cast<size_t>(pn - 1) * sizeof(UChar)) != 0) continue;
        if (U16_IS_TRAIL(s[at]) && at > from && U16_IS_LEAD(s[at - 1])) continue;
        int32_t end = at + pn;
        if (U16_IS_LEAD(s[end - 1]) && end < sn && U16_IS_TRAIL(s[end])) continue;
        return at;
    }
    return -1;
}

// UTF-16 code units in place (a ustring block). The state is the unit index.
class u16_cursor {
public:
    using state = int32_t;
    using unit = UChar;
    static constexpr bool direct = true;

    u16_cursor() = default;
    u16_cursor(const UChar* s, int32_t n) : s_(s), n_(n), i_(0) {}

    int32_t current() const {
        if (i_ >= n_) return -1;
        UChar c = s_[i_];
        if (!U16_IS_SURROGATE(c)) return c;
        if (U16_IS_SURROGATE_LEAD(c)) {
            if (i_ + 1 < n_ && U16_IS_TRAIL(s_[i_ + 1])) return U16_GET_SUPPLEMENTARY(c, s_[i_ + 1]);
        } else if (i_ > 0 && U16_IS_LEAD(s_[i_ - 1])) {
            return U16_GET_SUPPLEMENTARY(s_[i_ - 1], c);
        }
        return c;
    }
    int32_t next() {
        if (i_ >= n_) return -1;
        UChar c = s_[i_++];
        if (U16_IS_LEAD(c) && i_ < n_ && U16_IS_TRAIL(s_[i_])) return U16_GET_SUPPLEMENTARY(c, s_[i_++]);
        return c;
    }
    int32_t previous() {
        if (i_ <= 0) return -1;
        UChar c = s_[--i_];
        if (U16_IS_TRAIL(c) && i_ > 0 && U16_IS_LEAD(s_[i_ - 1])) return U16_GET_SUPPLEMENTARY(s_[--i_], c);
        return c;
    }
    bool has_next() const { return i_ < n_; }
    bool has_previous() const { return i_ > 0; }
    state save() const { return i_; }
    UErrorCode restore(state st) {
        if (st < 0 || st > n_) return U_INDEX_OUTOFBOUNDS_ERROR;
        i_ = st;
        return U_ZERO_ERROR;
    }
    static bool same(state a, state b) { return a == b; }
    int32_t index() const { return i_; }
    void seek_index(int32_t k) { i_ = k <= 0 ? 0 : (k >= n_ ? n_ : k); }
    void seek_from_limit(int32_t d) {
        int64_t k = static_cast<int64_t>(n_) + d;
        i_ = k <= 0 ? 0 : (k >= n_ ? n_ : static_cast<int32_t>(k));
    }
    void seek_start() { i_ = 0; }
    state end_state() const { return n_; }
    static int32_t offset(state st) { return st; }

    // Moves forward (as repeated next()) to the first position whose current()
    // is c, or to the end. c is no surrogate code point.
    void skip_to(int32_t c) {
        if (c <= 0xFFFF) {
            i_ = find_unit(s_, i_, n_, static_cast<UChar>(c));
        } else {
            const UChar lead = U16_LEAD(c), trail = U16_TRAIL(c);
            for (;;) {
                i_ = find_unit(s_, i_, n_, lead);
                if (i_ >= n_ || (i_ + 1 < n_ && s_[i_ + 1] == trail)) break;
                ++i_;
            }
        }
    }

    // Between the two halves of a surrogate pair.
    bool between_halves() const { return i_ > 0 && i_ < n_ && U16_IS_LEAD(s_[i_ - 1]) && U16_IS_TRAIL(s_[i_]); }

    const UChar* text() const { return s_; }
    int32_t length() const { return n_; }

private:
    const UChar* s_ = nullptr;
    int32_t n_ = 0;
    int32_t i_ = 0;
};

// Decoding of a non-ASCII sequence, kept out of line so that the ASCII paths
// of the cursors stay small enough to inline.
[[gnu::noinline]] inline UChar32 utf8_decode(const uint8_t* s, int32_t* i, int32_t n) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, *i, n, c);
    return c;
}
[[gnu::noinline]] inline UChar32 utf8_decode_back(const uint8_t* s, int32_t* i) {
    UChar32 c;
    U8_PREV_OR_FFFD(s, 0, *i, c);
    return c;
}

// Number of UTF-16 code units ICU's UTF-8 iterator counts for s[from, to):
// one per ill-formed sequence (it reads U+FFFD), two per supplementary character.
inline int32_t utf8_units(const uint8_t* s, int32_t from, int32_t to) { return utf8_count_units(s, from, to); }

// UTF-8 bytes in place (a Lua string). Positions are byte offsets plus, between
// the halves of a supplementary character, that character (as ICU's iterator
// keeps it). The UTF-16 index is carried along when Indexed is true (subjects);
// patterns never ask for it.
template <bool Indexed>
class u8_cursor {
public:
    struct state {
        int32_t b;    // byte offset (after the character when between its halves)
        int32_t idx;  // UTF-16 index, -1 when not known
        UChar32 mid;  // the supplementary character whose halves the position splits, or 0
    };
    using unit = char;
    static constexpr bool direct = true;

    u8_cursor() = default;
    u8_cursor(const char* s, int32_t n) : s_(reinterpret_cast<const uint8_t*>(s)), n_(n) {}

    int32_t current() const {
        if (mid_) return mid_;
        if (b_ >= n_) return -1;
        uint8_t c = s_[b_];
        if (c < 0x80) return c;
        int32_t i = b_;
        return utf8_decode(s_, &i, n_);
    }
    int32_t next() {
        if (mid_) {
            int32_t t = U16_TRAIL(mid_);
            mid_ = 0;
            bump(1);
            return t;
        }
        if (b_ >= n_) return -1;
        uint8_t c = s_[b_];
        if (c < 0x80) {
            ++b_;
            bump(1);
            return c;
        }
        UChar32 cp = utf8_decode(s_, &b_, n_);
        bump(cp > 0xFFFF ? 2 : 1);
        return cp;
    }
    int32_t previous() {
        if (mid_) {
            int32_t l = U16_LEAD(mid_);
            mid_ = 0;
            b_ -= 4;
            bump(-1);
            return l;
        }
        if (b_ <= 0) return -1;
        uint8_t c = s_[b_ - 1];
        if (c < 0x80) {
            --b_;
            bump(-1);
            return c;
        }
        UChar32 cp = utf8_decode_back(s_, &b_);
        bump(cp > 0xFFFF ? -2 : -1);
        return cp;
    }
    bool has_next() const { return b_ < n_ || mid_ != 0; }
    bool has_previous() const { return b_ > 0; }
    state save() const { return state{b_, idx_, mid_}; }
    UErrorCode restore(const state& st) {
        if (st.b < 0 || st.b > n_ || (st.mid && st.b < 4)) return U_INDEX_OUTOFBOUNDS_ERROR;
        b_ = st.b;
        idx_ = st.idx;
        mid_ = st.mid;
        return U_ZERO_ERROR;
    }
    static bool same(const state& a, const state& b) { return a.b == b.b && (a.mid != 0) == (b.mid != 0); }
    // The iterator's 32-bit state: twice the byte offset, plus one between halves.
    static uint32_t raw(const state& st) { return (static_cast<uint32_t>(st.b) << 1) | (st.mid ? 1u : 0u); }

    int32_t index() {
        if (!Indexed || idx_ < 0) idx_ = units_to(b_) - (mid_ ? 1 : 0);
        return idx_;
    }
    // The UTF-16 index reached by the last seek_index (it stops at the end of
    // the text, so it is less than asked for when the text is shorter).
    int32_t sought() const { return idx_; }
    // Tells the index (if any) that the position was reached, so that a seek
    // near it (the next init of a loop) starts from here.
    void note_position() {
        if (ix_ && !mid_ && idx_ >= 0) ix_->reached(b_, idx_);
    }
    // A position index of the text (see utf8_units.h), used for seeks and
    // counts from then on; it must stay alive as long as the cursor is used.
    void use_index(utf8_index* ix) { ix_ = ix; }
    void seek_start() {
        b_ = 0;
        idx_ = 0;
        mid_ = 0;
    }
    void seek_index(int32_t k) {
        seek_start();
        if (ix_ && k > 64 && !back_from_last(k)) ix_->start_for(k, &b_, &idx_);
        const int32_t walk_from = b_;
        while (idx_ < k && b_ < n_) {
            while (n_ - b_ >= 8 && k - idx_ >= 8) {
                uint64_t w;
                std::memcpy(&w, s_ + b_, 8);
                if (w & 0x8080808080808080ull) break;
                b_ += 8;
                idx_ += 8;
            }
            if (idx_ >= k || b_ >= n_) break;
            UChar32 cp;
            U8_NEXT_OR_FFFD(s_, b_, n_, cp);
            if (cp <= 0xFFFF) {
                ++idx_;
            } else if (k - idx_ >= 2) {
                idx_ += 2;
            } else {
                mid_ = cp;  // stop between the halves
                ++idx_;
                break;
            }
        }
        walked_ += b_ - walk_from;
        if (ix_) {
            if (mid_) {
                ix_->reached(b_ - 4, idx_ - 1);
            } else {
                ix_->reached(b_, idx_);
            }
        }
    }
    // As move(d, UITER_LIMIT). Subjects and texts with a position index
    // count the whole text (its total is kept with the index) and seek
    // forward to total + d; other texts walk back from the end by -d code
    // units.
    void seek_from_limit(int32_t d) {
        if (Indexed || ix_) {
            int32_t total = Indexed ? units_to(n_) : ix_->total;
            int64_t k = static_cast<int64_t>(total) + d;
            if (k >= total) {
                b_ = n_;
                idx_ = total;
                mid_ = 0;
            } else {
                seek_index(k <= 0 ? 0 : static_cast<int32_t>(k));
            }
            return;
        }
        seek_end();
        walk_back(-static_cast<int64_t>(d));
    }
    // To the position m code units before the end, as m steps of previous()
    // from the end that each need has_previous(): false (the position
    // undefined) when the text has fewer than m units. With an index this is
    // a seek to total - m; without, a walk back from the end.
    bool seek_back(int64_t m) {
        if (Indexed || ix_) {
            int32_t total = Indexed ? units_to(n_) : ix_->total;
            if (m > total) return false;
            seek_index(static_cast<int32_t>(total - m));
            return true;
        }
        seek_end();
        return walk_back(m) == 0;
    }
    // The end of the text.
    void seek_end() {
        b_ = n_;
        mid_ = 0;
        idx_ = Indexed ? units_to(n_) : 0;
    }
    // One UTF-16 code unit forward or back, as the iterator's next() and
    // previous() do (stopping between the halves of a supplementary character).
    int32_t unit_next() {
        if (mid_) {
            int32_t t = U16_TRAIL(mid_);
            mid_ = 0;
            bump(1);
            return t;
        }
        if (b_ >= n_) return -1;
        UChar32 cp;
        U8_NEXT_OR_FFFD(s_, b_, n_, cp);
        bump(1);
        if (cp > 0xFFFF) {
            mid_ = cp;
            return U16_LEAD(cp);
        }
        return cp;
    }
    int32_t unit_previous() {
        if (mid_) {
            int32_t l = U16_LEAD(mid_);
            mid_ = 0;
            b_ -= 4;
            bump(-1);
            return l;
        }
        if (b_ <= 0) return -1;
        UChar32 cp;
        U8_PREV_OR_FFFD(s_, 0, b_, cp);
        bump(-1);
        if (cp > 0xFFFF) {
            b_ += 4;
            mid_ = cp;
            return U16_TRAIL(cp);
        }
        return cp;
    }
    state end_state() const { return state{n_, -1, 0}; }
    static int32_t offset(const state& st) { return st.b; }

    // Moves forward (as repeated next()) to the first position whose current()
    // is c, or to the end. c is neither U+FFFD nor a surrogate code point.
    void skip_to(int32_t c) {
        if (mid_) {
            if (mid_ == c) return;
            next();
        }
        if (c < 0x80) {
            const uint8_t* p = s_ + b_;
            const uint8_t* found = static_cast<const uint8_t*>(std::memchr(p, c, static_cast<size_t>(n_ - b_)));
            int32_t to = found ? static_cast<int32_t>(found - s_) : n_;
            if (Indexed) idx_ = advance(to);
            b_ = to;
            return;
        }
        int32_t cur;
        while ((cur = current()) >= 0 && cur != c) next();
    }

    bool between_halves() const { return mid_ != 0; }
    int32_t byte_offset() const { return b_; }
    // Moves to byte offset `to`, a character boundary at or after the position.
    void forward_to(int32_t to) {
        if (Indexed) idx_ = advance(to);
        b_ = to;
        mid_ = 0;
    }

    const char* text() const { return reinterpret_cast<const char*>(s_); }
    int32_t length() const { return n_; }

    // Bytes walked by seeks (not by next and previous) since the cursor was
    // made: what the position index saves. Tests read it to see that seeks
    // stay short.
    int64_t walked() const { return walked_; }

private:
    void bump(int32_t d) {
        if (Indexed) idx_ += d;
    }
    // A seek a little before the index's last position (a loop going
    // backwards) starts there, stepping back to a boundary at or before k.
    bool back_from_last(int32_t k) {
        if (ix_->last_idx < k || ix_->last_idx - k > 16) return false;
        int32_t b = ix_->last_b, idx = ix_->last_idx;
        while (idx > k && b > 0) {
            UChar32 cp;
            U8_PREV_OR_FFFD(s_, 0, b, cp);
            idx -= cp > 0xFFFF ? 2 : 1;
        }
        walked_ += ix_->last_b - b;
        b_ = b;
        idx_ = idx;
        return true;
    }
    // Up to k code units back from the position, as previous() steps while
    // has_previous(); returns the units left when the start was reached.
    int64_t walk_back(int64_t k) {
        const int32_t walk_from = b_;
        while (k > 0 && b_ > 0) {
            while (k >= 8 && b_ >= 8 && !mid_) {
                uint64_t w;
                std::memcpy(&w, s_ + b_ - 8, 8);
                if (w & 0x8080808080808080ull) break;
                b_ -= 8;
                k -= 8;
            }
            if (k == 0) break;
            unit_previous();
            --k;
        }
        walked_ += walk_from - b_;
        return k;
    }
    // UTF-16 index of the boundary b.
    int32_t units_to(int32_t b) const { return ix_ ? ix_->index_of(b) : utf8_units(s_, 0, b); }
    // UTF-16 index of the boundary `to`, at or after the (known) position.
    int32_t advance(int32_t to) const {
        if (ix_ && to - b_ > 256) return ix_->index_of(to);
        return idx_ + utf8_units(s_, b_, to);
    }

    const uint8_t* s_ = nullptr;
    int32_t n_ = 0;
    int32_t b_ = 0;
    int32_t idx_ = 0;
    UChar32 mid_ = 0;
    utf8_index* ix_ = nullptr;
    int64_t walked_ = 0;
};

// A UTF-8 pattern: read forward only (next, restore and seek_start are all
// the matcher does with it), so it never stands between the halves of a
// character and needs neither the index nor the between-halves state. It
// reads exactly what u8_cursor reads.
class u8_pattern_cursor {
public:
    using state = int32_t;
    static constexpr bool direct = true;

    u8_pattern_cursor() = default;
    u8_pattern_cursor(const char* s, int32_t n) : s_(reinterpret_cast<const uint8_t*>(s)), n_(n) {}

    int32_t current() const {
        if (b_ >= n_) return -1;
        uint8_t c = s_[b_];
        if (c < 0x80) return c;
        int32_t i = b_;
        return utf8_decode(s_, &i, n_);
    }
    int32_t next() {
        if (b_ >= n_) return -1;
        uint8_t c = s_[b_];
        if (c < 0x80) {
            ++b_;
            return c;
        }
        return utf8_decode(s_, &b_, n_);
    }
    bool has_next() const { return b_ < n_; }
    state save() const { return b_; }
    UErrorCode restore(state st) {
        if (st < 0 || st > n_) return U_INDEX_OUTOFBOUNDS_ERROR;
        b_ = st;
        return U_ZERO_ERROR;
    }
    static bool same(state a, state b) { return a == b; }
    void seek_start() { b_ = 0; }

private:
    const uint8_t* s_ = nullptr;
    int32_t n_ = 0;
    int32_t b_ = 0;
};

// An ICU character iterator set on UTF-16 code units or on UTF-8 bytes.
class icu_cursor {
public:
    using state = uint32_t;
    // Drivers take no shortcuts over this cursor: it shows what plain
    // iteration gives.
    static constexpr bool direct = false;

    static icu_cursor utf16(const UChar* s, int32_t n) {
        icu_cursor c;
        uiter_setString(&c.it_, s, n);
        c.utf8_ = false;
        return c;
    }
    static icu_cursor utf8(const char* s, int32_t n) {
        icu_cursor c;
        uiter_setUTF8(&c.it_, s, n);
        c.utf8_ = true;
        return c;
    }

    // ICU 72's UTF-8 iterator, once it knows its length, can lose its position
    // in uiter_current32 at a supplementary character after setState (it ends
    // at the start of the text) and can report a stale index after such moves.
    // The reference cursor keeps the position and recounts the index, which is
    // what the iterator documents and what the direct cursors do.
    int32_t current() {
        uint32_t st = uiter_getState(&it_);
        int32_t c = uiter_current32(&it_);
        if (utf8_ && uiter_getState(&it_) != st) restore(st);
        return c;
    }
    int32_t next() { return uiter_next32(&it_); }
    int32_t previous() { return uiter_previous32(&it_); }
    bool has_next() { return it_.hasNext(&it_) != 0; }
    bool has_previous() { return it_.hasPrevious(&it_) != 0; }
    state save() { return uiter_getState(&it_); }
    UErrorCode restore(state st) {
        UErrorCode status = U_ZERO_ERROR;
        uiter_setState(&it_, st, &status);
        return status;
    }
    static bool same(state a, state b) { return a == b; }
    int32_t index() {
        if (utf8_) {
            uint32_t st = uiter_getState(&it_);
            it_.move(&it_, 0, UITER_ZERO);
            restore(st);
        }
        return it_.getIndex(&it_, UITER_CURRENT);
    }
    void seek_index(int32_t k) { it_.move(&it_, k, UITER_ZERO); }
    void seek_from_limit(int32_t d) { it_.move(&it_, d, UITER_LIMIT); }
    void seek_start() { it_.move(&it_, 0, UITER_ZERO); }
    state end_state() {
        it_.move(&it_, 0, UITER_LIMIT);
        return uiter_getState(&it_);
    }
    int32_t unit_next() { return it_.next(&it_); }
    int32_t unit_previous() { return it_.previous(&it_); }
    // Units of the text: code units of a UTF-16 text, bytes of a UTF-8 text.
    int32_t offset_of(state st) const { return utf8_ ? static_cast<int32_t>(st >> 1) : static_cast<int32_t>(st); }

private:
    UCharIterator it_;
    bool utf8_ = false;
};

}  // namespace uw::pattern

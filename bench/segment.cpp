// icu.segment against ICU's break iterators driven directly from C++ (UText
// over UTF-8 for Lua strings, UTF-16 for ustrings), and against utf8.len.
//
// The text is 1 MiB of the multilingual sample (German, Turkish, Greek,
// Russian, Arabic, Chinese, Japanese, Korean, emoji, ...).
#include "bench.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Whole copies of the file are joined until the text holds at least 2^20 bytes, so no copy is cut
// in the middle of a character and the length can exceed 1 MiB by up to one copy. The file must be
// readable and not empty, since only growth ends the loop.
std::string sample_mib() {
    std::ifstream in(UW_SOURCE_DIR "/bench/data/multilingual.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string unit = ss.str(), text;
    while (text.size() < (1u << 20)) text += unit;
    return text;
}

// UTF-16 never needs more units than UTF-8 needs bytes (one to three bytes give one unit, four
// bytes give two), so the size of s is enough, and the extra unit leaves room for the terminator.
// Ill-formed bytes become U+FFFD instead of failing the call.
std::u16string to_utf16(const std::string& s) {
    std::u16string out(s.size() + 1, u'\0');
    int32_t n = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(&out[0]), static_cast<int32_t>(out.size()), &n, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &st);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Counts the boundaries of a break iterator of `type` over the UTF-8 text.
long loop_utf8(UBreakIteratorType type, const std::string& s) {
    // One status runs through all the calls: ICU functions do nothing when it already holds a
    // failure.
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(type, "", nullptr, 0, &st);
    // utext_openUTF8 fills in an existing UText only if it was initialized first, so the
    // initializer is required here.
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, s.data(), static_cast<int64_t>(s.size()), &st);
    // The text is not copied, so the bytes of s must stay in place until the iterator is closed.
    ubrk_setUText(bi, &ut, &st);
    long n = 0;
    // The result is the sum of the boundary offsets, not their number. The offset 0 is not visited
    // because ubrk_next moves first: "ab" by graphemes gives 1 + 2 = 3.
    for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) n += p;
    utext_close(&ut);
    ubrk_close(bi);
    return n;
}

// Positions here count UTF-16 units, so the sum differs from the one loop_utf8 gets for the same
// non-ASCII text. The iterator reads the units in place.
long loop_utf16(UBreakIteratorType type, const std::u16string& u) {
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(type, "", nullptr, 0, &st);
    ubrk_setText(bi, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()), &st);
    long n = 0;
    for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) n += p;
    ubrk_close(bi);
    return n;
}

// The same loop also reading each boundary's rule status (what a loop that
// reports a word's kind or a line's hardness asks of ICU).
long status_loop_utf8(UBreakIteratorType type, const std::string& s) {
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(type, "", nullptr, 0, &st);
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, s.data(), static_cast<int64_t>(s.size()), &st);
    ubrk_setUText(bi, &ut, &st);
    long n = 0;
    // The rule status belongs to the boundary the iterator stands on, so it has to be read before
    // the next ubrk_next. It is added to the sum so that the read cannot be dropped.
    for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) n += p + ubrk_getRuleStatus(bi);
    utext_close(&ut);
    ubrk_close(bi);
    return n;
}

// The pair of status_loop_utf8 for ustrings: the same rule statuses, but offsets in UTF-16 units.
long status_loop_utf16(UBreakIteratorType type, const std::u16string& u) {
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(type, "", nullptr, 0, &st);
    ubrk_setText(bi, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()), &st);
    long n = 0;
    for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) n += p + ubrk_getRuleStatus(bi);
    ubrk_close(bi);
    return n;
}

// Every grapheme boundary by one bare following (or preceding) call each,
// the iterator open and its text set once.
long cursor_loop_utf8(const std::string& s, bool forward) {
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &st);
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, s.data(), static_cast<int64_t>(s.size()), &st);
    ubrk_setUText(bi, &ut, &st);
    long n = 0;
    if (forward) {
        // Each result is the next argument: ubrk_following gives the first boundary after p, and
        // UBRK_DONE once p is the end of the text.
        for (int32_t p = 0; p != UBRK_DONE; p = ubrk_following(bi, p)) n += p;
    } else {
        // The mirror walk starts at the end and stops after 0. For "ab" it adds 2 + 1 + 0, where
        // the forward walk adds 0 + 1 + 2.
        for (int32_t p = static_cast<int32_t>(s.size()); p != UBRK_DONE; p = ubrk_preceding(bi, p)) n += p;
    }
    utext_close(&ut);
    ubrk_close(bi);
    return n;
}

// Bare following calls at scattered offsets of the text.
long scattered_following(const std::string& s, int calls) {
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &st);
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, s.data(), static_cast<int64_t>(s.size()), &st);
    ubrk_setUText(bi, &ut, &st);
    long n = 0;
    // A fixed start makes the offsets the same in every run, so the timings can be compared.
    uint32_t x = 12345;
    for (int k = 0; k < calls; ++k) {
        // Unsigned arithmetic wraps modulo 2^32, which is the modulus of this generator.
        x = x * 1103515245u + 12345u;
        // The shift keeps the value below 2^31, and the remainder puts it in 0 to size - 1, so s
        // must not be empty. With 1,048,576 bytes the first call gets offset 920383. A boundary
        // always follows such an offset, so UBRK_DONE is never added.
        n += ubrk_following(bi, static_cast<int32_t>((x >> 1) % s.size()));
    }
    utext_close(&ut);
    ubrk_close(bi);
    return n;
}

// Tells whether a code point takes no column of its own. U_GET_GC_MASK yields one bit for the
// category, so a single AND tests all six. The property lookup adds ignorable code points of other
// categories, such as the Hangul filler U+115F, which is a letter.
bool zero_width(UChar32 c) {
    constexpr uint32_t mask = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_MN_MASK | U_GC_ME_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK;
    return (U_GET_GC_MASK(c) & mask) != 0 || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// The width rules written plainly: a grapheme loop and the property lookups
// of each cluster's code points.
long width_cpp(const std::string& s) {
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &st);
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, s.data(), static_cast<int64_t>(s.size()), &st);
    ubrk_setUText(bi, &ut, &st);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data());
    long w = 0;
    int32_t a = 0;
    // The cluster is the bytes from a up to e. The step must copy e into a before it fetches the
    // next boundary, or the cluster's start would be lost.
    for (int32_t e = ubrk_next(bi); e != UBRK_DONE; a = e, e = ubrk_next(bi)) {
        // -1 means "none yet", since 0 is a real code point. All of this state starts afresh for
        // each cluster.
        UChar32 base = -1, prev = -1;
        bool emoji = false, pict = false;
        int ri = 0;
        for (int32_t i = a; i < e;) {
            UChar32 c;
            // Advances i past the code point and never beyond e. Ill-formed bytes give U+FFFD and
            // not a negative value, so c cannot be mistaken for the -1 marker.
            U8_NEXT_OR_FFFD(b, i, e, c);
            // The base is the first code point with a width: for "e" followed by U+0301 it is "e",
            // and the mark adds nothing.
            if (base < 0 && !zero_width(c)) base = c;
            // The variation selector asks for emoji style: U+2764 alone counts 1 column, U+2764
            // U+FE0F counts 2.
            if (c == 0xFE0F && prev >= 0 && u_hasBinaryProperty(prev, UCHAR_EMOJI)) emoji = true;
            // A joiner makes an emoji only between two pictographs. At this point pict speaks of
            // earlier code points alone, because c is recorded further down.
            if (prev == 0x200D && pict && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) emoji = true;
            if (prev >= 0 && u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER) &&
                u_hasBinaryProperty(prev, UCHAR_EMOJI_MODIFIER_BASE))
                emoji = true;
            // A flag is two regional indicators in one cluster, so ri reaches 2.
            if (u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR)) ++ri;
            if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) pict = true;
            prev = c;
        }
        // A cluster without a base, such as a lone line feed, adds no columns. The loop step still
        // runs, so a moves on.
        if (base < 0) continue;
        // Width goes by the base alone unless an emoji sequence was seen: U+4E2D is wide and
        // counts 2, "a" counts 1, and ambiguous characters count 1 too.
        int32_t eaw = u_getIntPropertyValue(base, UCHAR_EAST_ASIAN_WIDTH);
        if (emoji || ri >= 2 || u_hasBinaryProperty(base, UCHAR_EMOJI_PRESENTATION) || eaw == U_EA_WIDE ||
            eaw == U_EA_FULLWIDTH)
            w += 2;
        else
            w += 1;
    }
    utext_close(&ut);
    ubrk_close(bi);
    return w;
}

// The length is passed along, so zero bytes survive, and Lua keeps its own copy. lua_setglobal
// pops the value and leaves the stack as it was.
void set_string(lua_State* L, const char* name, const std::string& s) {
    lua_pushlstring(L, s.data(), s.size());
    lua_setglobal(L, name);
}

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    // These globals are used by the Lua chunks below, so this has to run first.
    bench::run(L, "segment = require 'icu.segment'; U = require 'icu.ustring'; utf8 = require 'icu.utf8'");
    std::string text = sample_mib();
    std::u16string units = to_utf16(text);
    // The line is 57 bytes, so 18,397 copies make 1,048,629 bytes.
    std::string ascii;
    while (ascii.size() < (1u << 20)) ascii += "The quick brown fox jumps over the lazy dog; 0123456789.\n";
    set_string(L, "text", text);
    set_string(L, "ascii", ascii);
    bench::run(L, "utext = U(text)");
    // 10,000 short strings: the words of the sample, in order.
    bench::run(L, "short = {} for w in text:gmatch('%S+') do short[#short + 1] = w if #short == 10000 then break end end");
    // Each C++ result is added to a volatile, so the compiler cannot discard the loops being
    // timed.
    volatile long sink = 0;

    // fn is pasted into the Lua code, and type selects the ICU iterator for the same segmentation.
    struct loop_case {
        const char* fn;
        UBreakIteratorType type;
    };
    const loop_case loops[] = {
        {"graphemes", UBRK_CHARACTER},
        {"words", UBRK_WORD},
        {"lines", UBRK_LINE},
    };
    for (const loop_case& c : loops) {
        std::string body = std::string("local n = 0 for _, i in segment.") + c.fn + "(text) do n = n + i end";
        double ours = bench::time_lua(L, body);
        // The iterator is opened and closed inside the timed call, so its setup is part of the
        // anchor.
        double anchor = bench::time_ms([&] { sink += loop_utf8(c.type, text); });
        std::string name = std::string(c.fn) + " loop, string (1 MiB)";
        bench::report(name.c_str(), ours, anchor, "C++ ubrk over UText");

        body = std::string("local n = 0 for _, i in segment.") + c.fn + "(utext) do n = n + i end";
        ours = bench::time_lua(L, body);
        // The units were converted before any timing, so only the iteration is measured.
        anchor = bench::time_ms([&] { sink += loop_utf16(c.type, units); });
        name = std::string(c.fn) + " loop, ustring (1 MiB)";
        bench::report(name.c_str(), ours, anchor, "C++ ubrk over UTF-16");
    }

    // spans: positions and the kind's extra, no pieces.
    const loop_case spans[] = {{"word", UBRK_WORD}, {"line", UBRK_LINE}, {"grapheme", UBRK_CHARACTER}};
    for (const loop_case& c : spans) {
        std::string body = std::string("local n = 0 for i, j in segment.spans(text, '") + c.fn + "') do n = n + j end";
        double ours = bench::time_lua(L, body);
        double anchor = bench::time_ms([&] { sink += status_loop_utf8(c.type, text); });
        std::string name = std::string("spans ") + c.fn + ", string (1 MiB)";
        bench::report(name.c_str(), ours, anchor, "C++ ubrk_next + status, UText");

        body = std::string("local n = 0 for i, j in segment.spans(utext, '") + c.fn + "') do n = n + j end";
        ours = bench::time_lua(L, body);
        anchor = bench::time_ms([&] { sink += status_loop_utf16(c.type, units); });
        name = std::string("spans ") + c.fn + ", ustring (1 MiB)";
        bench::report(name.c_str(), ours, anchor, "C++ ubrk_next + status, UTF-16");
    }

    // What bounds the spans ratios: the C++ loop plus one Lua call of a C
    // function per piece (a generic-for step can do no less; segment.len of
    // the empty string stands for a C function that does almost nothing, and
    // unlike rawequal it is not compiled into LuaJIT's traces).
    for (const loop_case& c : spans) {
        // pieces is left as a global on purpose: the next chunk uses it as its loop count.
        std::string count = std::string("pieces = 0 for _ in segment.spans(text, '") + c.fn + "') do pieces = pieces + 1 end";
        bench::run(L, count);
        double calls = bench::time_lua(L, "local f, e, n = segment.len, '', 0 for k = 1, pieces do local a, b = f(e) n = n + 1 end");
        double anchor = bench::time_ms([&] { sink += status_loop_utf8(c.type, text); });
        std::string name = std::string("floor of spans ") + c.fn + ", string";
        // The first figure is a sum: a C++ loop of 10 ms and calls of 5 ms are reported as 15
        // against 10.
        bench::report(name.c_str(), anchor + calls, anchor, "C++ loop, + a C call per piece");
    }

    // Cursors: every grapheme boundary by one call each.
    {
        // Lua positions start at 1, and the loop ends when next returns nil, as the C++ loop ends
        // on UBRK_DONE.
        double ours = bench::time_lua(L, "local next, i = segment.next, 1 while i do i = next(text, i) end");
        double anchor = bench::time_ms([&] { sink += cursor_loop_utf8(text, true); });
        bench::report("next by grapheme over 1 MiB", ours, anchor, "C++ ubrk_following per boundary");
        // Starts one past the last byte, the counterpart of offset s.size() in the C++ walk.
        ours = bench::time_lua(L, "local previous, i = segment.previous, #text + 1 while i do i = previous(text, i) end");
        anchor = bench::time_ms([&] { sink += cursor_loop_utf8(text, false); });
        bench::report("previous by grapheme over 1 MiB", ours, anchor, "C++ ubrk_preceding per boundary");
        // Growth: the same number of calls at scattered positions of texts
        // of 1 and 16 MiB (a ratio near 1 means no dependence on length).
        bench::run(L, "big = text:rep(16)");
        // This is a format string: each %s takes the name of a global, and %% becomes Lua's
        // modulo. The floor is needed because an odd x halves to a fraction, and + 1 maps the
        // remainder to positions 1 to n.
        const char* scattered =
            "local next, s, n, x = segment.next, %s, #%s, 12345 for k = 1, 200000 do "
            "x = (x * 1103515245 + 12345) %% 4294967296 next(s, math.floor(x / 2) %% n + 1) end";
        char code[512];
        std::snprintf(code, sizeof code, scattered, "text", "text");
        double small = bench::time_lua(L, code);
        std::snprintf(code, sizeof code, scattered, "big", "big");
        double large = bench::time_lua(L, code);
        // Both figures come from Lua here: the 1 MiB run serves as the anchor.
        bench::report("200,000 next at scattered positions, 16 MiB", large, small, "the same on 1 MiB");
        anchor = bench::time_ms([&] { sink += scattered_following(text, 200000); });
        bench::report("200,000 next at scattered positions, 1 MiB", small, anchor, "C++ ubrk_following");
        bench::run(L, "big = nil");
    }

    double ours = bench::time_lua(L, "local w = segment.width(text)");
    double anchor = bench::time_ms([&] { sink += width_cpp(text); });
    bench::report("width, string (1 MiB)", ours, anchor, "C++ grapheme loop + properties");

    ours = bench::time_lua(L, "local w = segment.width(ascii)");
    // This anchor is Lua code as well: one utf8.len call over the same string.
    anchor = bench::time_lua(L, "local n = utf8.len(ascii)");
    bench::report("width, ASCII string (1 MiB)", ours, anchor, "icu.utf8.len");

    ours = bench::time_lua(L, "local t = segment.wrap(text, 80)");
    // The anchor only finds the possible line breaks. It measures no widths and builds no lines.
    anchor = bench::time_ms([&] { sink += loop_utf8(UBRK_LINE, text); });
    bench::report("wrap to 80 columns, string (1 MiB)", ours, anchor, "C++ line-break loop");

    ours = bench::time_lua(L, "local t = segment.wrap(utext, 80)");
    anchor = bench::time_ms([&] { sink += loop_utf16(UBRK_LINE, units); });
    bench::report("wrap to 80 columns, ustring (1 MiB)", ours, anchor, "C++ line-break loop");

    ours = bench::time_lua(L, "local n = 0 for k = 1, #short do for _, i in segment.graphemes(short[k]) do n = n + 1 end end");
    // This anchor is kept for the segment.len case below too.
    anchor = bench::time_lua(L, "local n = 0 for k = 1, #short do n = n + utf8.len(short[k]) end");
    bench::report("graphemes loops over 10,000 short strings", ours, anchor, "10,000 icu.utf8.len");

    ours = bench::time_lua(L, "local n = 0 for k = 1, #short do n = n + segment.len(short[k]) end");
    bench::report("len of 10,000 short strings", ours, anchor, "10,000 icu.utf8.len");

    lua_close(L);
    // Reading sink makes the exit status depend on the sums. It is 1 only if they happen to come
    // to 42.
    return sink == 42 ? 1 : 0;
}

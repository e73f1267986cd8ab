#include "conversion/PascalUnitFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvex {
namespace {

// Reserved words of Turbo Pascal, Object Pascal (Delphi) and Free Pascal's
// default, ObjFPC and Delphi modes, lower case and sorted for binary search.
// A unit named after any of them cannot be compiled by at least one of those
// dialects.
constexpr std::array<std::string_view, 78> kReservedWords = {
    "absolute",
    "and",
    "array",
    "as",
    "asm",
    "begin",
    "bitpacked",
    "case",
    "class",
    "const",
    "constructor",
    "cppclass",
    "destructor",
    "dispinterface",
    "dispose",
    "div",
    "do",
    "downto",
    "else",
    "end",
    "except",
    "exit",
    "exports",
    "false",
    "file",
    "finalization",
    "finally",
    "for",
    "function",
    "goto",
    "if",
    "implementation",
    "in",
    "inherited",
    "initialization",
    "inline",
    "interface",
    "is",
    "label",
    "library",
    "mod",
    "new",
    "nil",
    "not",
    "object",
    "of",
    "on",
    "operator",
    "or",
    "otherwise",
    "out",
    "packed",
    "procedure",
    "program",
    "property",
    "raise",
    "record",
    "reintroduce",
    "repeat",
    "resourcestring",
    "self",
    "set",
    "shl",
    "shr",
    "string",
    "then",
    "threadvar",
    "to",
    "true",
    "try",
    "type",
    "unit",
    "until",
    "uses",
    "var",
    "while",
    "with",
    "xor",
};
static_assert(std::is_sorted(kReservedWords.begin(), kReservedWords.end()));

// Names a unit cannot take although they are no reserved words: the element
// type of the unit's own array, and the units that Free Pascal puts into every
// program (on this platform, in those modes). Either clash stops the unit or
// any program that uses it from compiling.
constexpr std::array<std::string_view, 6> kTakenNames = {
    "byte", "fpintres", "lineinfo", "objpas", "si_prc", "system",
};
static_assert(std::is_sorted(kTakenNames.begin(), kTakenNames.end()));

template <std::size_t N>
bool InLowerCaseList(const std::array<std::string_view, N>& list, std::string_view word) {
    if (word.size() > 14) return false;  // longer than any entry ("resourcestring")
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::binary_search(list.begin(), list.end(), lower);
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "$XX," for every byte value, so a data line is assembled by copying.
struct ItemTable {
    std::array<char, 256 * 4> text{};
    constexpr ItemTable() {
        constexpr char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            text[b * 4 + 0] = '$';
            text[b * 4 + 1] = digits[b >> 4];
            text[b * 4 + 2] = digits[b & 15];
            text[b * 4 + 3] = ',';
        }
    }
};
constexpr ItemTable kItems;

// Full lines of 16 items with their trailing commas, "  $XX,...$XX,\r\n",
// one after another: the hot loop of a conversion. The processor's best
// version is picked at run time; the plain one is kept for processors
// without SSE2 and as the reference the tests hold the others to.
char* FullLinesPortable(const unsigned char* bytes, std::size_t lines, char* out) {
    for (; lines > 0; --lines, bytes += kBytesPerLine) out += FormatDataLine(bytes, kBytesPerLine, false, out);
    return out;
}

#if defined(__SSE2__)
char* FullLinesSse2(const unsigned char* bytes, std::size_t lines, char* out) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i frame = _mm_set1_epi32(static_cast<int>(0x2C000024));  // '$' . . ','
    const __m128i zero = _mm_setzero_si128();
    auto digits = [](__m128i n) {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
        return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
    };
    for (; lines > 0; --lines, bytes += kBytesPerLine) {
        // Sixteen bytes at once: the hex digits of the high and the low
        // nibbles, interleaved, each pair widened to "$", high, low, ",".
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i hd = digits(_mm_and_si128(_mm_srli_epi16(v, 4), nibble));
        const __m128i ld = digits(_mm_and_si128(v, nibble));
        out[0] = ' ';
        out[1] = ' ';
        char* p = out + 2;
        for (const __m128i pairs : {_mm_unpacklo_epi8(hd, ld), _mm_unpackhi_epi8(hd, ld)}) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                             _mm_or_si128(_mm_slli_epi32(_mm_unpacklo_epi16(pairs, zero), 8), frame));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16),
                             _mm_or_si128(_mm_slli_epi32(_mm_unpackhi_epi16(pairs, zero), 8), frame));
            p += 32;
        }
        p[0] = '\r';
        p[1] = '\n';
        out = p + 2;
    }
    return out;
}
#endif

#if defined(__x86_64__)
// A line's 64 item characters in one 64-byte register: every 8 of them (two
// items) come from one 8-byte half of the 16 source bytes, from which
// VPMULTISHIFTQB picks each item's nibbles by bit offset, and VPERMB turns
// the nibbles into digits while '$' and ',' stay from the frame.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) char* FullLinesAvx512(const unsigned char* bytes,
                                                                             std::size_t lines, char* out) {
    const __m512i halves = _mm512_set_epi64(1, 1, 1, 1, 0, 0, 0, 0);
    alignas(64) std::uint8_t offsets[64];
    alignas(64) char digits[64];
    for (int i = 0; i < 64; ++i) {
        const int item = (i / 4) % 8;  // the item's byte within its half
        offsets[i] = static_cast<std::uint8_t>(i % 4 == 1 ? item * 8 + 4 : item * 8);
        digits[i] = "0123456789ABCDEF"[i & 15];
    }
    const __m512i offset = _mm512_load_si512(offsets);
    const __m512i digit = _mm512_load_si512(digits);
    const __m512i frame = _mm512_set1_epi32(static_cast<int>(0x2C000024));  // '$' . . ','
    const __mmask64 nibbles = 0x6666666666666666ULL;                        // the two digits of each item
    for (; lines > 0; --lines, bytes += kBytesPerLine) {
        // (The zero-masking forms: the plain ones leave GCC 12 warning of
        // their unused pass-through operand.)
        const __m512i v = _mm512_maskz_permutexvar_epi64(
            0xFF, halves, _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))));
        const __m512i items = _mm512_mask_permutexvar_epi8(
            frame, nibbles, _mm512_maskz_multishift_epi64_epi8(~__mmask64{0}, offset, v), digit);
        out[0] = ' ';
        out[1] = ' ';
        _mm512_storeu_si512(out + 2, items);
        out[66] = '\r';
        out[67] = '\n';
        out += kMaxDataLineLength;
    }
    return out;
}
#endif

using FullLinesFunction = char* (*)(const unsigned char*, std::size_t, char*);

FullLinesFunction FullLinesOf(LineFormatter formatter) {
    switch (formatter) {
#if defined(__SSE2__)
        case LineFormatter::Sse2: return FullLinesSse2;
#endif
#if defined(__x86_64__)
        case LineFormatter::Avx512: return FullLinesAvx512;
#endif
        default: return FullLinesPortable;
    }
}

}  // namespace

bool IsPascalReservedWord(std::string_view word) { return InLowerCaseList(kReservedWords, word); }

UnitNameProblem CheckUnitName(std::string_view name) {
    if (name.empty()) return UnitNameProblem::Empty;
    if (name.size() > kMaxUnitNameLength) return UnitNameProblem::TooLong;
    if (!IsAsciiLetter(name.front())) return UnitNameProblem::BadFirstCharacter;
    for (char c : name)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') return UnitNameProblem::BadCharacter;
    if (IsPascalReservedWord(name)) return UnitNameProblem::ReservedWord;
    if (InLowerCaseList(kTakenNames, name)) return UnitNameProblem::TakenName;
    return UnitNameProblem::Valid;
}

Failure UnitNameFailure(std::string_view name, UnitNameProblem problem) {
    std::string reason;
    switch (problem) {
        case UnitNameProblem::Valid: return {};  // never asked
        case UnitNameProblem::Empty: reason = "A unit name cannot be empty"; break;
        case UnitNameProblem::TooLong: reason = "A unit name has at most 64 characters"; break;
        case UnitNameProblem::BadFirstCharacter:
            reason = "A unit name must begin with an ASCII letter (A to Z, a to z)";
            break;
        case UnitNameProblem::BadCharacter:
            reason = "A unit name may hold only ASCII letters, digits and underscores";
            break;
        case UnitNameProblem::ReservedWord: reason = "A unit name cannot be a Pascal reserved word"; break;
        case UnitNameProblem::TakenName:
            reason = "A unit name cannot be a name that every Pascal program already uses";
            break;
    }
    return OwnFailure(reason, "Invalid unit name \"" + std::string(name) + "\"");
}

std::string PathForComment(std::string_view path) {
    auto special = [](char c) { return c == '{' || c == '}' || c == '\r' || c == '\n'; };
    if (std::none_of(path.begin(), path.end(), special)) return std::string(path);
    constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + 16);
    for (char c : path) {
        if (special(c) || c == '%') {
            auto b = static_cast<unsigned char>(c);
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnitHeader(std::string_view unitName, std::string_view sourcePath, std::int64_t declaredSize) {
    const std::string u(unitName);
    std::string h;
    h.reserve(sourcePath.size() + 3 * u.size() + 128);
    h += "{ ";
    h += PathForComment(sourcePath);
    h += " }\r\n\r\nunit ";
    h += u;
    h += ";\r\n\r\ninterface\r\n\r\nconst\r\n  Size_";
    h += u;
    h += " = ";
    h += std::to_string(declaredSize);
    h += ";\r\n  Data_";
    h += u;
    h += " : array[1..Size_";
    h += u;
    h += "] of Byte = (\r\n";
    return h;
}

std::size_t FormatDataLine(const unsigned char* bytes, std::size_t count, bool last, char* out) {
    char* p = out;
    *p++ = ' ';
    *p++ = ' ';
    for (std::size_t i = 0; i < count; ++i, p += 4) std::memcpy(p, &kItems.text[bytes[i] * 4u], 4);
    if (last) --p;
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<std::size_t>(p - out);
}

bool LineFormatterAvailable(LineFormatter formatter) {
    switch (formatter) {
        case LineFormatter::Portable: return true;
#if defined(__SSE2__)
        case LineFormatter::Sse2: return true;
#endif
#if defined(__x86_64__)
        case LineFormatter::Avx512:
            // Checks the system's support of the registers' state too.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi");
#endif
        default: return false;
    }
}

LineFormatter FastestLineFormatter() {
    for (LineFormatter f : {LineFormatter::Avx512, LineFormatter::Sse2})
        if (LineFormatterAvailable(f)) return f;
    return LineFormatter::Portable;
}

std::size_t FormatDataLines(const unsigned char* bytes, std::size_t count, std::int64_t counted,
                            std::int64_t declaredSize, char* out, LineFormatter formatter) {
    // The full lines before the one on which the counter reaches the
    // declared size keep their commas and go at once; the rest one by one.
    const std::int64_t before = declaredSize > counted ? (declaredSize - counted - 1) / 16 : 0;
    const std::size_t fast =
        static_cast<std::size_t>(std::min<std::int64_t>(before, static_cast<std::int64_t>(count / kBytesPerLine)));
    char* p = FullLinesOf(formatter)(bytes, fast, out);
    counted += static_cast<std::int64_t>(fast * kBytesPerLine);
    for (std::size_t offset = fast * kBytesPerLine; offset < count; offset += kBytesPerLine) {
        counted += static_cast<std::int64_t>(kBytesPerLine);
        p += FormatDataLine(bytes + offset, std::min(kBytesPerLine, count - offset), counted >= declaredSize, p);
    }
    return static_cast<std::size_t>(p - out);
}

std::size_t FormatDataLines(const unsigned char* bytes, std::size_t count, std::int64_t counted,
                            std::int64_t declaredSize, char* out) {
    return FormatDataLines(bytes, count, counted, declaredSize, out, FastestLineFormatter());
}

}  // namespace quorvex

#include "conversion/StringUnitFormat.h"

#include "conversion/PascalUnitFormat.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvex {
namespace {

constexpr char kIndent[] = "    ";
constexpr std::size_t kIndentLength = sizeof kIndent - 1;
// The deepest tree of any source this form takes.
constexpr int kMaxDepth = 27;
static_assert(kIndentLength + 2 * kMaxDepth + 4 * kBytesPerLiteral + 2 <= kMaxLineLength);
static_assert((std::int64_t{1} << kMaxDepth) * static_cast<std::int64_t>(kBytesPerLiteral) >= kMaxStringUnitDataSize);

const std::string kJoin = " +";

}  // namespace

std::string StringUnitHeader(std::string_view unitName, std::string_view sourcePath, std::int64_t declaredSize) {
    const std::string u(unitName);
    std::string t;
    t += "{ " + PathForComment(sourcePath) + " }\r\n\r\n";
    // The unit sets what it needs whatever mode the program uses: Free Pascal's
    // Unicode modes would make the literals wide, and Delphi turns #$80-#$FF
    // into '?' unless high characters are bytes.
    t += "{$IFDEF FPC}\r\n  {$MODE OBJFPC}\r\n{$ELSE}\r\n  {$HIGHCHARUNICODE OFF}\r\n{$ENDIF}\r\n\r\n";
    t += "unit " + u + ";\r\n\r\ninterface\r\n\r\nconst\r\n";
    t += "  Size_" + u + " = " + std::to_string(declaredSize) + ";\r\n\r\ntype\r\n";
    // A range 1..0 is refused by the compiler: an empty source gets one
    // element that nothing reads, since every loop stops at Size_NAME.
    t += "  TData_" + u + " = array[1.." + (declaredSize > 0 ? "Size_" + u : std::string("1")) + "] of Byte;\r\n\r\n";
    t += "const\r\n";
    t += "  { Byte i of the source (1 to Size_" + u + ") is Data_" + u + "^[i], read in place from Text_" + u +
         ", the same bytes followed by #0. }\r\n";
    t += "  Text_" + u + ": PAnsiChar =\r\n";
    return t;
}

std::string StringUnitFooter(std::string_view unitName, std::int64_t declaredSize) {
    const std::string u(unitName);
    std::string t = declaredSize > 0 ? "" : std::string(kIndent) + "'';\r\n";
    t += "\r\nvar\r\n  Data_" + u + ": ^TData_" + u + " absolute Text_" + u + ";\r\n\r\nimplementation\r\n\r\nend.\r\n";
    return t;
}

std::string StringExpression(std::string_view bytes, const std::string& last) {
    if (bytes.empty()) return std::string(kIndent) + "''" + last + "\r\n";
    StringLiterals literals(static_cast<std::int64_t>(bytes.size()), last);
    std::string text(literals.MaxEncodedLength(bytes.size()), '\0');
    text.resize(literals.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data()));
    return text;
}

std::int64_t LiteralCount(std::int64_t size) {
    return size <= 0 ? 0 : (size + static_cast<std::int64_t>(kBytesPerLiteral) - 1) / kBytesPerLiteral;
}

Brackets BracketsAt(std::int64_t index, std::int64_t count) {
    Brackets b;
    std::int64_t low = 0, high = count;  // the subtree [low, high) that holds `index`
    while (high - low > 1) {
        if (index == low) ++b.open;
        if (index == high - 1) ++b.close;
        const std::int64_t middle = low + (high - low) / 2;
        if (index < middle)
            high = middle;
        else
            low = middle;
    }
    return b;
}

std::size_t StringLiterals::MaxEncodedLength(std::size_t count) const {
    // Every literal the bytes touch, each on a line of at most kMaxLineLength and its line end.
    // (Each byte is written as four, whatever its length: a few bytes of room at the end.)
    return (count / kBytesPerLiteral + 2) * (kMaxLineLength + 2) + 8;
}

char* StringLiterals::EndLiteral(char* out) {
    if (quoted_) *out++ = '\'';
    quoted_ = false;
    const Brackets b = BracketsAt(literal_, count_);
    out = std::fill_n(out, b.close, ')');
    const std::string& ending = literal_ + 1 == count_ ? last_ : kJoin;
    out = std::copy(ending.begin(), ending.end(), out);
    out = std::copy_n("\r\n", 2, out);
    ++literal_;
    inLiteral_ = 0;
    return out;
}

namespace {

// What each byte becomes inside a literal, so that the hot loop has no
// branch that random data would mispredict: printable ASCII as itself (a
// quote doubled) inside quotes, every other byte as "#$XX" outside them.
struct ByteSpelling {
    char text[4];          // the spelling, padded
    unsigned char size;    // its length: 1, 2 or 4
    unsigned char quoted;  // 1 when it stands inside quotes
};

struct SpellingTable {
    ByteSpelling of[256]{};
    constexpr SpellingTable() {
        constexpr char digits[] = "0123456789ABCDEF";
        for (int c = 0; c < 256; ++c) {
            ByteSpelling& b = of[c];
            if (c >= 0x20 && c <= 0x7E) {
                b.text[0] = b.text[1] = static_cast<char>(c);
                b.size = c == '\'' ? 2 : 1;
                b.quoted = 1;
            } else {
                b.text[0] = '#';
                b.text[1] = '$';
                b.text[2] = digits[c >> 4];
                b.text[3] = digits[c & 15];
                b.size = 4;
                b.quoted = 0;
            }
        }
    }
};
constexpr SpellingTable kSpellings;

}  // namespace

std::size_t StringLiterals::Encode(const unsigned char* bytes, std::size_t count, char* out) {
    char* const start = out;
    std::size_t i = 0;
    while (i < count) {
        if (inLiteral_ == 0) {
            out = std::copy_n(kIndent, kIndentLength, out);
            out = std::fill_n(out, BracketsAt(literal_, count_).open, '(');
        }
        // The rest of this literal that these bytes fill.
        const std::size_t take =
            std::min({count - i, kBytesPerLiteral - inLiteral_, static_cast<std::size_t>(declaredSize_ - encoded_)});
        unsigned char quoted = quoted_ ? 1 : 0;
        const unsigned char* c = bytes + i;
        const unsigned char* const end = bytes + i + take;
        while (c != end) {
            const unsigned char* const block = c + std::min<std::ptrdiff_t>(16, end - c);
#if defined(__SSE2__)
            // Text: sixteen printable bytes with no quote among them, inside
            // quotes, stand as they are.
            if (quoted && block - c == 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
                // Signed compares: bytes of 0x80 and above count as below 0x20.
                const __m128i plain = _mm_andnot_si128(
                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')),
                    _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F))));
                if (_mm_movemask_epi8(plain) == 0xFFFF) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
                    out += 16;
                    c = block;
                    continue;
                }
            }
#endif
            for (; c != block; ++c) {
                const ByteSpelling& b = kSpellings.of[*c];
                // A quote opens or closes where the byte's side differs from the last one's.
                *out = '\'';
                out += b.quoted ^ quoted;
                quoted = b.quoted;
                std::memcpy(out, b.text, 4);
                out += b.size;
            }
        }
        quoted_ = quoted != 0;
        i += take;
        encoded_ += static_cast<std::int64_t>(take);
        inLiteral_ += take;
        if (inLiteral_ == kBytesPerLiteral || encoded_ == declaredSize_) out = EndLiteral(out);
        if (take == 0) break;  // more bytes than declared: the copy fails on its count
    }
    return static_cast<std::size_t>(out - start);
}

}  // namespace quorvex

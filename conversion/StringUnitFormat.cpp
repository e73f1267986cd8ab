#include "conversion/StringUnitFormat.h"

#include "conversion/PascalUnitFormat.h"

#include <algorithm>

namespace quorvex {
namespace {

constexpr char kIndent[] = "    ";
constexpr std::size_t kIndentLength = sizeof kIndent - 1;
// The deepest tree of any source this form takes.
constexpr int kMaxDepth = 27;
static_assert(kIndentLength + 2 * kMaxDepth + 4 * kBytesPerLiteral + 2 <= kMaxLineLength);
static_assert((std::int64_t{1} << kMaxDepth) * static_cast<std::int64_t>(kBytesPerLiteral) >= kMaxStringUnitDataSize);

bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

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
    return (count / kBytesPerLiteral + 2) * (kMaxLineLength + 2);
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

std::size_t StringLiterals::Encode(const unsigned char* bytes, std::size_t count, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* const start = out;
    for (std::size_t i = 0; i < count; ++i) {
        if (inLiteral_ == 0) {
            out = std::copy_n(kIndent, kIndentLength, out);
            out = std::fill_n(out, BracketsAt(literal_, count_).open, '(');
        }
        const unsigned char c = bytes[i];
        if (Printable(c)) {
            if (!quoted_) *out++ = '\'';
            quoted_ = true;
            if (c == '\'') *out++ = '\'';
            *out++ = static_cast<char>(c);
        } else {
            if (quoted_) *out++ = '\'';
            quoted_ = false;
            out[0] = '#';
            out[1] = '$';
            out[2] = kDigits[c >> 4];
            out[3] = kDigits[c & 15];
            out += 4;
        }
        ++encoded_;
        if (++inLiteral_ == kBytesPerLiteral || encoded_ == declaredSize_) out = EndLiteral(out);
    }
    return static_cast<std::size_t>(out - start);
}

}  // namespace quorvex

// The string form of a generated unit: NAME.pas alone, holding the bytes as
// one long string constant that a pointer of the array's type lies over.
//
// A Pascal compiler takes a string constant at a small part of the cost of a
// constant array (Free Pascal 3.2.2: 32 MiB of random data in about 2 s and
// 230 MB, against 23 to 37 s and 3 GB as an array), and places it where the
// program cannot write. The constant is built from short literals joined by
// "+" as a balanced tree: joined in a chain, the compiler's work grows with
// the square of their number (156 s at 8 MiB). Delphi's documented limits
// hold throughout: at most 255 elements in one literal and at most 1023
// characters on a line. Pure formatting: no file is touched here.
#pragma once

#include "conversion/UnitForm.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// Source bytes per literal: at most 255 elements in one literal, and at most
// four characters per byte ("#$FF", or "''''" for a lone quote), so that even
// the deepest line of the tree stays within Delphi's 1023 characters.
inline constexpr std::size_t kBytesPerLiteral = 240;
inline constexpr std::size_t kMaxLineLength = 1023;
// The tree of a larger source would be deep enough to push its lines past 1023 characters.
inline constexpr std::int64_t kMaxStringUnitDataSize = 16LL << 30;

// Everything before the literals, up to "  Text_NAME: PAnsiChar =" and its line end.
std::string StringUnitHeader(std::string_view unitName, std::string_view sourcePath, std::int64_t declaredSize);

// The whole expression of `bytes` as literals in lines, as StringLiterals
// writes them, the last ending with `last`; "    ''" and a line end for none.
std::string StringExpression(std::string_view bytes, const std::string& last);

// Everything after the last literal: the pointer that lies over the text, and the unit's end.
std::string StringUnitFooter(std::string_view unitName, std::int64_t declaredSize);

// How many literals a source of `size` bytes takes.
std::int64_t LiteralCount(std::int64_t size);

// How many subtrees of the balanced tree over `count` literals begin (and end)
// at literal `index`: the parentheses before and after it.
struct Brackets {
    int open = 0;
    int close = 0;
};
Brackets BracketsAt(std::int64_t index, std::int64_t count);

// The literal lines of a source of `declaredSize` bytes, piece by piece:
// each line holds one literal of up to kBytesPerLiteral bytes, printable
// ASCII as itself ("'" doubled) and every other byte as "#$XX", with its
// brackets, and ends with " +" (the last with ";").
class StringLiterals final : public DataEncoder {
public:
    // The last literal ends with `last` (";" where the constant ends there).
    explicit StringLiterals(std::int64_t declaredSize, std::string last = ";")
        : declaredSize_(declaredSize), count_(LiteralCount(declaredSize)), last_(std::move(last)) {}
    // The lines are as long as their bytes make them: at least one character per byte.
    std::int64_t EncodedLength(std::int64_t size) const override { return size; }
    std::size_t MaxEncodedLength(std::size_t count) const override;
    std::size_t Encode(const unsigned char* bytes, std::size_t count, char* out) override;

private:
    char* EndLiteral(char* out);

    std::int64_t declaredSize_;
    std::int64_t count_;
    std::string last_;
    std::int64_t encoded_ = 0;   // bytes encoded so far
    std::int64_t literal_ = 0;   // the literal being written
    std::size_t inLiteral_ = 0;  // its bytes so far
    bool quoted_ = false;        // a quoted part is open
};

}  // namespace quorvex

#include "conversion/PascalUnitFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvex {
namespace {

// Reserved words of Turbo Pascal, Object Pascal (Delphi) and Free Pascal's
// default, ObjFPC and Delphi modes, lower case and sorted for binary search.
// A unit named after any of them cannot be compiled by at least one of those
// dialects.
constexpr std::array<std::string_view, 78> kReservedWords = {
    "absolute", "and", "array", "as", "asm", "begin", "bitpacked", "case", "class", "const",
    "constructor", "cppclass", "destructor", "dispinterface", "dispose", "div", "do", "downto", "else",
    "end", "except", "exit", "exports", "false", "file", "finalization", "finally", "for", "function",
    "goto", "if", "implementation", "in", "inherited", "initialization", "inline", "interface", "is",
    "label", "library", "mod", "new", "nil", "not", "object", "of", "on", "operator", "or", "otherwise",
    "out", "packed", "procedure", "program", "property", "raise", "record", "reintroduce", "repeat",
    "resourcestring", "self", "set", "shl", "shr", "string", "then", "threadvar", "to", "true", "try",
    "type", "unit", "until", "uses", "var", "while", "with", "xor",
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

std::string UnitNameErrorText(std::string_view name, UnitNameProblem problem) {
    std::string reason;
    switch (problem) {
        case UnitNameProblem::Valid: return {};
        case UnitNameProblem::Empty: reason = "A unit name cannot be empty"; break;
        case UnitNameProblem::TooLong: reason = "A unit name has at most 64 characters"; break;
        case UnitNameProblem::BadFirstCharacter: reason = "A unit name must begin with a letter"; break;
        case UnitNameProblem::BadCharacter:
            reason = "A unit name may hold only letters, digits and underscores";
            break;
        case UnitNameProblem::ReservedWord: reason = "A unit name cannot be a Pascal reserved word"; break;
        case UnitNameProblem::TakenName:
            reason = "A unit name cannot be a name that every Pascal program already uses";
            break;
    }
    return "Invalid unit name \"" + std::string(name) + "\"\r\r" + reason;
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

}  // namespace quorvex

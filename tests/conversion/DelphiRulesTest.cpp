// Delphi cannot run here, so its documented rules are checked on every form
// the run writes: lines of at most 1023 characters, at most 255 elements in
// one string literal, and outside the parts kept for Free Pascal
// ({$IFDEF FPC}), only words, directives and symbols of a fixed list that both
// compilers document.
#include "conversion/Bundle.h"
#include "conversion/ConversionRun.h"

#include "RecordingHost.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace quorvex {
namespace {

// What both compilers document and the units may use outside {$IFDEF FPC}:
// the structure of a unit, typed constants and arrays, absolute, pointers,
// and the resource functions of System, always qualified (the module being
// SysInit.HInstance in Delphi; Free Pascal's System.HINSTANCE is not Delphi's).
// A bundle adds records, functions and loops over its table, memory, and
// Delphi's ZLib and AtomicCmpExchange for the files it stores deflated.
const std::set<std::string> kAllowedWords = {
    "unit",
    "interface",
    "const",
    "type",
    "array",
    "of",
    "var",
    "absolute",
    "implementation",
    "initialization",
    "end",
    "procedure",
    "begin",
    "if",
    "then",
    "byte",
    "pansichar",
    "module",
    // bundles
    "record",
    "function",
    "uses",
    "for",
    "to",
    "do",
    "while",
    "else",
    "exit",
    "result",
    "not",
    "nil",
    "div",
    "or",
    "true",
    "false",
    "pointer",
    "pbyte",
    "pchar",
    "ansistring",
    "nativeint",
    "integer",
    "boolean",
    "getmem",
    "freemem",
    "atomiccmpexchange",
    "name",
    "data",
    "size",
    "index",
    "buffer",
    "previous",
    "length",
    "entry",
    "count",
    "low",
    "high",
    "middle",
    "order",
    "i",
    "namelength",
    "stored",
    "deflated",
    "resource",
};
const std::set<std::string> kAllowedQualified = {
    "system.sizeofresource",
    "system.findresource",
    "system.loadresource",
    "system.lockresource",
    "system.runerror",
    "system.pchar",
    "system.nativeuint",
    "sysinit.hinstance",
    "system.length",
    "zlib.zdecompress",
    "zlib",
};
const std::set<std::string> kAllowedSymbols = {";", ":", "=",  "[",  "]", "..", "(", ")",  "^", "+",
                                               ",", ".", "<>", ":=", "-", "<",  ">", "<=", ">="};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Finds what breaks the rules in a unit named `unit`; empty when nothing does.
std::vector<std::string> RulesBroken(const std::string& text, const std::string& unit) {
    std::vector<std::string> broken;
    // Matching is done on lower-cased text, so the names derived from the unit are added
    // lower-cased too. With unit "Logo" the loop adds "logo" (the empty prefix), "size_logo",
    // "data_logo" and the rest, and the next line adds "find_logo_resources".
    std::set<std::string> words = kAllowedWords;
    for (const char* prefix : {"", "size_", "data_", "tdata_", "text_", "find_", "count_", "tentry_", "entries_",
                               "bytes_", "compare_", "stored_", "inflated_"})
        words.insert(prefix + Lower(unit));
    words.insert("find_" + Lower(unit) + "_resources");
    // Only CR LF ends a line, and the length leaves those two characters out, so a lone LF counts
    // toward its line. For "ab\r\n" the line is 2 long and lineStart becomes 4, the text size, so
    // nothing is reported; an empty text passes too.
    std::size_t lineStart = 0;
    for (std::size_t end; (end = text.find("\r\n", lineStart)) != std::string::npos; lineStart = end + 2)
        if (end - lineStart > 1023) broken.push_back("line of " + std::to_string(end - lineStart) + " characters");
    // Anything after the last CR LF is reported once, and so is a text with no CR LF at all.
    if (lineStart != text.size()) broken.push_back("text after the last line end");

    // The branch state does not nest: any {$ENDIF} returns to Both. Only the part after {$IFDEF
    // FPC} is left unchecked; the {$ELSE} part is Delphi's and is checked like shared code.
    enum class Branch { Both, FreePascal, Delphi };
    Branch branch = Branch::Both;
    std::size_t i = 0;
    auto checked = [&] { return branch != Branch::FreePascal; };
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (text.compare(i, 2, "{$") == 0) {
            const std::size_t close = text.find('}', i);
            const std::string directive = text.substr(i, close + 1 - i);
            i = close + 1;
            // A directive runs to the first closing brace and is compared as exact text, so case
            // and spacing matter. Outside the Free Pascal part only {$HIGHCHARUNICODE OFF} and {$R
            // <unit>.res} pass, with the unit name as given.
            if (directive == "{$IFDEF FPC}")
                branch = Branch::FreePascal;
            else if (directive == "{$ELSE}")
                branch = Branch::Delphi;
            else if (directive == "{$ENDIF}")
                branch = Branch::Both;
            else if (checked() && directive != "{$HIGHCHARUNICODE OFF}" && directive != "{$R " + unit + ".res}")
                broken.push_back("directive " + directive);
        } else if (c == '{') {
            // Other comment forms are not recognised: // and (* reach the symbol check, where /
            // and * are not listed.
            i = text.find('}', i) + 1;  // a comment
        } else if (c == '\'' || c == '#') {
            // One literal: quoted parts and #$XX items written together.
            std::size_t elements = 0;
            // Quoted parts and # items written with nothing between them form one literal, so
            // their elements add up; a space ends the literal.
            while (i < text.size() && (text[i] == '\'' || text[i] == '#')) {
                if (text[i] == '#') {
                    i += 2;  // "#$"
                    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
                    ++elements;
                } else {
                    for (++i; i < text.size(); ++i) {
                        // A doubled quote inside a quoted part stands for one quote character and
                        // counts as one element.
                        if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
                            ++elements;
                            ++i;
                        } else if (text[i] == '\'') {
                            break;
                        } else {
                            ++elements;
                        }
                    }
                    ++i;
                }
            }
            // 255 elements pass; 256 are reported.
            if (elements > 255) broken.push_back("literal of " + std::to_string(elements) + " elements");
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t end = i;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            std::string word = Lower(text.substr(i, end - i));
            // Only these three unit names start a qualified name, which is joined with the
            // identifier after the full stop and looked up in kAllowedQualified, so
            // System.HINSTANCE gives "name system.hinstance". Without a full stop the bare unit
            // name is looked up there too, where only "zlib" is listed.
            if (word == "system" || word == "sysinit" || word == "zlib") {
                // A qualified name: the unit, a full stop, the name.
                std::size_t next = end + 1;
                while (next < text.size() &&
                       (std::isalnum(static_cast<unsigned char>(text[next])) || text[next] == '_'))
                    ++next;
                if (end < text.size() && text[end] == '.') {
                    word = Lower(text.substr(i, next - i));
                    end = next;
                }
                if (checked() && !kAllowedQualified.count(word)) broken.push_back("name " + word);
            } else if (checked() && !words.count(word)) {
                broken.push_back("word " + word);
            }
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
            ++i;
            while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
        } else {
            // Two-character symbols are tried first, so := is one symbol rather than : and =. When
            // the pair is not listed, only the single character is taken and checked.
            const std::string two = text.substr(i, 2);
            const std::string symbol = kAllowedSymbols.count(two) ? two : std::string(1, c);
            if (checked() && !kAllowedSymbols.count(symbol)) broken.push_back("symbol " + symbol);
            i += symbol.size();
        }
    }
    return broken;
}

TEST(DelphiRulesTest, TheCheckerFindsWhatBreaksTheRules) {
    const std::string good = "unit A;\r\ninterface\r\nconst Text_A: PAnsiChar = 'x'#$00;\r\nimplementation\r\nend.\r\n";
    EXPECT_EQ(RulesBroken(good, "A"), std::vector<std::string>{});
    // In the first case the second line is 2 spaces, "Size_A := " (10 characters), 1016 digits and
    // the semicolon, 1029 characters in all.
    const std::pair<std::string, std::string> cases[] = {
        {"unit A;\r\n  Size_A := " + std::string(1016, '1') + ";\r\n", "line of 1029 characters"},
        {"unit A; uses SysUtils;\r\n", "word sysutils"},
        {"{$MODE OBJFPC}\r\n", "directive {$MODE OBJFPC}"},
        {"unit A; Size_A: SizeInt;\r\n", "word sizeint"},
        {"  Find_A(System.HINSTANCE);\r\n", "name system.hinstance"},
        {"  Find_A(HInstance);\r\n", "word hinstance"},
        {"{$IFDEF FPC} uses SysUtils; {$ENDIF}\r\n", ""},
    };
    for (const auto& [text, first] : cases) {
        const std::vector<std::string> broken = RulesBroken(text, "A");
        if (first.empty()) continue;
        // This is asserted before front(), which would be undefined on an empty vector; the
        // message shows the first 40 characters of the case.
        ASSERT_FALSE(broken.empty()) << text.substr(0, 40);
        EXPECT_EQ(broken.front(), first);
    }
    // The text reads ''#$01'x'#$01'x...'x'; and starts with an empty quoted part that adds
    // nothing. After it, 128 #$01 items alternate with 128 one-character quoted parts, giving 256
    // elements in one literal, one over the limit.
    std::string many = "'";
    for (int i = 0; i < 256; ++i) many += (i % 2 ? "x" : "'#$01'");
    EXPECT_EQ(RulesBroken(many + "';\r\n", "A"), std::vector<std::string>{"literal of 256 elements"});
}

// The label names the case, form and bytes are what is converted, and unit is the name passed both
// to the run and to the checker.
struct UnitCase {
    const char* label;
    OutputForm form;
    std::string bytes;
    std::string unit;
};

// Lets gtest print a parameter as its label instead of its bytes, which reach a mebibyte.
void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.label; }

class DelphiRulesFormTest : public ::testing::TestWithParam<UnitCase> {};

// 3000 quote characters, each of which a string literal has to double, then 3000 zero bytes, then
// 3000 bytes from test::RandomBytes.
std::string Quotes() { return std::string(3000, '\'') + std::string(3000, '\0') + test::RandomBytes(3000, 80); }

TEST(DelphiRulesBundleTest, BundlesOfEveryFormKeepDelphisRules) {
    test::TempDir dir;
    test::WriteFile(dir / "a.txt", std::string(20000, 'a'));
    test::WriteFile(dir / "random.bin", test::RandomBytes(5000, 84));
    // This file's name is 250 n's plus ".bin", 254 characters, and it holds the quotes and zeros
    // of Quotes.
    test::WriteFile(dir / (std::string(250, 'n') + ".bin"), Quotes());
    // All four pairs of string or resource form and stored or deflated files run into the same out
    // folder, and each is checked through the TargetFile that its own run reports.
    for (OutputForm form : {OutputForm::String, OutputForm::Resource})
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(form == OutputForm::String ? "string" : "resource") +
                         (compress ? ", deflated" : ""));
            Bundle bundle;
            // GatherBundle reports success with a false result.
            ASSERT_FALSE(
                GatherBundle({dir / "a.txt", dir / "random.bin", dir / (std::string(250, 'n') + ".bin")}, {}, bundle));
            ConversionState state;
            state.TargetDir = (dir / "out");
            std::filesystem::create_directories(state.TargetDir);
            test::RecordingHost host;
            ConversionOptions options;
            options.Form = form;
            options.Files = &bundle;
            options.Compress = compress;
            ASSERT_EQ(RunConversion(state, host, "Assets", options).Status, ConversionStatus::Done);
            EXPECT_EQ(RulesBroken(test::ReadFile(state.TargetFile), "Assets"), std::vector<std::string>{});
        }
}

// Each case converts data.bin in a fresh folder under the case's unit name and checks the result
// under that same name, so the derived identifiers it allows match.
TEST_P(DelphiRulesFormTest, EveryFormKeepsDelphisRules) {
    const UnitCase& c = GetParam();
    test::TempDir dir;
    const std::string source = dir / "data.bin";
    test::WriteFile(source, c.bytes);
    ConversionState state;
    state.SourceFile = source;
    state.TargetDir = dir.path();
    test::RecordingHost host;
    ConversionOptions options;
    options.Form = c.form;
    ASSERT_EQ(RunConversion(state, host, c.unit, options).Status, ConversionStatus::Done);
    EXPECT_EQ(RulesBroken(test::ReadFile(state.TargetFile), c.unit), std::vector<std::string>{});
}

// Each form runs on an empty source with unit Logo. The other cases use 64-character unit names, a
// letter and 63 x's, or large random sources: 70000 bytes as an array and 1 MiB as a string. The
// lambda turns each label into the test name.
INSTANTIATE_TEST_SUITE_P(
    Forms, DelphiRulesFormTest,
    ::testing::Values(UnitCase{"ArrayEmpty", OutputForm::Array, "", "Logo"},
                      UnitCase{"ArrayRandom", OutputForm::Array, test::RandomBytes(70000, 81),
                               std::string("L").append(63, 'x')},
                      UnitCase{"ResourceEmpty", OutputForm::Resource, "", "Logo"},
                      UnitCase{"ResourceLongName", OutputForm::Resource, test::RandomBytes(100, 82),
                               std::string("R").append(63, 'x')},
                      UnitCase{"StringEmpty", OutputForm::String, "", "Logo"},
                      UnitCase{"StringQuotesAndZeros", OutputForm::String, Quotes(), std::string("S").append(63, 'x')},
                      UnitCase{"StringRandom", OutputForm::String, test::RandomBytes(1u << 20, 83), "Logo"}),
    [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quorvex

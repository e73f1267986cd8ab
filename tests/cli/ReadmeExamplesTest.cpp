// The README's examples of using a unit from Pascal, run as printed there.
// Each is a fenced block "```pascal example" whose first line names what it
// needs and the quorvex-cli command that writes its unit:
//   { Needs fpc's units only; Logo.pas from: quorvex-cli --unit Logo logo.bin }
// Those that need only fpc's units are compiled in each mode the README names
// against the unit that command writes, and run: every file they save must
// hold the source byte for byte. The others (Lazarus's LCL, not installed
// here) must at least use the names the unit declares, in its form.
#include "Process.h"
#include "TestFiles.h"
#include "ToolUnderTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using quorvex::test::ProcessResult;
using quorvex::test::ReadFile;
using quorvex::test::RunProcess;
using quorvex::test::TempDir;
using quorvex::test::WriteFile;

struct Example {
    std::string needs;                 // what it needs, as its first line says
    std::vector<std::string> command;  // the quorvex-cli command that writes its unit
    std::string text;                  // the whole block
    bool needsFpcOnly() const { return needs == "fpc's units only"; }
    // The value of an option of the command, empty without it.
    std::string option(const std::string& name) const {
        for (std::size_t i = 0; i + 1 < command.size(); ++i)
            if (command[i] == name) return command[i + 1];
        return {};
    }
    std::string unitName() const { return option("--unit"); }
    std::string form() const { return option("--form").empty() ? "array" : option("--form"); }
    // The resource and string forms reach the bytes through the pointer Data_NAME.
    bool pointerForm() const { return form() != "array"; }
    std::string source() const { return command.back(); }
    // A bundle of the files of a folder.
    bool bundle() const { return !source().empty() && source().back() == '/'; }
};

std::vector<Example> ReadmeExamples() {
    const std::string readme = ReadFile(std::string(QUORVEX_SOURCE_DIR) + "/README.md");
    const std::string fence = "```pascal example\n";
    const std::regex firstLine(R"(\{ Needs (.+); [^;]+ from: (quorvex-cli [^}]+) \})");
    std::vector<Example> examples;
    for (std::size_t open = readme.find(fence); open != std::string::npos; open = readme.find(fence, open + 1)) {
        const std::size_t start = open + fence.size();
        const std::size_t end = readme.find("\n```", start);
        if (end == std::string::npos) throw std::runtime_error("an example in README.md is not closed");
        Example example;
        example.text = readme.substr(start, end + 1 - start);
        std::smatch match;
        const std::string head = example.text.substr(0, example.text.find('\n'));
        if (!std::regex_match(head, match, firstLine))
            throw std::runtime_error("an example in README.md does not say what it needs: " + head);
        example.needs = match[1];
        std::istringstream words(match[2].str());
        for (std::string word; words >> word;) example.command.push_back(word);
        examples.push_back(example);
    }
    return examples;
}

// The files of a bundle's folder, by the names the unit sorts them in, and their parts of `bytes`.
std::vector<std::pair<std::string, std::string>> BundleFiles(const std::string& bytes) {
    const std::size_t third = bytes.size() / 3;
    return {{"one.bin", bytes.substr(0, third)},
            {"three.bin", bytes.substr(2 * third)},
            {"two.bin", bytes.substr(third, third)}};
}

// Runs the example's quorvex-cli command in `dir`, over a source of `bytes`
// (for a bundle, a folder of three files that share them).
void WriteUnit(const Example& example, const TempDir& dir, const std::string& bytes) {
    if (example.bundle()) {
        ::mkdir((dir / example.source()).c_str(), 0755);
        for (const auto& [name, part] : BundleFiles(bytes)) WriteFile(dir / (example.source() + name), part);
    } else {
        WriteFile(dir / example.source(), bytes);
    }
    std::vector<std::string> command = example.command;
    command.front() = quorvex::test::ToolPath();
    const ProcessResult written = RunProcess(command, dir.path());
    ASSERT_EQ(written.exitCode, 0) << written.err;
}

std::string Hex(unsigned char byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

TEST(ReadmeExamplesTest, ShowEveryFormWithFpcAndAPictureWithLazarus) {
    std::set<std::string> forms;
    bool picture = false;
    for (const Example& example : ReadmeExamples()) {
        if (example.needsFpcOnly()) forms.insert(example.form());
        if (example.needs.find("Lazarus") != std::string::npos &&
            example.text.find(".Picture.LoadFromStream(") != std::string::npos)
            picture = true;
    }
    for (const char* form : {"array", "resource", "string"})
        EXPECT_TRUE(forms.count(form)) << "no example of the " << form << " form that fpc alone compiles";
    EXPECT_TRUE(picture) << "no example that loads a picture with Lazarus";
}

// Every Size_/Data_/TData_ name an example uses is one its unit declares,
// reached as the form has it: the resource and string forms' Data_NAME is a pointer.
TEST(ReadmeExamplesTest, UseTheNamesTheirUnitDeclares) {
    for (const Example& example : ReadmeExamples()) {
        SCOPED_TRACE(example.text.substr(0, example.text.find('\n')));
        TempDir dir;
        WriteUnit(example, dir, quorvex::test::RandomBytes(300, 71));
        const std::string unitName = example.unitName();
        const std::string unit = ReadFile(dir / (unitName + ".pas"));
        ASSERT_NE(unit.find("unit " + unitName + ";"), std::string::npos);

        const std::string body = example.text.substr(example.text.find('\n') + 1);
        EXPECT_TRUE(std::regex_search(body, std::regex("uses[^;]*\\b" + unitName + "\\b[^;]*;")))
            << "the example does not use the unit " << unitName;
        const std::regex used(R"(\b(?:T?Data|Size|Count|Entries|Find|Bytes)_\w+)");
        int names = 0;
        for (auto it = std::sregex_iterator(body.begin(), body.end(), used); it != std::sregex_iterator(); ++it) {
            const std::string name = it->str();
            ++names;
            EXPECT_TRUE(std::regex_search(unit, std::regex("\\b" + name + R"(\s*[:=(])")))
                << name << " is not declared";
        }
        EXPECT_GT(names, 0) << "the example reads nothing of the unit";
        if (example.bundle()) continue;  // its Data is the caller's pointer
        const bool dereferenced = body.find("Data_" + unitName + "^") != std::string::npos;
        EXPECT_EQ(dereferenced, example.pointerForm())
            << "the " << example.form() << " form's Data_" << unitName
            << (example.pointerForm() ? " is a pointer" : " is the array itself");
    }
}

TEST(ReadmeExamplesTest, FpcExamplesHoldEveryByteOfTheSourceInEveryMode) {
    std::string source = quorvex::test::RandomBytes(3000, 72);
    source.front() = '\xA5';  // the first and last bytes differ, so that an index one off shows
    source.back() = '\x3C';
    int compiled = 0;
    for (const Example& example : ReadmeExamples()) {
        if (!example.needsFpcOnly()) continue;
        const std::regex saved(R"(SaveToFile\('([^']+)'\))");
        std::vector<std::string> files;
        for (auto it = std::sregex_iterator(example.text.begin(), example.text.end(), saved);
             it != std::sregex_iterator(); ++it)
            files.push_back((*it)[1]);
        for (const char* mode : {"-Mfpc", "-Mobjfpc", "-Mdelphi"}) {
            SCOPED_TRACE(std::string(mode) + " " + example.text.substr(0, example.text.find('\n')));
            TempDir dir;
            WriteUnit(example, dir, source);
            WriteFile(dir / "example.pas", example.text);
            const ProcessResult build = RunProcess({"fpc", mode, "-v0", "-oexample", "example.pas"}, dir.path());
            ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
            ++compiled;
            const ProcessResult run = RunProcess({dir / "example"}, dir.path());
            ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
            if (example.bundle()) {
                // Each file saved in the order of the table, and how many there were.
                const auto parts = BundleFiles(source);
                for (std::size_t i = 0; i < parts.size(); ++i)
                    EXPECT_TRUE(ReadFile(dir / ("copy-" + std::to_string(i) + ".bin")) == parts[i].second) << i;
                EXPECT_EQ(run.out, std::to_string(parts.size()) + " files\n");
                continue;
            }
            ASSERT_FALSE(files.empty()) << "the example saves nothing to compare";
            for (const std::string& file : files) EXPECT_TRUE(ReadFile(dir / file) == source) << file << " differs";
            // What it prints of the bytes names the size, the first and the last.
            if (example.text.find("WriteLn") != std::string::npos) {
                EXPECT_NE(run.out.find(std::to_string(source.size())), std::string::npos) << run.out;
                EXPECT_NE(run.out.find("$" + Hex(static_cast<unsigned char>(source.front()))), std::string::npos)
                    << run.out;
                EXPECT_NE(run.out.find("$" + Hex(static_cast<unsigned char>(source.back()))), std::string::npos)
                    << run.out;
            }
        }
    }
    EXPECT_GT(compiled, 0) << "no example that fpc alone compiles";
}

}  // namespace

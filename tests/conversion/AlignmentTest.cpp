// --align: Data_NAME lies at a multiple of N bytes in every form that promises
// it, proven by a compiled program at run time in Free Pascal's modes, with
// units of several sizes side by side so that no placement is luck; the
// resource form, which cannot promise it, refuses before anything is written.
#include "conversion/ConversionRun.h"

#include "RecordingHost.h"
#include "Process.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace quorvex {
namespace {

constexpr std::size_t kSizes[] = {1, 17, 240, 1000, 4999, 70001};

std::string UnitName(std::size_t i) {
    std::string name = "U";
    name += std::to_string(i);
    return name;
}

// Writes one unit per size in `form`; returns the program that prints each
// Data_NAME's address modulo `modulus`.
std::string WriteUnits(const test::TempDir& dir, OutputForm form, int align, int modulus) {
    std::string uses, prints;
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        const std::string unit = UnitName(i);
        const std::string source = dir / (unit + ".bin");
        test::WriteFile(source, test::RandomBytes(kSizes[i], static_cast<std::uint32_t>(i + 90)));
        ConversionState state;
        state.SourceFile = source;
        state.TargetDir = dir.path();
        test::RecordingHost host;
        ConversionOptions options;
        options.Form = form;
        options.Align = align;
        EXPECT_EQ(RunConversion(state, host, unit, options).Status, ConversionStatus::Done);
        uses += (i ? ", " : "") + unit;
        const std::string address = form == OutputForm::Array ? "@Data_" + unit : "Data_" + unit;
        prints += "  Write(PtrUInt(" + address + ") mod " + std::to_string(modulus) + ", ' ');\n";
    }
    return "program placed;\nuses " + uses + ";\nbegin\n" + prints + "  WriteLn;\nend.\n";
}

// The remainders the program prints, one per unit.
std::vector<int> Remainders(const test::TempDir& dir, const std::string& program, const char* mode) {
    test::WriteFile(dir / "placed.pas", program);
    for (std::size_t i = 0; i < std::size(kSizes); ++i) std::remove((dir / (UnitName(i) + ".ppu")).c_str());
    const test::ProcessResult compiled = test::RunProcess(
        {"fpc", mode, "-v0", "-FE" + dir.path(), "-FU" + dir.path(), "-Fu" + dir.path(), dir / "placed.pas"},
        dir.path());
    EXPECT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
    std::istringstream printed(test::RunProcess({dir / "placed"}).out);
    std::vector<int> remainders;
    for (int r; printed >> r;) remainders.push_back(r);
    EXPECT_EQ(remainders.size(), std::size(kSizes));
    return remainders;
}

TEST(AlignmentTest, TheArrayAndStringFormsPlaceTheirDataAtTheMultipleAsked) {
    for (OutputForm form : {OutputForm::Array, OutputForm::String}) {
        SCOPED_TRACE(form == OutputForm::Array ? "array" : "string");
        {
            // Without --align some unit's data is not 64-aligned: the check below is no luck.
            test::TempDir dir;
            const std::vector<int> remainders = Remainders(dir, WriteUnits(dir, form, 0, 64), "-Mobjfpc");
            EXPECT_THAT(remainders, ::testing::Contains(::testing::Ne(0)));
        }
        for (int align : {16, 32, 64}) {
            test::TempDir dir;
            const std::string program = WriteUnits(dir, form, align, align);
            for (const char* mode : {"-Mfpc", "-Mobjfpc", "-Mdelphi"}) {
                SCOPED_TRACE(std::string(mode) + " --align " + std::to_string(align));
                EXPECT_THAT(Remainders(dir, program, mode), ::testing::Each(0));
            }
        }
    }
}

TEST(AlignmentTest, TheResourceFormAndOtherMultiplesAreRefusedBeforeAnythingIsWritten) {
    test::TempDir dir;
    test::WriteFile(dir / "data.bin", "bytes");
    const std::pair<OutputForm, int> cases[] = {
        {OutputForm::Resource, 16}, {OutputForm::Array, 8}, {OutputForm::String, 128}};
    for (const auto& [form, align] : cases) {
        SCOPED_TRACE(align);
        ConversionState state;
        state.SourceFile = dir / "data.bin";
        state.TargetDir = dir.path();
        test::RecordingHost host;
        ConversionOptions options;
        options.Form = form;
        options.Align = align;
        EXPECT_EQ(RunConversion(state, host, "Blob", options).Status, ConversionStatus::Failed);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_THAT(host.errors[0], ::testing::StartsWith("Alignment " + std::to_string(align) + "\r\r"));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.bin"});
    }
}

}  // namespace
}  // namespace quorvex

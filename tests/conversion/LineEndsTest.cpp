// Line ends: a unit's text is written with CR LF (as the format has it) or LF
// alone, and a unit on disk that differs only in its line ends (as a checkout
// with `* text=auto` gives it) counts as the same text; binary files are
// compared byte for byte.
#include "conversion/ConversionRun.h"

#include "ConversionFixture.h"
#include "SameBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvex {
namespace {

using test::ReadFile;
using test::WriteFile;

class LineEndsTest : public test::ConversionFixture {
protected:
    ConversionOptions options;
    ConversionStatus RunWith(WriteMode mode, LineEnds eol = LineEnds::CrLf) {
        options.Mode = mode;
        options.Eol = eol;
        state.TargetDir = dir.path() + "/";
        host.errors.clear();
        return RunConversion(state, host, "Logo", options).Status;
    }
};

std::string WithoutReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

void Age(const std::string& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

time_t ModifiedAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST_F(LineEndsTest, ATextThatDiffersOnlyInItsLineEndsIsUpToDateAndForceRewritesItAsAsked) {
    for (OutputForm form : {OutputForm::Array, OutputForm::String}) {
        SCOPED_TRACE(form == OutputForm::Array ? "array" : "string");
        options.Form = form;
        Source(test::RandomBytes(3000, 61) + "\r\n");
        const std::string unit = dir / "Logo.pas";
        ASSERT_EQ(RunWith(WriteMode::Replace), ConversionStatus::Done);
        const std::string crlf = ReadFile(unit);
        ASSERT_NE(crlf.find("\r\n"), std::string::npos);

        // A checkout gave it LF alone: no change for --check and --if-changed.
        WriteFile(unit, WithoutReturns(crlf));
        Age(unit);
        EXPECT_EQ(RunWith(WriteMode::Check), ConversionStatus::UpToDate);
        EXPECT_EQ(RunWith(WriteMode::IfChanged), ConversionStatus::UpToDate);
        EXPECT_EQ(ModifiedAt(unit), 1000000000) << "an unchanged text was rewritten";
        // One byte more is a change all the same.
        WriteFile(unit, WithoutReturns(crlf) + " ");
        EXPECT_EQ(RunWith(WriteMode::Check), ConversionStatus::Differs);

        // Replacing it (with consent) writes the line ends asked.
        WriteFile(unit, WithoutReturns(crlf));
        EXPECT_EQ(RunWith(WriteMode::Replace), ConversionStatus::Done);
        EXPECT_TRUE(test::SameBytes(ReadFile(unit), crlf));
        EXPECT_EQ(RunWith(WriteMode::Replace, LineEnds::Lf), ConversionStatus::Done);
        EXPECT_TRUE(test::SameBytes(ReadFile(unit), WithoutReturns(crlf)));
        // And a CR LF unit is up to date for an LF run as well.
        WriteFile(unit, crlf);
        EXPECT_EQ(RunWith(WriteMode::Check, LineEnds::Lf), ConversionStatus::UpToDate);
        ::unlink(unit.c_str());
    }
}

TEST_F(LineEndsTest, TheResourceFileIsComparedByteForByte) {
    options.Form = OutputForm::Resource;
    Source("one\r\ntwo\r\n");
    ASSERT_EQ(RunWith(WriteMode::Replace, LineEnds::Lf), ConversionStatus::Done);
    const std::string resource = ReadFile(dir / "Logo.res");
    EXPECT_NE(resource.find("one\r\ntwo\r\n"), std::string::npos) << "the data's own bytes are kept";
    EXPECT_EQ(ReadFile(dir / "Logo.pas").find('\r'), std::string::npos);
    WriteFile(dir / "Logo.res", WithoutReturns(resource));
    EXPECT_EQ(RunWith(WriteMode::Check), ConversionStatus::Differs);
}

}  // namespace
}  // namespace quorvex

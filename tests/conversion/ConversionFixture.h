// A conversion test's folder, state and recording host, with a source written
// into the folder and runs that write into it unless told otherwise.
#pragma once

#include "conversion/ConversionRun.h"

#include "RecordingHost.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace quorvex::test {

class ConversionFixture : public ::testing::Test {
protected:
    TempDir dir;
    ConversionState state;
    RecordingHost host{&state};

    std::string Source(const std::string& bytes, const std::string& name = "source.bin") {
        const std::string path = dir / name;
        WriteFile(path, bytes);
        state.SourceFile = path;
        state.SourceSize = FileSize64(path);
        return path;
    }
    ConversionResult Run(const std::string& unit) {
        if (state.TargetDir.empty()) state.TargetDir = dir.path() + "/";
        return RunConversion(state, host, unit);
    }
};

}  // namespace quorvex::test

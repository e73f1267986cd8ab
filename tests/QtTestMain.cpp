// Test entry for window tests: one application object per test process.
#include "TestFiles.h"
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A session's runtime folder of the process's own: without one Qt falls back
    // to /tmp/runtime-<user> and the sound server's client library makes a
    // /tmp/pulse-* folder (linked from the user's real configuration folder)
    // that nothing ever removes.
    std::unique_ptr<quorvex::test::TempDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<quorvex::test::TempDir>();
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime->path()));
    }
    int status;
    {
        quorvex::Application app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}

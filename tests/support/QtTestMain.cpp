// Test entry for window tests: one application object per test process.
#include "TestFiles.h"
#include "platform/application/Application.h"

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A session's runtime folder and a configuration folder of the process's
    // own. Without them Qt falls back to /tmp/runtime-<user>, the sound
    // server's client library makes a /tmp/pulse-* folder that nothing
    // removes, and settings and the file dialog's history land in the real
    // user's configuration.
    std::unique_ptr<quorvex::test::TempDir> runtime, config;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<quorvex::test::TempDir>();
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime->path()));
    }
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) {
        config = std::make_unique<quorvex::test::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config->path()));
    }
    int status;
    {
        quorvex::Application app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}

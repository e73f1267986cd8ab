/*
 * Picks the program the tests run as quorvex-cli. With QUORVEX_CLI_WINDOWS set, a gtest global
 * environment is registered during static initialization; its SetUp starts a wine session and
 * writes a shell script that recreates that session's environment and execs the .exe under wine,
 * and its TearDown stops the session. ToolPath returns that script, or QUORVEX_CLI_PATH otherwise;
 * the script's path is empty until SetUp has run, so ToolPath belongs inside tests.
 */
#include "ToolUnderTest.h"

#include "TestFiles.h"
#include "WineSession.h"

#include <cstdlib>

#include <sys/stat.h>

namespace quorvex::test {

namespace {

std::string WindowsBuild() {
    const char* exe = std::getenv("QUORVEX_CLI_WINDOWS");
    return exe ? exe : "";
}

// Wraps text in single quotes for sh; each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class WindowsTool : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(::access(WindowsBuild().c_str(), R_OK), 0) << WindowsBuild() << " cannot be read";
        ASSERT_EQ(wine_.Start(), "");
        std::string script = "#!/bin/sh\n";
        // A variable without a value is unset, not exported empty.
        for (const auto& [name, value] : wine_.Environment())
            script += value ? "export " + name + "=" + Quoted(*value) + "\n" : "unset " + name + "\n";
        // exec makes wine the script's own process, so callers see its exit status; "$@" passes
        // the arguments unchanged.
        script += "exec wine " + Quoted(WindowsBuild()) + " \"$@\"\n";
        const std::string path = wine_.folder() + "/quorvex-cli";
        WriteFile(path, script);
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
        path_ = path;
    }
    void TearDown() override { EXPECT_EQ(wine_.Stop(), ""); }
    const std::string& path() const { return path_; }

private:
    WineSession wine_;
    std::string path_;
};

// Registration here runs before main, so gtest owns the environment and calls SetUp before the
// first test.
WindowsTool* const kWindowsTool =
    WindowsBuild().empty() ? nullptr : static_cast<WindowsTool*>(::testing::AddGlobalTestEnvironment(new WindowsTool));

}  // namespace

bool ToolIsWindows() { return kWindowsTool != nullptr; }

const std::string& ToolPath() {
    static const std::string native = QUORVEX_CLI_PATH;
    return kWindowsTool ? kWindowsTool->path() : native;
}

}  // namespace quorvex::test

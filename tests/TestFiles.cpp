/*
 * Test helpers for files and child processes. TempDir makes a uniquely named folder and deletes it
 * with all its contents when destroyed. ReadFile and WriteFile move whole files as raw bytes, and
 * RandomBytes and CountingBytes build repeatable byte patterns. RunProcess ties these together: it
 * writes the input into a private TempDir, forks a child that reads and writes through files
 * there, waits for the child, and then reads its output back before that folder is removed.
 */
#include "TestFiles.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quorvex::test {

TempDir::TempDir(const std::string& inside) {
    // An empty `inside` means the system's temporary folder.
    std::string base = inside.empty() ? fs::temp_directory_path().string() : inside;
    std::string pattern = base + "/quorvex-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in the buffer itself, so after it succeeds `pattern` holds the
    // created path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + base);
    path_ = pattern;
}

TempDir::~TempDir() {
    // Removal errors are swallowed so that the destructor never throws, even while a failing test
    // is unwinding.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // The names are sorted so that tests can compare them without depending on the order the
    // folder is read in.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check after the write covers both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string RandomBytes(std::size_t count, std::uint32_t seed) {
    // mt19937 is fully specified by the standard, so the same count and seed give the same bytes
    // on every platform. Each byte is the low eight bits of one 32-bit draw.
    std::mt19937 rng(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

std::string CountingBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // Byte i is i mod 256: for example, byte 257 is 0x01.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i & 0xFF);
    return bytes;
}

ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& workDir,
                         const std::string* input) {
    TempDir io;
    const std::string outPath = io / "out", errPath = io / "err", inPath = io / "in";
    if (input) WriteFile(inPath, *input);
    // The parent's id is taken before the fork so that the child can tell whether it has already
    // been orphaned.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Ends with the test if the test is killed meanwhile (this thread waits for it).
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        int in = ::open(input ? inPath.c_str() : "/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Exit code 126 marks a working folder that could not be entered, and 127 a failed exec.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // waitpid is retried until it reports the child.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    ProcessResult result;
    // A child killed by a signal is reported as 128 plus the signal number, as shells do: SIGKILL
    // (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace quorvex::test

/*
 * Temporary folders and whole-file contents for tests. TempDir makes a folder with a unique name
 * through mkdtemp and removes it, with everything in it, when destroyed. ReadFile and WriteFile
 * move raw bytes and throw std::runtime_error on failure. RandomBytes and CountingBytes make
 * contents that come out the same on every run.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace quorvex::test {

TempDir::TempDir(const std::string& inside) {
    std::string base = inside.empty() ? fs::temp_directory_path().string() : inside;
    std::string pattern = base + "/quorvex-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so the buffer then holds the new path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + base);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Removal errors are ignored so that the destructor never throws.
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting makes the result comparable.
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
    // One check after writing also catches a failed open, since writing to a failed stream leaves
    // it failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string bytes(count, '\0');
    // The same seed gives the same bytes; each byte is the low 8 bits of one 32-bit draw.
    for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

std::string CountingBytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i & 0xFF);
    return bytes;
}

}  // namespace quorvex::test

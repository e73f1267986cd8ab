// Small helpers for tests that work on real files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& inside = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string RandomBytes(std::size_t count, std::uint32_t seed);
// Bytes 0, 1, 2, ... wrapping at 256.
std::string CountingBytes(std::size_t count);

}  // namespace quorvex::test

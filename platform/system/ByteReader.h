// A bounds-checked little-endian view of untrusted bytes, shared by the
// readers of the RIFF files the executable carries (animated cursors, sounds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace quorvex {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t size() const { return data_.size(); }
    // Every read below assumes has() said yes for its range.
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= data_.size() && count <= data_.size() - offset;
    }
    std::uint8_t u8(std::size_t at) const { return data_[at]; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(data_[at] | data_[at + 1] << 8); }
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(data_[at]) | static_cast<std::uint32_t>(data_[at + 1]) << 8 |
               static_cast<std::uint32_t>(data_[at + 2]) << 16 | static_cast<std::uint32_t>(data_[at + 3]) << 24;
    }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    bool tag(std::size_t at, const char* fourcc) const { return has(at, 4) && std::memcmp(&data_[at], fourcc, 4) == 0; }
    std::span<const std::uint8_t> sub(std::size_t offset, std::size_t count) const {
        return data_.subspan(offset, count);
    }

private:
    std::span<const std::uint8_t> data_;
};

// Sets *error (when given) to the reason a reader rejects its input.
template <class T>
std::optional<T> Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace quorvex

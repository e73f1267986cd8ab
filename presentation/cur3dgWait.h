// The 3-D wait cursor: a complete animated-cursor file as constant bytes.
#pragma once

#include <cstdint>
#include <span>

namespace quorvex {
std::span<const std::uint8_t> cur3dgWait();
}

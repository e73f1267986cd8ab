// Puts a file's bytes into the program as a constant array, straight from
// the file at build time, and gives them as a span.
#pragma once

#include <cstdint>
#include <span>

#define QUORVEX_STRINGIFY2(x) #x
#define QUORVEX_STRINGIFY(x) QUORVEX_STRINGIFY2(x)

// Defines `std::span<const std::uint8_t> NAME()` holding the file FILE of the
// folder given to the compiler as QUORVEX_CURSOR_DIR.
#define QUORVEX_EMBED_CURSOR_FILE(NAME, FILE)                                                                 \
    __asm__(                                                                                                  \
        ".section .rodata\n"                                                                                  \
        ".balign 16\n"                                                                                        \
        "quorvex_embedded_" #NAME                                                                             \
        ":\n"                                                                                                 \
        ".incbin \"" QUORVEX_CURSOR_DIR "/" FILE                                                              \
        "\"\n"                                                                                                \
        "quorvex_embedded_" #NAME                                                                             \
        "_end:\n"                                                                                             \
        ".previous\n");                                                                                       \
    extern "C" const std::uint8_t quorvex_embedded_##NAME[];                                                  \
    extern "C" const std::uint8_t quorvex_embedded_##NAME##_end[];                                            \
    namespace quorvex {                                                                                       \
    std::span<const std::uint8_t> NAME() { return {quorvex_embedded_##NAME, quorvex_embedded_##NAME##_end}; } \
    }

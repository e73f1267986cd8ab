# Debian packages the project needs, by purpose. Sourced by the other scripts.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config)
TEST_PACKAGES=(libgtest-dev libgmock-dev fp-compiler fp-utils)
BENCH_PACKAGES=(xxd fp-utils time)

# Debian packages the project needs, by purpose. Sourced by the other scripts.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libpulse-dev libgl-dev libssl-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev fp-compiler fp-utils pulseaudio pulseaudio-utils)
SCREEN_PACKAGES=(xvfb xauth)
BENCH_PACKAGES=(xxd fp-utils time)
TEST_PACKAGES+=(desktop-file-utils)
# scripts/package.sh: the .deb's dependencies are found by dpkg-shlibdeps.
PACKAGE_PACKAGES=(dpkg-dev)
BENCH_PACKAGES+=(openssl)
# The directory dialog's file-type icons when the desktop names no icon theme
# (its icons are PNG files, so Qt needs no SVG plugin for them).
BUILD_PACKAGES+=(adwaita-icon-theme)

# Debian packages the project needs, by purpose. Sourced by the other scripts.

# Building, and what the programs need at run time: zlib (a bundle's files
# deflated), Qt, the sound server's
# client library, the X client library (the window program asks whether a display
# can be reached before Qt does) and fontconfig (it reads the font configuration
# while Qt starts), and an icon theme for the directory dialog's file-type icons
# when the desktop names none (its icons are PNG files, so Qt needs no SVG plugin
# for them).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libpulse-dev libxcb1-dev libfontconfig-dev libgl-dev zlib1g-dev adwaita-icon-theme)
# The tests: GoogleTest, Free Pascal as the judge of the units (fpmake's unit
# and make for the README's build recipes), a private sound server for the sound
# tests, a private X server with the tools that read what the window program
# shows there and where the keyboard is, and the judges of the package: the
# desktop's and the software centres' validators, man, dpkg-dev (which CPack
# needs for the dependencies) and lintian.
TEST_PACKAGES=(libgtest-dev libgmock-dev fp-compiler fp-utils fp-units-base make pulseaudio pulseaudio-utils
               xvfb x11-utils xdotool desktop-file-utils appstream man-db dpkg-dev lintian)
# scripts/windows.sh: quorvex-cli cross-built for 64-bit Windows with mingw-w64
# (the POSIX-threads compiler, for std::thread) and its zlib, and wine, which
# runs the .exe and the Windows tests here (the suite runs them).
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine)
SCREEN_PACKAGES=(xvfb xauth)
BENCH_PACKAGES=(xxd fp-utils fp-compiler binutils time openssl)
# scripts/package.sh: the .deb's dependencies are found by dpkg-shlibdeps; the
# package is checked by the validators and lintian.
PACKAGE_PACKAGES=(dpkg-dev desktop-file-utils appstream lintian)

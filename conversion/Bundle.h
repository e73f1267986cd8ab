// The files of a bundle: one unit holding many files, each found by its name.
// They are gathered from the sources a command line gives: every file given,
// every regular file below each folder given, and every path a list file
// ("@LIST", one path a line) names.
#pragma once

#include "conversion/FileSystem.h"

#include <string>
#include <vector>

namespace quorvex {

struct BundleOptions {
    bool hidden = false;       // hidden files and folders (names beginning with ".") too
    bool followLinks = false;  // links below a folder are followed; otherwise they are left out
};

// One file of a bundle.
struct BundleFile {
    std::string name;   // in the unit: a file's own name, or its path below the folder given, "/" between parts
    std::string path;   // as messages name it
    int folder = -1;    // the folder given it was found below (an index into Bundle::folders); -1: given itself
    std::string below;  // its path below that folder
    files::FileIdentity identity;  // the file listed or looked at
    std::int64_t size = 0;         // its size then
};

struct Bundle {
    bool followLinks = false;            // links below the folders were followed, and are when the files are read
    std::vector<files::Folder> folders;  // the folders given, held open
    std::vector<BundleFile> files;       // sorted by the bytes of their names
    // Every file and folder looked at to gather them, as a build system
    // names them: what a dependency file lists, so that a file added to a
    // folder or changed is noticed.
    std::vector<std::string> read;
};

// Gathers the files of `sources` into `bundle`. Fails, naming the source, on a
// path that is neither a regular file nor a folder, a folder or list that
// cannot be read, a link that leads back into a folder above it, two files of
// one name (naming both), and a bundle of no file at all.
Outcome GatherBundle(const std::vector<std::string>& sources, const BundleOptions& options, Bundle& bundle);

}  // namespace quorvex

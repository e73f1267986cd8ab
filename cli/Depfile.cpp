#include "cli/Depfile.h"

#include "cli/Console.h"
#include "conversion/FileSystem.h"

namespace quorvex::cli {
namespace {

std::string Escaped(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ' ' || c == '\t' || c == '#') {
            // Backslashes just before a blank are doubled, so that the blank stays escaped.
            for (std::size_t j = i; j > 0 && name[j - 1] == '\\'; --j) out += '\\';
            out += '\\';
        }
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

// A path as build files name it: no "./" before it and no "/" after a folder,
// so that make and Ninja take it for the name their rules use.
std::string AsBuildsName(std::string path) {
    while (path.size() > 2 && path[0] == '.' && IsSeparator(path[1])) path.erase(0, 2);
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    return path;
}

}  // namespace

std::string DepfileRule(const std::string& target, const std::vector<std::string>& prerequisites) {
    std::string rule = Escaped(AsBuildsName(target)) + ":";
    for (const std::string& name : prerequisites) rule += " \\\n  " + Escaped(AsBuildsName(name));
    rule += "\n";
    // A rule of its own for each, with nothing to do, as `gcc -MP` writes:
    // once a file is removed, make then rebuilds instead of stopping for want of it.
    for (const std::string& name : prerequisites) {
        rule += '\n';
        rule += Escaped(AsBuildsName(name));
        rule += ":\n";
    }
    return rule;
}

Outcome WriteDepfile(const std::string& path, const std::string& text) {
    std::string::size_type slash = std::string::npos;
    for (std::string::size_type at = path.size(); at > 0 && slash == std::string::npos; --at)
        if (IsSeparator(path[at - 1])) slash = at - 1;
    const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const files::Folder folder = files::Folder::Open(folderPath);
    files::Destination destination;
    if (!folder.valid()) return SystemFailure(folder.openError, path);
    if (Outcome refused = files::FindDestination(folder, name, destination)) return Concerning(*refused, path);
    files::TemporaryFile file;
    if (Outcome failed = file.Create(destination.folder, destination.name)) return Concerning(*failed, path);
    if (Outcome failed = file.Write(text.data(), text.size())) return Concerning(*failed, path);
    files::Placement placement{&file, &destination, destination.exists};
    std::size_t failedAt = 0;
    if (Outcome failed = files::PlaceAll(&placement, 1, failedAt)) return Concerning(*failed, path);
    return {};
}

}  // namespace quorvex::cli

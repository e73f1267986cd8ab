/*
 * Gathers the files a bundle will hold from command-line sources: a file, a folder walked to any
 * depth, or an "@" list whose lines are sources in turn. Gathering::Source sorts each source into
 * one of these, List feeds each line back into Source, and Folder keeps the opened folder in
 * bundle.folders and passes its index to Walk, which opens each subfolder through its parent's
 * handle. Every file, folder and list looked at is added to bundle.read. GatherBundle then sorts
 * and deduplicates read, sorts files by name and refuses two of one name.
 */
#include "conversion/Bundle.h"

#include <algorithm>
#include <cerrno>

namespace quorvex {
namespace {

bool Hidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// Trailing separators are dropped first, keeping at least one character, so "a/b/" gives "b"; a
// path that is only a separator gives "".
std::string BaseName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && files::IsSeparator(trimmed.back())) trimmed.pop_back();
    std::string::size_type cut = trimmed.size();
    while (cut > 0 && !files::IsSeparator(trimmed[cut - 1])) --cut;
    return trimmed.substr(cut);
}

// The folder part of a path with its separator ("" when there is none).
std::string FolderPart(const std::string& path) {
    // Example: "lists/app.lst" gives "lists/", so a relative line "x.txt" in that list becomes
    // "lists/x.txt".
    std::string::size_type cut = path.size();
    while (cut > 0 && !files::IsSeparator(path[cut - 1])) --cut;
    return path.substr(0, cut);
}

std::string Joined(const std::string& folder, const std::string& name) {
    // A "/" is added only where the folder is non-empty and does not already end in a separator:
    // "src" and "a" give "src/a", "src/" and "a" give "src/a" too.
    return folder.empty() || files::EndsFolder(folder) ? folder + name : folder + "/" + name;
}

class Gathering {
public:
    Gathering(const BundleOptions& options, Bundle& bundle) : options_(options), bundle_(bundle) {}

    Outcome Source(const std::string& source) {
        // A lone "@" is taken as a path, since a list needs a name after the sign.
        if (source.size() > 1 && source.front() == '@') return List(source.substr(1));
        files::FolderEntry entry;
        if (Outcome refused = files::LookAt(source, entry)) return Concerning(*refused, source);
        if (entry.kind == files::FolderEntry::Kind::Folder) return Folder(source);
        bundle_.read.push_back(source);
        // A file given itself is named in the unit by its base name alone; folder -1 and an empty
        // `below` mark it, and the identity and size looked at here are what a later read must
        // find.
        bundle_.files.push_back({BaseName(source), source, -1, {}, entry.identity, entry.size});
        return {};
    }

private:
    // One path a line; blank lines are skipped, and a relative path is taken
    // from the list's own folder, as a build system's file lists are.
    Outcome List(const std::string& list) {
        std::string text;
        if (Outcome unreadable = files::ReadSmallFile(list, text)) return Concerning(*unreadable, list);
        bundle_.read.push_back(list);
        const std::string base = FolderPart(list);
        // Example: "a\r\n\nb" gives "a" and "b"; start may pass the text's end after a final
        // newline, which ends the loop.
        for (std::string::size_type start = 0; start < text.size();) {
            std::string::size_type end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            // The first line that fails stops the whole list; a line may itself be an "@" list.
            if (Outcome refused = Source(files::IsAbsolutePath(line) ? line : base + line)) return refused;
        }
        return {};
    }

    Outcome Folder(const std::string& path) {
        files::Folder folder = files::Folder::Open(path);
        if (!folder.valid()) return Concerning(SystemFailure(folder.openError), path);
        files::FolderEntry root;
        if (Outcome refused = files::LookAt(path, root)) return Concerning(*refused, path);
        // Taken before the push, so it is the new folder's index, stored in every file below it so
        // the file can be reopened through that handle.
        const int index = static_cast<int>(bundle_.folders.size());
        bundle_.folders.push_back(std::move(folder));
        // The stack starts with the given folder's own identity, so a link back to it is caught as
        // well.
        std::vector<files::FileIdentity> above = {root.identity};
        return Walk(index, bundle_.folders.back(), path, "", above);
    }

    // The files below `folder` (`below` from the folder given), in no order yet.
    Outcome Walk(int root, const files::Folder& folder, const std::string& path, const std::string& below,
                 std::vector<files::FileIdentity>& above) {
        bundle_.read.push_back(path);
        std::vector<files::FolderEntry> entries;
        if (Outcome unreadable = files::ListFolder(folder, entries)) return Concerning(*unreadable, path);
        for (files::FolderEntry& entry : entries) {
            // A hidden folder is skipped whole, its contents with it.
            if (Hidden(entry.name) && !options_.hidden) continue;
            const std::string entryPath = Joined(path, entry.name);
            // Names below a folder always use "/" between parts, whatever separator the path uses.
            const std::string entryBelow = below.empty() ? entry.name : below + "/" + entry.name;
            if (entry.kind == files::FolderEntry::Kind::Link) {
                if (!options_.followLinks) continue;
                // LookAt on the link's path replaces the entry with what it leads to, so its kind,
                // identity and size are the target's; a link leading nowhere fails the gathering.
                if (Outcome broken = files::LookAt(entryPath, entry)) return Concerning(*broken, entryPath);
            }
            if (entry.kind == files::FolderEntry::Kind::File) {
                bundle_.read.push_back(entryPath);
                bundle_.files.push_back({entryBelow, entryPath, root, entryBelow, entry.identity, entry.size});
            } else if (entry.kind == files::FolderEntry::Kind::Folder) {
                files::Folder inner = files::OpenFolderIn(folder, entry.name, options_.followLinks);
                if (!inner.valid()) return Concerning(SystemFailure(inner.openError), entryPath);
                // A folder already on the stack of folders above would make the walk endless.
                if (std::find(above.begin(), above.end(), entry.identity) != above.end())
                    return OwnFailure("Is a link that leads back into a folder above it", entryPath);
                above.push_back(entry.identity);
                if (Outcome failed = Walk(root, inner, entryPath, entryBelow, above)) return failed;
                // Popped only on success, so `above` is exactly the chain from the given folder to
                // the current one.
                above.pop_back();
            }
            // Pipes, sockets and devices below a folder are no files of a bundle.
        }
        return {};
    }

    const BundleOptions& options_;
    Bundle& bundle_;
};

}  // namespace

Outcome GatherBundle(const std::vector<std::string>& sources, const BundleOptions& options, Bundle& bundle) {
    // Kept so that files below the folders are later reopened following links just as they were
    // found.
    bundle.followLinks = options.followLinks;
    Gathering gathering(options, bundle);
    for (const std::string& source : sources)
        if (Outcome refused = gathering.Source(source)) return refused;
    if (bundle.files.empty()) return OwnFailure("The bundle holds no file", "Sources");
    // In an order of their own, whatever order the folders were listed in.
    std::sort(bundle.read.begin(), bundle.read.end());
    bundle.read.erase(std::unique(bundle.read.begin(), bundle.read.end()), bundle.read.end());
    // By the bytes of their names, as the unit's lookup searches them.
    std::stable_sort(bundle.files.begin(), bundle.files.end(),
                     [](const BundleFile& a, const BundleFile& b) { return a.name < b.name; });
    // After sorting, equal names are neighbours: a file "a.txt" given itself and a file "a.txt" at
    // the top of a folder given both take the name "a.txt" and fail here.
    for (std::size_t i = 1; i < bundle.files.size(); ++i)
        if (bundle.files[i].name == bundle.files[i - 1].name)
            return OwnFailure("Has the name \"" + bundle.files[i].name + "\" of " + bundle.files[i - 1].path +
                                  " in the bundle; two files of one name cannot both be found",
                              bundle.files[i].path);
    return {};
}

}  // namespace quorvex

// A Windows program that drives the file layer for Win32FileLayerTest, which
// runs it under wine and looks at the files from the Linux side. Each
// command prints what it saw, one fact a line; paths are UTF-8 (the command
// line is read as UTF-16).
//
//   identity A B            "same" or "different": A and B, each in its folder
//   place FOLDER NAME TEXT  writes TEXT as the unit's file NAME, replacing one
//                           that is there: "placed" or "failed: REASON"
//   place-held ...          the same while this program holds NAME open, as
//                           an editor does (shares reading only)
//   pair FOLDER A B TEXT HOW
//                           writes A and B as one run; B is held open (HOW:
//                           "held") or, when B is new, made by another
//                           program (HOW: "appears") before they are placed;
//                           neither with another HOW
//   killed FOLDER NAME TEXT starts `write-forever` and ends it with
//                           TerminateProcess once it has written
//   write-forever FOLDER NAME TEXT [EVENT]
//                           writes the file, says "written" (or sets the
//                           named event), then waits before placing it
//   sweep FOLDER            removes strays while a temporary file of its own
//                           lives: "removed N", then "own file kept" or "own file gone"
//   list FOLDER             the folder's entries, "NAME KIND SIZE" each
//   owner FOLDER NAME       whether a reparse point there, owned as NAME is,
//                           would be followed: "follow" or "refuse"
//   size PATH               FileSizeAt, then the size of the source opened there
//   lock-forever FOLDER     takes the folder's lock, says "locked" and waits
//   hold FOLDER NAME MS     holds NAME open as an editor does, says "held",
//                           and lets it go after MS milliseconds
#include "conversion/FileSystem.h"
#include "conversion/FileSystem_Win32.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace quorvex;
using namespace quorvex::files;

namespace {

std::string Narrow(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

std::wstring Wide(const std::string& text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

// Output as UTF-8 bytes, whatever the console's code page.
void Say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Folded(const std::string& path, std::string& name) {
    const std::string::size_type slash = path.find_last_of("/\\");
    name = path.substr(slash + 1);
    return path.substr(0, slash);
}

// An editor's hold on a file: reading shared, writing and deleting not.
HANDLE Hold(const std::string& folder, const std::string& name) {
    const std::wstring path = Wide(folder + "\\" + name);
    return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

struct Unit {
    Destination destination;
    TemporaryFile file;
};

// The run's steps for `names` in `folder`: find, write, flush, lock, place.
// `beforePlacing` runs once every file is written.
std::string PlaceUnits(const std::string& path, const std::vector<std::string>& names, const std::string& text,
                       void (*beforePlacing)() = nullptr) {
    const Folder folder = Folder::Open(path);
    if (!folder.valid()) return "failed: cannot open the folder (errno " + std::to_string(folder.openError) + ")";
    std::vector<Unit> units(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Unit& u = units[i];
        if (Outcome failed = FindDestination(folder, names[i], u.destination)) return "failed: " + failed->Reason;
        if (u.destination.exists)
            if (Outcome failed = MayWrite(u.destination)) return "failed: " + failed->Reason;
        if (Outcome failed = u.file.Create(u.destination.folder, u.destination.name))
            return "failed: " + failed->Reason;
        if (Outcome failed = u.file.Write(text.data(), text.size())) return "failed: " + failed->Reason;
        if (Outcome failed = u.file.Flush()) return "failed: " + failed->Reason;
    }
    if (beforePlacing) beforePlacing();
    FolderLock lock;
    if (Outcome failed = lock.Take(
            folder, [] {}, 5000))
        return "failed: " + failed->Reason;
    std::vector<Placement> placements;
    for (Unit& u : units) placements.push_back({&u.file, &u.destination, u.destination.exists});
    std::size_t failedAt = 0;
    if (Outcome failed = PlaceAll(placements.data(), placements.size(), failedAt))
        return "failed at " + names[failedAt] + ": " + failed->Reason;
    return "placed";
}

// By the listing alone: a file on its way out may not open.
bool TemporaryFileIn(const std::string& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool seen = false;
    do seen = seen || IsTemporaryFileName(Narrow(found.cFileName));
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return seen;
}

int Identity(const std::string& a, const std::string& b) {
    std::string nameA, nameB;
    const Folder folderA = Folder::Open(Folded(a, nameA)), folderB = Folder::Open(Folded(b, nameB));
    Destination da, db;
    if (Outcome failed = FindDestination(folderA, nameA, da)) return Say("failed: " + failed->Reason), 1;
    if (Outcome failed = FindDestination(folderB, nameB, db)) return Say("failed: " + failed->Reason), 1;
    Say(SameFile(da, db) ? "same" : "different");
    FolderEntry ea, eb;
    LookAt(a, ea);
    LookAt(b, eb);
    Say(std::string("looked at: ") + (ea.identity == eb.identity ? "same" : "different"));
    Say(std::string("leads to: ") + (LeadsToFile(folderA, nameA, b) ? "same" : "different"));
    return 0;
}

int Killed(const std::string& folder, const std::string& name, const std::string& text) {
    wchar_t self[32768];
    ::GetModuleFileNameW(nullptr, self, 32768);
    const std::wstring event = L"Local\\quorvex-probe-written-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE written = ::CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    std::wstring line = L"\"" + std::wstring(self) + L"\" write-forever \"" + Wide(folder) + L"\" \"" + Wide(name) +
                        L"\" \"" + Wide(text) + L"\" \"" + event + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        return Say("failed: cannot start the writer"), 1;
    // Killed once the file is written and marked, not between its creation
    // and the mark (a window that the stray sweep covers).
    HANDLE waits[] = {written, child.hProcess};
    const bool seen = ::WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0 && TemporaryFileIn(folder);
    ::CloseHandle(written);
    Say(seen ? "temporary file seen" : "no temporary file seen");
    ::TerminateProcess(child.hProcess, 9);
    ::WaitForSingleObject(child.hProcess, 30000);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    Say(TemporaryFileIn(folder) ? "temporary file left" : "no temporary file left");
    return 0;
}

int Sweep(const std::string& path) {
    const Folder folder = Folder::Open(path);
    TemporaryFile own;
    if (Outcome failed = own.Create(folder, "own")) return Say("failed: " + failed->Reason), 1;
    Say("removed " + std::to_string(RemoveStrayFiles(folder)));
    Say(folder.HasEntry(own.name()) ? "own file kept" : "own file gone");
    return 0;
}

int List(const std::string& path) {
    std::vector<FolderEntry> entries;
    if (Outcome failed = ListFolder(Folder::Open(path), entries)) return Say("failed: " + failed->Reason), 1;
    for (const FolderEntry& e : entries) {
        const char* kind = e.kind == FolderEntry::Kind::File     ? "file"
                           : e.kind == FolderEntry::Kind::Folder ? "folder"
                           : e.kind == FolderEntry::Kind::Link   ? "link"
                                                                 : "other";
        Say(e.name + " " + kind + " " + std::to_string(e.size));
    }
    return 0;
}

HANDLE gHeld = nullptr;
std::string gWrittenEvent;
std::string gHeldFolder, gHeldName;
void HoldNow() { gHeld = Hold(gHeldFolder, gHeldName); }
void MakeAppear() {
    HANDLE made =
        ::CreateFileW(Wide(gHeldFolder + "\\" + gHeldName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(made, "another run's", 13, &written, nullptr);
    ::CloseHandle(made);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
    const auto need = [&](std::size_t n) { return args.size() == n + 1; };
    if (args.empty()) return Say("usage: see the source"), 2;
    const std::string& command = args[0];
    if (command == "identity" && need(2)) return Identity(args[1], args[2]);
    if (command == "place" && need(3)) return Say(PlaceUnits(args[1], {args[2]}, args[3])), 0;
    if (command == "place-held" && need(3)) {
        gHeldFolder = args[1];
        gHeldName = args[2];
        Say(PlaceUnits(args[1], {args[2]}, args[3], HoldNow));
        Say(gHeld && gHeld != INVALID_HANDLE_VALUE ? "was held" : "could not hold");
        return 0;
    }
    if (command == "pair" && need(5)) {
        gHeldFolder = args[1];
        gHeldName = args[3];
        const bool held = args[5] == "held";
        void (*hook)() = held ? HoldNow : args[5] == "appears" ? MakeAppear : nullptr;
        Say(PlaceUnits(args[1], {args[2], args[3]}, args[4], hook));
        if (held) Say(gHeld && gHeld != INVALID_HANDLE_VALUE ? "was held" : "could not hold");
        return 0;
    }
    if (command == "killed" && need(3)) return Killed(args[1], args[2], args[3]);
    if ((command == "write-forever" && need(3)) || (command == "write-forever" && need(4))) {
        if (args.size() == 5) gWrittenEvent = args[4];
        PlaceUnits(args[1], {args[2]}, args[3], [] {
            if (gWrittenEvent.empty()) {
                Say("written");
            } else {
                HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, Wide(gWrittenEvent).c_str());
                ::SetEvent(event);
            }
            ::Sleep(INFINITE);
        });
        return 0;
    }
    if (command == "sweep" && need(1)) return Sweep(args[1]);
    if (command == "list" && need(1)) return List(args[1]);
    if (command == "owner" && need(2)) {
        // Wine 8 makes no reparse points (FSCTL_SET_REPARSE_POINT is not
        // supported), so the rule is tried on the owners of plain entries.
        const Folder folder = Folder::Open(args[1]);
        HANDLE entry = ::CreateFileW(Wide(args[1] + "\\" + args[2]).c_str(), READ_CONTROL, 7, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (entry == INVALID_HANDLE_VALUE || !folder.valid()) return Say("failed: cannot open"), 1;
        Say(win32::OwnedByRunnerOrFolderOwner(entry, folder.handle.get()) ? "follow" : "refuse");
        ::CloseHandle(entry);
        return 0;
    }
    if (command == "size" && need(1)) {
        Say(std::to_string(FileSizeAt(args[1])));
        Source source;
        Outcome failed = source.Look(args[1]);
        if (!failed) failed = source.Open(args[1]);
        Say(failed ? "failed: " + failed->Reason : "source " + std::to_string(source.size()));
        return 0;
    }
    if (command == "lock-forever" && need(1)) {
        const Folder folder = Folder::Open(args[1]);
        FolderLock lock;
        if (Outcome failed = lock.Take(
                folder, [] {}, 5000))
            return Say("failed: " + failed->Reason), 1;
        Say("locked");
        ::Sleep(INFINITE);
    }
    if (command == "hold" && need(3)) {
        HANDLE held = Hold(args[1], args[2]);
        if (held == INVALID_HANDLE_VALUE) return Say("could not hold"), 1;
        Say("held");
        ::Sleep(static_cast<DWORD>(std::stoul(args[3])));
        ::CloseHandle(held);
        return 0;
    }
    return Say("unknown command or wrong arguments: " + command), 2;
}

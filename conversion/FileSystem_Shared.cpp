// The parts of the file layer that do not depend on the system: the hidden
// names of temporary files, comparing with what is on disk, and telling
// whether two destinations are one file.
#include "conversion/FileSystem_Shared.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quorvex::files {
namespace {

constexpr char kMarker[] = ".quorvex-";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr std::size_t kRandomLength = 8;

bool IsNameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

Outcome Source::TakeIfSame(Handle handle, FileIdentity expected, const char* replaced) {
    if (Outcome failed = Take(std::move(handle))) return failed;
    if (identity_ != expected) {
        handle_.Close();
        return OwnFailure(replaced);
    }
    return {};
}

std::string HiddenName(const std::string& base, std::mt19937& rng, std::size_t limit) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::size_t keep = std::min(base.size(), limit - 1 - kMarkerLength - kRandomLength);
    // Not inside a UTF-8 sequence: a name must stay valid text on Windows.
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    std::string name(1, '.');
    name.append(base, 0, keep);
    name += kMarker;
    for (std::size_t i = 0; i < kRandomLength; ++i) name += kChars[pick(rng)];
    return name;
}

std::mt19937 SeededGenerator() {
    std::random_device seed;
    const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto thread = static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id()));
    return std::mt19937(seed() ^ now ^ thread);
}

bool IsTemporaryFileName(const std::string& name) {
    const std::size_t tail = kMarkerLength + kRandomLength;
    if (name.size() < 2 + tail || name[0] != '.') return false;
    if (name.compare(name.size() - tail, kMarkerLength, kMarker) != 0) return false;
    for (std::size_t i = name.size() - kRandomLength; i < name.size(); ++i)
        if (!IsNameCharacter(name[i])) return false;
    return true;
}

bool SameFile(const Destination& a, const Destination& b) {
    return a.exists && b.exists && a.regularFile && b.regularFile && a.identity == b.identity;
}

bool LeadToOneFile(const Folder& folder, const std::string& first, const std::string& second) {
    Destination a, b;
    if (FindDestination(folder, first, a) || FindDestination(folder, second, b)) return false;
    return SameFile(a, b);
}

void Comparison::LineEndFolding::Fold(const char* data, std::size_t size, std::string& out) {
    for (std::size_t i = 0; i < size; ++i) {
        if (heldReturn && data[i] != '\n') out += '\r';
        heldReturn = data[i] == '\r';
        if (!heldReturn) out += data[i];
    }
}

void Comparison::LineEndFolding::End(std::string& out) {
    if (heldReturn) out += '\r';
    heldReturn = false;
}

void Comparison::Reset(bool lineEndsAlike) {
    same_ = true;
    lineEndsAlike_ = lineEndsAlike;
    ours_ = theirs_ = {};
    pending_.clear();
    pendingAt_ = 0;
    file_.Close();
}

// Reads the file until `pending_` holds as much as `expected`, or it ends,
// and compares; at the end nothing may be left over. What was compared is
// dropped from the front only once it is half of what is kept, so that many
// small pieces do not move the bytes read ahead again and again.
Outcome Comparison::Compare(std::string_view expected, bool atEnd) {
    char chunk[65536];
    bool ended = false;
    while (!ended && (pending_.size() - pendingAt_ < expected.size() || atEnd)) {
        if (pendingAt_ > pending_.size() / 2) {
            pending_.erase(0, pendingAt_);
            pendingAt_ = 0;
        }
        int error = 0;
        const long long n = ReadSome(file_, chunk, sizeof chunk, error);
        if (n < 0) return SystemFailure(error);
        ended = n == 0;
        if (lineEndsAlike_) {
            theirs_.Fold(chunk, static_cast<std::size_t>(n), pending_);
            if (ended) theirs_.End(pending_);
        } else {
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        // Whatever follows the end of the expected bytes differs already.
        if (atEnd && pending_.size() - pendingAt_ > expected.size()) break;
    }
    const std::string_view ahead = std::string_view(pending_).substr(pendingAt_);
    same_ = ahead.substr(0, expected.size()) == expected && (!atEnd || ahead.size() == expected.size());
    pendingAt_ += std::min(expected.size(), ahead.size());
    return {};
}

Outcome Comparison::Feed(const char* data, std::size_t size) {
    if (!file_.valid() || !same_) return {};
    if (!lineEndsAlike_) return Compare(std::string_view(data, size), false);
    buffer_.clear();
    ours_.Fold(data, size, buffer_);
    return Compare(buffer_, false);
}

Outcome Comparison::Finish() {
    if (!file_.valid() || !same_) return {};
    buffer_.clear();
    ours_.End(buffer_);
    return Compare(buffer_, true);
}

}  // namespace quorvex::files

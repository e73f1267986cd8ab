/*
 * Checks that a file's trailer (IntegrityMark followed by the raw SHA-256 of every byte before it)
 * is written by SealFile and judged by CheckFileIntegrity. A sealed probe program, built with its
 * trailer, serves as the real case; copies of it with bytes flipped or the trailer cut off show
 * each failing status. Sealing is checked against the published digests, on repeated calls, and on
 * files that are missing, empty, too short, folders or FIFOs.
 */
#include "platform/system/SelfIntegrity.h"

#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <filesystem>

#include <sys/stat.h>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFile;
using test::RunToEnd;
using test::TempDir;
using test::WriteFile;

// Built by the build with its trailer appended, like the program.
const std::string kProbe = QUORVEX_INTEGRITY_PROBE;

// Keeps only the status and drops the reason text.
IntegrityStatus StatusOf(const std::string& path) { return CheckFileIntegrity(QString::fromStdString(path)).status; }

// Owner read, write and execute are set so the copy can be started as a program.
std::string Executable(const TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir / name;
    WriteFile(path, bytes);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// The probe checks itself when run, so exit code 0 means Ok; a failing probe exits with the
// status's numeric value and prints the reason on stderr.
TEST(SelfIntegrityTest, TheSealedProbePassesItsOwnCheckAndAnUnsealedCopyDoesNot) {
    const ProcessResult sealed = RunToEnd({.args = {kProbe}});
    EXPECT_EQ(sealed.exitCode, 0) << sealed.err;
    EXPECT_EQ(StatusOf(kProbe), IntegrityStatus::Ok);

    // The same program without its trailer starts and finds it missing.
    TempDir dir;
    const std::string bytes = ReadFile(kProbe);
    // Cutting IntegrityTrailerSize bytes off the end leaves the program exactly as it was before
    // sealing.
    const std::string unsealed = Executable(dir, "unsealed", bytes.substr(0, bytes.size() - IntegrityTrailerSize));
    const ProcessResult run = RunToEnd({.args = {unsealed}});
    EXPECT_EQ(run.exitCode, static_cast<int>(IntegrityStatus::MissingTrailer)) << run.err;
    EXPECT_EQ(run.err, "it carries no checksum\n");
}

TEST(SelfIntegrityTest, OneChangedByteAnywhereFailsTheCheck) {
    const std::string original = ReadFile(kProbe);
    const std::size_t size = original.size();
    // Offset of the first trailer byte; the mark starts here and the digest follows at trailer +
    // IntegrityMarkSize.
    const std::size_t trailer = size - IntegrityTrailerSize;
    struct Case {
        const char* where;
        std::size_t offset;
        IntegrityStatus expected;
    };
    // A flipped byte in the mark makes the trailer unrecognisable, so the file reads as unsealed;
    // a flipped byte anywhere else makes the stored and computed digests differ.
    const Case cases[] = {
        {"file header", 0, IntegrityStatus::Mismatch},
        {"middle of the code", size / 2, IntegrityStatus::Mismatch},
        {"last byte before the trailer", trailer - 1, IntegrityStatus::Mismatch},
        {"the trailer's mark", trailer + 3, IntegrityStatus::MissingTrailer},
        {"first checksum byte", trailer + IntegrityMarkSize, IntegrityStatus::Mismatch},
        {"last checksum byte", size - 1, IntegrityStatus::Mismatch},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string changed = original;
        // XOR with 0x01 flips the lowest bit, so the byte always differs from the original
        // whatever its value.
        changed[c.offset] = static_cast<char>(changed[c.offset] ^ 0x01);
        // One path is reused, and each case overwrites the previous copy.
        const std::string path = dir / "copy";
        WriteFile(path, changed);
        EXPECT_EQ(StatusOf(path), c.expected) << c.where;
    }
}

// The trailer holds the standard SHA-256 of the bytes before it, whatever
// computes it: programs sealed by one build pass the check of another. The
// digests are the published test vectors; the million bytes span many of the
// blocks the file is read in, and end inside one.
TEST(SelfIntegrityTest, TheTrailerHoldsTheStandardSha256OfTheBytesBeforeIt) {
    const struct {
        std::string bytes;
        const char* sha256;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    TempDir dir;
    const std::string path = dir / "program";
    for (const auto& c : cases) {
        WriteFile(path, c.bytes);
        ASSERT_EQ(SealFile(QString::fromStdString(path)), SealOutcome::Sealed) << c.bytes.size();
        // The expected trailer is the mark followed by the 32 digest bytes decoded from hex; for
        // the empty input the sealed file is the trailer alone.
        const std::string expected =
            std::string(IntegrityMark, IntegrityMarkSize) + QByteArray::fromHex(c.sha256).toStdString();
        EXPECT_EQ(ReadFile(path), c.bytes + expected) << c.bytes.size();
        EXPECT_EQ(StatusOf(path), IntegrityStatus::Ok) << c.bytes.size();
    }
}

TEST(SelfIntegrityTest, SealingTwiceKeepsOneTrailerAndADamagedTrailerIsNotResealed) {
    const std::string sealed = ReadFile(kProbe);
    TempDir dir;
    const std::string path = dir / "program";
    WriteFile(path, sealed.substr(0, sealed.size() - IntegrityTrailerSize));
    const QString qpath = QString::fromStdString(path);

    // Sealing the unsealed copy must reproduce the build's sealed bytes exactly, so both seal the
    // same way.
    EXPECT_EQ(SealFile(qpath), SealOutcome::Sealed);
    EXPECT_EQ(ReadFile(path), sealed);
    // The second call finds a valid trailer and leaves the file as it is.
    EXPECT_EQ(SealFile(qpath), SealOutcome::AlreadySealed);
    EXPECT_EQ(ReadFile(path), sealed);

    // A patched, sealed file must not pass by getting a second trailer.
    std::string patched = sealed;
    // The mark stays intact but the digest no longer matches, so SealFile refuses instead of
    // appending a second trailer.
    patched[sealed.size() / 2] = static_cast<char>(patched[sealed.size() / 2] ^ 0x40);
    WriteFile(path, patched);
    QString reason;
    EXPECT_EQ(SealFile(qpath, &reason), SealOutcome::Failed);
    EXPECT_TRUE(reason.contains("does not match")) << reason.toStdString();
    EXPECT_EQ(ReadFile(path), patched);
    EXPECT_EQ(StatusOf(path), IntegrityStatus::Mismatch);
}

TEST(SelfIntegrityTest, OddFilesAreReportedNotTrusted) {
    TempDir dir;
    WriteFile(dir / "short", "0123456789");
    WriteFile(dir / "empty", "");
    // Sealing an empty file leaves only a trailer, whose digest is that of zero bytes.
    ASSERT_EQ(SealFile(QString::fromStdString(dir / "empty")), SealOutcome::Sealed);
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        IntegrityStatus expected;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", IntegrityStatus::Unreadable, "No such file or directory"},
        {"folder", IntegrityStatus::Unreadable, "not a regular file"},
        {"fifo", IntegrityStatus::Unreadable, "not a regular file"},  // and the open does not hang
        {"short", IntegrityStatus::MissingTrailer, "it carries no checksum"},
        {"empty", IntegrityStatus::Ok, ""},
    };
    for (const Case& c : cases) {
        const IntegrityResult result = CheckFileIntegrity(QString::fromStdString(dir / c.name));
        EXPECT_EQ(result.status, c.expected) << c.name;
        EXPECT_EQ(result.reason.toStdString(), c.reason) << c.name;
    }
    QString reason;
    // Sealing rejects a FIFO with the same reason that checking gives.
    EXPECT_EQ(SealFile(QString::fromStdString(dir / "fifo"), &reason), SealOutcome::Failed);
    EXPECT_EQ(reason, "not a regular file");
}

}  // namespace
}  // namespace quorvex

/*
 * Gathers machine facts from release files, /proc/cpuinfo and the uname, sysinfo, sysconf and
 * clock_gettime calls. ReadMachineFacts starts from ReadSystemRelease and adds the processor
 * entry, the processor count and the time since boot. Any source that fails leaves its field empty
 * or 0 instead of failing the whole read. The two parsers work on text alone.
 */
#include "platform/system/MachineFacts.h"

#include <QFile>
#include <QStringList>

#include <ctime>

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace quorvex {
namespace {

// Enough for any release file and for the first processors of /proc/cpuinfo,
// which on a large machine runs to hundreds of kilobytes we do not need.
constexpr qint64 kMaxRead = 64 * 1024;

QString ReadSmallFile(const QString& path) {
    QFile file(path);
    // Any failure to open gives empty text, which callers take as no file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    return QString::fromUtf8(file.read(kMaxRead));
}

QString Unquote(const QString& value) {
    if (value.size() < 2) return value;
    const QChar quote = value.front();
    if ((quote != QLatin1Char('"') && quote != QLatin1Char('\'')) || value.back() != quote) return value;
    QString plain;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // A backslash is dropped and the character after it kept, so "a\"b" becomes a"b; a
        // backslash that ends the value stays.
        if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size()) ++i;
        plain += inner.at(i);
    }
    return plain;
}

std::uint64_t BootTimeMilliseconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    // For 5 s and 250000000 ns this gives 5250.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

QHash<QString, QString> ParseOsRelease(const QString& text) {
    QHash<QString, QString> values;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' (-1) and lines with an empty key (0); a later duplicate key
        // replaces the earlier value.
        if (equals <= 0) continue;
        values.insert(line.left(equals).trimmed(), Unquote(line.mid(equals + 1).trimmed()));
    }
    return values;
}

QHash<QString, QString> ParseCpuInfo(const QString& text) {
    QHash<QString, QString> values;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            if (values.isEmpty()) continue;
            // Blank lines before the first entry are skipped; the first blank line after one ends
            // the first processor's block.
            break;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) continue;
        const QString key = line.left(colon).trimmed();
        if (!values.contains(key)) values.insert(key, line.mid(colon + 1).trimmed());
    }
    return values;
}

MachineFacts ReadSystemRelease() {
    MachineFacts facts;
    QString release = ReadSmallFile(QStringLiteral("/etc/os-release"));
    // An /etc/os-release that exists but is empty also falls through to the second file.
    if (release.isEmpty()) release = ReadSmallFile(QStringLiteral("/usr/lib/os-release"));
    facts.osRelease = ParseOsRelease(release);
    utsname names{};
    if (::uname(&names) == 0) {
        facts.sysName = QString::fromUtf8(names.sysname);
        facts.release = QString::fromUtf8(names.release);
        facts.version = QString::fromUtf8(names.version);
        facts.machine = QString::fromUtf8(names.machine);
    }
    return facts;
}

std::uint64_t ReadTotalMemoryBytes() {
    struct sysinfo memory {};
    if (::sysinfo(&memory) != 0) return 0;
    // A mem_unit of 0 counts as 1; 4194304 units of 4096 bytes give 17179869184, which needs the
    // 64-bit product.
    return static_cast<std::uint64_t>(memory.totalram) * std::max(1u, memory.mem_unit);
}

MachineFacts ReadMachineFacts() {
    MachineFacts facts = ReadSystemRelease();
    facts.cpuInfo = ParseCpuInfo(ReadSmallFile(QStringLiteral("/proc/cpuinfo")));
    // sysconf returns -1 on failure, which becomes 0.
    facts.onlineProcessors = std::max(0L, ::sysconf(_SC_NPROCESSORS_ONLN));
    facts.upTimeMilliseconds = BootTimeMilliseconds();
    return facts;
}

}  // namespace quorvex

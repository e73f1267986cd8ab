// Read-only facts about the running machine: the system's release file, the
// first processor's entry of /proc/cpuinfo, uname, sysinfo and sysconf. A
// fact the system does not offer stays empty (or 0).
#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

namespace quorvex {

struct MachineFacts {
    QHash<QString, QString> osRelease;     // /etc/os-release (or /usr/lib/os-release), quotes removed
    QHash<QString, QString> cpuInfo;       // the first processor's "key : value" lines
    QString sysName;                       // uname: "Linux"
    QString release;                       // uname: the kernel release, "6.1.0-18-amd64"
    QString version;                       // uname: the kernel's build line
    QString machine;                       // uname: "x86_64", "aarch64", ...
    long onlineProcessors = 0;             // processors the system can use now
    std::uint64_t upTimeMilliseconds = 0;  // since boot, suspended time included
};

// Reads the facts afresh; never fails (missing facts stay empty).
MachineFacts ReadMachineFacts();
// Only the release file and uname, all the system's version texts need: the
// program reads them at every start.
MachineFacts ReadSystemRelease();
// The physical memory in bytes, all 64 bits of it; 0 when the system does not say.
std::uint64_t ReadTotalMemoryBytes();

// "KEY=value" lines of an os-release file; values may be quoted and escaped.
QHash<QString, QString> ParseOsRelease(const QString& text);
// The "key : value" lines up to the first blank line (the first processor).
QHash<QString, QString> ParseCpuInfo(const QString& text);

}  // namespace quorvex

// System information of the utility unit: the version texts, the record of
// system facts, the processor clock and the up-time text.
#include "common/KavoUnit.h"

#include "state/KavoType.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/ProcessorClock.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace quorvex {
namespace {

// The first two numbers of a kernel release such as "6.1.0-18-amd64".
bool KernelMajorMinor(const QString& release, unsigned& major, unsigned& minor) {
    // Compiled once and anchored at the start. "6.1.0-18-amd64" gives 6 and 1, while a release
    // without two leading numbers returns false and leaves both outputs untouched.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(release);
    if (!match.hasMatch()) return false;
    major = match.captured(1).toUInt();
    minor = match.captured(2).toUInt();
    return true;
}

// The processor's own name where the system gives one; the architecture otherwise.
QString ProcessorModelName(const MachineFacts& facts) {
    // Keys are tried in this order, and the first value that is not empty once its whitespace is
    // collapsed wins.
    for (const char* key : {"model name", "cpu model", "cpu", "Processor"}) {
        const QString name = facts.cpuInfo.value(QLatin1String(key)).simplified();
        if (!name.isEmpty()) return name;
    }
    return facts.machine;
}

// x86 lists "fpu : yes"; other processors name their floating-point unit among their features.
QString CoProcessorOf(const QHash<QString, QString>& cpuInfo) {
    // The x86 answer is checked first. Otherwise any of the three feature lists naming a
    // floating-point unit as a whole word gives Present, so "vfpv3" alone does not count.
    if (cpuInfo.value(QStringLiteral("fpu")) == QLatin1String("yes")) return QStringLiteral("Present");
    for (const char* key : {"flags", "Features", "features"}) {
        const QStringList features = cpuInfo.value(QLatin1String(key)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const char* unit : {"fpu", "fp", "vfp"})
            if (features.contains(QLatin1String(unit))) return QStringLiteral("Present");
    }
    return QStringLiteral("Absent");
}

// The working record of FormatTimeSpan.
struct tMyTimeData {
    // A byte is enough for Days: the longest span FormatTimeSpan takes, 2^32 - 1 ms, is 49 days.
    std::uint8_t Days = 0;
    std::uint8_t Hours = 0;
    std::uint8_t Minutes = 0;
    std::uint8_t Seconds = 0;
    std::uint16_t MSec = 0;
    QString Text;
};

}  // namespace

QString WindowsVersionName(std::uint32_t major, std::uint32_t minor, std::uint32_t platformId) {
    struct Row {
        std::uint32_t major, minor;
        const char* text;
    };
    static const Row rows[] = {
        {3, 51, "Windows «NT 3»"}, {4, 10, "Windows «98»"},  {4, 90, "Windows «ME»"},   {5, 0, "Windows «2000»"},
        {5, 1, "Windows «XP»"},    {5, 2, "Windows «2003»"}, {6, 0, "Windows «Vista»"}, {6, 1, "Windows «7»"},
    };
    // Version 4.0 is the one pair split by platform: id 2 names NT 4, and any other id names 95.
    if (major == 4 && minor == 0)
        return platformId == 2 ? QStringLiteral("Windows «NT 4»") : QStringLiteral("Windows «95»");
    for (const Row& row : rows)
        if (row.major == major && row.minor == minor) return QString::fromUtf8(row.text);
    // A pair not in the table is shown by number, so 10 and 0 give "Windows v.m 10.0".
    return QStringLiteral("Windows v.m %1.%2").arg(major).arg(minor);
}

std::int32_t WindowsBuildNumberOf(std::uint32_t rawBuild, std::uint32_t platformId) {
    // Platform 1 keeps only the low 16 bits, so 0x04000457 gives 0x0457, that is 1111. Platform 2
    // keeps all the bits, and other ids give 0.
    if (platformId == 1) return static_cast<std::int32_t>(rawBuild & 0xFFFFu);
    if (platformId == 2) return static_cast<std::int32_t>(rawBuild);
    return 0;
}

QString ServicePackText(const QString& reported) {
    // The text is cut at the first NUL character and is never longer than 128 characters.
    const qsizetype nul = reported.indexOf(QChar(0));
    return reported.left(nul < 0 ? 128 : std::min<qsizetype>(nul, 128));
}

VersionTexts VersionTextsOf(const SystemVersionFacts& facts) {
    return {WindowsVersionName(facts.major, facts.minor, facts.platformId),
            WindowsBuildNumberOf(facts.build, facts.platformId), ServicePackText(facts.servicePack)};
}

VersionTexts VersionTextsOf(const MachineFacts& facts) {
    VersionTexts texts;
    // Falls back from PRETTY_NAME to NAME and VERSION, then to the kernel's name. simplified()
    // turns a joined pair of empty values, a lone space, into an empty string, so the last step is
    // reached.
    texts.versionText = facts.osRelease.value(QStringLiteral("PRETTY_NAME")).simplified();
    if (texts.versionText.isEmpty())
        texts.versionText = (facts.osRelease.value(QStringLiteral("NAME")) + QLatin1Char(' ') +
                             facts.osRelease.value(QStringLiteral("VERSION")))
                                .simplified();
    if (texts.versionText.isEmpty()) texts.versionText = facts.sysName;
    // Holds the kernel name and release, such as "Linux 6.1.0-18-amd64", capped like a service
    // pack. buildNumber keeps its default.
    texts.servicePack = ServicePackText((facts.sysName + QLatin1Char(' ') + facts.release).simplified());
    return texts;
}

void DetectWindowsVersion(KavoType& shared) {
    const VersionTexts texts = VersionTextsOf(ReadSystemRelease());
    shared.WindowsVersionText = texts.versionText;
    shared.WindowsBuildNumber = texts.buildNumber;
    shared.WindowsServicePack = texts.servicePack;
}

QString ProcessorNameOf(std::uint32_t typeCode) {
    switch (typeCode) {
        case 386: return QStringLiteral("Intel 386");
        case 486: return QStringLiteral("Intel 486");
        case 586: return QStringLiteral("Intel Pentium");
        case 821: return QStringLiteral("Motorola 821");
        case 4000: return QStringLiteral("Mips R4000");
        case 10003: return QStringLiteral("Hitach SH 3");
        case 10004: return QStringLiteral("Hitach SH 3E");
        case 10005: return QStringLiteral("Hitach SH 4");
        case 21064: return QStringLiteral("Alpfa 21064");
        default: return QString();
    }
}

// Family numbers outside 3 to 6 give an empty string.
QString ProcessorLevelOf(int level) {
    switch (level) {
        case 3: return QStringLiteral("80386");
        case 4: return QStringLiteral("80486");
        case 5: return QStringLiteral("Pentium");
        case 6: return QStringLiteral("Pentium Pro");
        default: return QString();
    }
}

QString VersionPairText(unsigned major, unsigned minor) {
    // The minor number is padded to two digits: 6 and 1 give "6.01", while CurrentVersion below
    // gives "6.1".
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

// Linux reports no processor type code, so the type code and the name looked
// up from it stay empty; the About window shows the model name instead.
void FillSystemInfo(tWindowsVersionEx& info, const MachineFacts& facts) {
    info.ProductName = facts.osRelease.value(QStringLiteral("PRETTY_NAME"));
    info.SystemName = facts.sysName;
    // Passed on as 32-bit milliseconds, the form FormatTimeSpan takes.
    info.UpTime = FormatTimeSpan(static_cast<std::uint32_t>(facts.upTimeMilliseconds), true);
    unsigned major = 0, minor = 0;
    // The two version fields keep their earlier values when the release does not start with two
    // numbers.
    if (KernelMajorMinor(facts.release, major, minor)) {
        info.WindowsVersion = VersionPairText(major, minor);
        info.CurrentVersion = QStringLiteral("%1.%2").arg(major).arg(minor);
    }
    info.Version = facts.osRelease.value(QStringLiteral("VERSION"));
    info.VersionNumber = facts.osRelease.value(QStringLiteral("VERSION_ID"));
    info.CurrentBuild = facts.version;
    info.CurrentBuildNumber = facts.release;
    // A count of zero or below leaves the field unchanged, and so does a cpu family that is not a
    // number below.
    if (facts.onlineProcessors > 0) info.ProcessorCount = QString::number(facts.onlineProcessors);
    info.ProcessorIdentifier = ProcessorModelName(facts);
    bool isNumber = false;
    const int family = facts.cpuInfo.value(QStringLiteral("cpu family")).toInt(&isNumber);
    if (isNumber) info.ProcessorLevel = ProcessorLevelOf(family);
    info.CoProcessor = CoProcessorOf(facts.cpuInfo);
}

void CollectSystemInfo(tWindowsVersionEx& info) { FillSystemInfo(info, ReadMachineFacts()); }

// Over the 500 ms window, MHz is cycles times 2 over a million, so 1,500,000,000 cycles give 3000.
// Only the low 32 bits of the count are used, and a zero there gives 0.
double CpuMHzFromCycles(std::uint64_t cycles) {
    const auto low = static_cast<std::uint32_t>(cycles);
    return low == 0 ? 0.0 : low / 500000.0;
}

ClockProbe MachineClockProbe() {
    // The event pump runs only when an application object exists, so a measurement works without
    // one.
    return {&ReadTimeStampCounter, &Pause, [] {
                if (QCoreApplication::instance()) QCoreApplication::processEvents();
            }};
}

// The probe's parts can be replaced, so this arithmetic can run without a real counter or real
// sleeps.
double MeasureCpuMHz(const ClockProbe& probe) {
    std::uint64_t cycles = 0;
    {
        const PriorityBoost boost;
        probe.processEvents();
        // Pending events are handled and a short sleep is taken before the first reading, so the
        // 500 ms window starts after them; the boost lasts until the closing brace.
        probe.sleep(10);
        try {
            const std::optional<std::uint64_t> start = probe.readCounter();
            probe.sleep(500);
            const std::optional<std::uint64_t> end = probe.readCounter();
            // A missing reading on either side leaves cycles at 0, as does a throw, and the result
            // is then 0.0.
            if (start && end) cycles = *end - *start;
        } catch (...) {
            cycles = 0;
        }
        probe.processEvents();
    }
    return CpuMHzFromCycles(cycles);
}

double MeasureCpuMHz() { return MeasureCpuMHz(MachineClockProbe()); }

QString FormatTimeSpan(std::uint32_t milliseconds, bool addAgo) {
    // Zero returns this fixed sentence instead of a breakdown, and no " ago." is added to it.
    if (milliseconds == 0) return QStringLiteral("Run continuously for 49.7 days ago.");
    tMyTimeData time;
    time.MSec = static_cast<std::uint16_t>(milliseconds % 1000);
    const std::uint32_t seconds = milliseconds / 1000;
    time.Seconds = static_cast<std::uint8_t>(seconds % 60);
    const std::uint32_t minutes = seconds / 60;
    time.Minutes = static_cast<std::uint8_t>(minutes % 60);
    const std::uint32_t hours = minutes / 60;
    time.Hours = static_cast<std::uint8_t>(hours % 24);
    // Each unit is the remainder left from the one above: 90061250 ms gives 1 day, 1 hour, 1 min,
    // 1 s and 250 ms.
    time.Days = static_cast<std::uint8_t>(hours / 24);

    QString separator;
    auto add = [&](const QString& piece) {
        time.Text += separator + piece;
        separator = QStringLiteral(" ");
    };
    if (time.Days > 0) add(QStringLiteral("%1 days").arg(time.Days));
    if (time.Hours > 0) add(QStringLiteral("%1 hour").arg(time.Hours));
    if (time.Minutes > 0) add(QStringLiteral("%1 min").arg(time.Minutes));
    if (time.Seconds > 0 || time.MSec > 0) add(QStringLiteral("%1.%2 sec").arg(time.Seconds).arg(time.MSec));
    // With addAgo, the example reads "1 days 1 hour 1 min 1.250 sec ago."; every piece after the
    // first gets a single space before it.
    if (addAgo) time.Text += QStringLiteral(" ago.");
    return time.Text;
}

}  // namespace quorvex

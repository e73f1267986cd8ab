/*
 * Tests the system information helpers: time spans, version names, build numbers, the Linux
 * release and processor facts, memory size, and processor clock measurement. Pure functions are
 * fed fixed MachineFacts or tables. FillSystemInfo turns those facts into tWindowsVersionEx text
 * fields, and CollectSystemInfo and DetectWindowsVersion are checked against the running machine.
 * MeasureCpuMHz runs through an injected ClockProbe, and the tests check that it raises the
 * priority while measuring and always restores it. Some of these tests depend on priority limits
 * and run in child processes.
 */
#include "common/KavoUnit.h"

#include "Process.h"
#include "state/KavoType.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/ProcessorClock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <cstring>
#include <stdexcept>

#include <grp.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace quorvex {
namespace {

TEST(FormatTimeSpanTest, PiecesOfTheSpan) {
    struct Case {
        std::uint32_t milliseconds;
        bool addAgo;
        const char* expected;
    };
    // Milliseconds print without leading zeros after the point, so 1 ms reads 0.1 and 1001 ms
    // reads 1.1. The largest count, 4294967295, is 49 days 17 h 2 min 47.295 s. A zero count gives
    // a fixed wrap message, with or without addAgo.
    const Case cases[] = {
        {1, true, "0.1 sec ago."},
        {1000, true, "1.0 sec ago."},
        {60000, true, "1 min ago."},
        {86400000, true, "1 days ago."},
        {3600000 + 2 * 60000 + 3450, true, "1 hour 2 min 3.450 sec ago."},
        {86400000 + 3600000 + 60000 + 1001, true, "1 days 1 hour 1 min 1.1 sec ago."},
        {4294967295u, true, "49 days 17 hour 2 min 47.295 sec ago."},
        {5007, false, "5.7 sec"},  // milliseconds print without leading zeros
        {0, true, "Run continuously for 49.7 days ago."},
        {0, false, "Run continuously for 49.7 days ago."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTimeSpan(c.milliseconds, c.addAgo), c.expected) << c.milliseconds << " " << c.addAgo;
}

TEST(WindowsVersionTest, VersionTable) {
    struct Case {
        std::uint32_t major, minor, platform;
        const char* expected;
    };
    // At 4.0, platform 2 names NT 4 and platforms 1 or 0 name 95. Pairs missing from the table,
    // such as 6.2 and 3.50, fall back to "Windows v.m major.minor".
    const Case cases[] = {
        {3, 51, 2, "Windows «NT 3»"},   {4, 0, 2, "Windows «NT 4»"}, {4, 0, 1, "Windows «95»"},
        {4, 0, 0, "Windows «95»"},      {4, 10, 1, "Windows «98»"},  {4, 90, 1, "Windows «ME»"},
        {5, 0, 2, "Windows «2000»"},    {5, 1, 2, "Windows «XP»"},   {5, 2, 2, "Windows «2003»"},
        {6, 0, 2, "Windows «Vista»"},   {6, 1, 2, "Windows «7»"},    {6, 2, 2, "Windows v.m 6.2"},
        {3, 50, 2, "Windows v.m 3.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsVersionName(c.major, c.minor, c.platform), QString::fromUtf8(c.expected))
            << c.major << "." << c.minor << " on " << c.platform;
}

TEST(WindowsVersionTest, BuildNumberAndServicePack) {
    const VersionTexts xp = VersionTextsOf(SystemVersionFacts{5, 1, 2600, 2, "Service Pack 3"});
    EXPECT_EQ(xp.versionText, QString::fromUtf8("Windows «XP»"));
    EXPECT_EQ(xp.buildNumber, 2600);
    EXPECT_EQ(xp.servicePack, "Service Pack 3");

    // The low word of 0x040A08AE is 0x08AE, which is 2222. Platform 2 keeps the whole value and
    // platform 0 gives 0.
    EXPECT_EQ(WindowsBuildNumberOf(0x040A08AEu, 1), 2222) << "the 95 family keeps the low word";
    EXPECT_EQ(WindowsBuildNumberOf(0x040A08AEu, 2), 0x040A08AE);
    EXPECT_EQ(WindowsBuildNumberOf(2600, 0), 0);

    // ServicePackText stops at the first NUL and keeps at most 128 characters.
    EXPECT_EQ(ServicePackText(QString("Service Pack 2") + QChar(0) + "junk"), "Service Pack 2");
    EXPECT_EQ(ServicePackText(QString(200, 'x')).size(), 128);
}

TEST(WindowsVersionTest, OnLinuxThePrettyNameAndTheKernelStandInForTheVersion) {
    MachineFacts facts;
    facts.sysName = "Linux";
    facts.release = "6.1.0-18-amd64";
    // Without PRETTY_NAME, the version text is NAME followed by VERSION. The service pack text is
    // the system name followed by the kernel release, and the build number is 0.
    facts.osRelease = ParseOsRelease("NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n");
    VersionTexts texts = VersionTextsOf(facts);
    EXPECT_EQ(texts.versionText, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(texts.buildNumber, 0);
    EXPECT_EQ(texts.servicePack, "Linux 6.1.0-18-amd64");

    // PRETTY_NAME wins over NAME and VERSION, with its trailing space trimmed. An empty os-release
    // leaves only the system name.
    facts.osRelease.insert("PRETTY_NAME", "Debian GNU/Linux 12 (bookworm) ");
    EXPECT_EQ(VersionTextsOf(facts).versionText, "Debian GNU/Linux 12 (bookworm)");
    facts.osRelease.clear();
    EXPECT_EQ(VersionTextsOf(facts).versionText, "Linux");

    // On the running machine, the service pack text must match uname's sysname and release.
    KavoType shared("/opt/quorvex/quorvex");
    DetectWindowsVersion(shared);
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_FALSE(shared.WindowsVersionText.isEmpty());
    EXPECT_EQ(shared.WindowsServicePack, QString("%1 %2").arg(names.sysname, names.release));
}

TEST(SystemInfoTest, ProcessorTables) {
    // Codes outside the table (0, 8664, 587) give an empty name, as do levels other than 3 to 6.
    const std::pair<std::uint32_t, const char*> names[] = {
        {386, "Intel 386"},
        {486, "Intel 486"},
        {586, "Intel Pentium"},
        {821, "Motorola 821"},
        {4000, "Mips R4000"},
        {10003, "Hitach SH 3"},
        {10004, "Hitach SH 3E"},
        {10005, "Hitach SH 4"},
        {21064, "Alpfa 21064"},
        {0, ""},
        {8664, ""},
        {587, ""},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(ProcessorNameOf(code), name) << code;
    const std::pair<int, const char*> levels[] = {
        {3, "80386"}, {4, "80486"}, {5, "Pentium"}, {6, "Pentium Pro"}, {2, ""}, {25, ""},
    };
    for (const auto& [level, name] : levels) EXPECT_EQ(ProcessorLevelOf(level), name) << level;
}

// Two processor blocks separated by a blank line; the model name of the second must not be used.
const char* const kX86CpuInfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
    "model name\t: Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz\nfpu\t\t: yes\nflags\t\t: fpu vme de\n\n"
    "processor\t: 1\nmodel name\t: second processor\n";
// ARM entry with no model name and no fpu line; its Features line lists fp.
const char* const kArmCpuInfo =
    "processor\t: 0\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd evtstrm\nCPU implementer\t: 0x41\n";

MachineFacts FixtureFacts(const char* cpuInfo, const char* machine) {
    MachineFacts facts;
    // Comment lines are skipped and both kinds of quotes are removed. The escaped quote in
    // 'book\'worm' becomes book'worm.
    facts.osRelease = ParseOsRelease(
        "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n"
        "VERSION='12 (book\\'worm)'\n");
    facts.cpuInfo = ParseCpuInfo(cpuInfo);
    facts.sysName = "Linux";
    facts.release = "6.1.0-18-amd64";
    facts.version = "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1";
    facts.machine = machine;
    facts.onlineProcessors = 4;
    // 4294967296 + 61001 ms must read as 61001 ms, which is "1 min 1.1 sec ago.", as the UpTime
    // row expects.
    facts.upTimeMilliseconds = 4294967296ull + 61001;  // the 32-bit counter has wrapped once
    return facts;
}

TEST(SystemInfoTest, RecordFromTheFactsOfALinuxSystem) {
    tWindowsVersionEx info;
    // The table of pointers to members lets one loop check every field and name the one that
    // differs.
    FillSystemInfo(info, FixtureFacts(kX86CpuInfo, "x86_64"));
    using Field = QString tWindowsVersionEx::*;
    struct Expected {
        const char* name;
        Field field;
        const char* text;
    };
    // Release 6.1.0-18 gives CurrentVersion 6.1 and WindowsVersion 6.01, with the minor part
    // padded to two digits. cpu family 6 goes through the level table to "Pentium Pro".
    const Expected fields[] = {
        {"ProductName", &tWindowsVersionEx::ProductName, "Debian GNU/Linux 12 (bookworm)"},
        {"Version", &tWindowsVersionEx::Version, "12 (book'worm)"},
        {"VersionNumber", &tWindowsVersionEx::VersionNumber, "12"},
        {"SystemName", &tWindowsVersionEx::SystemName, "Linux"},
        {"UpTime", &tWindowsVersionEx::UpTime, "1 min 1.1 sec ago."},
        {"WindowsVersion", &tWindowsVersionEx::WindowsVersion, "6.01"},
        {"CurrentVersion", &tWindowsVersionEx::CurrentVersion, "6.1"},
        {"CurrentBuild", &tWindowsVersionEx::CurrentBuild, "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1"},
        {"CurrentBuildNumber", &tWindowsVersionEx::CurrentBuildNumber, "6.1.0-18-amd64"},
        {"ProcessorCount", &tWindowsVersionEx::ProcessorCount, "4"},
        {"ProcessorTypeCode", &tWindowsVersionEx::ProcessorTypeCode, ""},
        {"ProcessorName", &tWindowsVersionEx::ProcessorName, ""},
        // The first processor's entry only.
        {"ProcessorIdentifier", &tWindowsVersionEx::ProcessorIdentifier, "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"},
        {"ProcessorLevel", &tWindowsVersionEx::ProcessorLevel, "Pentium Pro"},
        {"CoProcessor", &tWindowsVersionEx::CoProcessor, "Present"},
        {"RegisteredOwner", &tWindowsVersionEx::RegisteredOwner, ""},
        {"InstallType", &tWindowsVersionEx::InstallType, ""},
        {"BootMode", &tWindowsVersionEx::BootMode, ""},
        {"DOSVersion", &tWindowsVersionEx::DOSVersion, ""},
        {"Reserved", &tWindowsVersionEx::Reserved, ""},
    };
    for (const Expected& e : fields) EXPECT_EQ((info.*e.field).toStdString(), e.text) << e.name;

    tWindowsVersionEx arm;
    FillSystemInfo(arm, FixtureFacts(kArmCpuInfo, "aarch64"));
    EXPECT_EQ(arm.ProcessorIdentifier, "aarch64") << "no model name: the architecture";
    EXPECT_EQ(arm.ProcessorLevel, "");
    EXPECT_EQ(arm.CoProcessor, "Present");

    tWindowsVersionEx bare;
    // With no model name, the "cpu" line names the processor; with no fpu or Features line, the
    // coprocessor is Absent.
    FillSystemInfo(bare, FixtureFacts("processor\t: 0\ncpu\t\t: e500v2\n", "ppc"));
    EXPECT_EQ(bare.ProcessorIdentifier, "e500v2");
    EXPECT_EQ(bare.CoProcessor, "Absent");
}

TEST(SystemInfoTest, TheRunningSystemsProcessorsAndAllOfItsMemory) {
    tWindowsVersionEx info;
    CollectSystemInfo(info);
    // The processor count must match the number of processors online.
    EXPECT_EQ(info.ProcessorCount, QString::number(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_FALSE(info.ProcessorIdentifier.isEmpty());
    EXPECT_FALSE(info.UpTime.isEmpty());

    // /proc/meminfo counts the same pages in KiB; a 32-bit count would miss everything above 4 GiB.
    QFile meminfo("/proc/meminfo");
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly | QIODevice::Text));
    const QRegularExpressionMatch total =
        QRegularExpression("MemTotal:\\s+(\\d+) kB").match(QString::fromLatin1(meminfo.readAll()));
    ASSERT_TRUE(total.hasMatch());
    // MemTotal is in KiB, so multiplying by 1024 must give exactly the byte count
    // ReadTotalMemoryBytes returns.
    EXPECT_EQ(ReadTotalMemoryBytes(), total.captured(1).toULongLong() * 1024u);
}

TEST(ProcessorClockTest, MegahertzFromTheLow32BitsOfTheCycleCount) {
    // Only the low 32 bits of the count are used, over half a second. 1.5e9 cycles give 3000 MHz,
    // 2^32 gives 0, and 1 cycle gives 2 per second, which is 0.000002 MHz.
    EXPECT_DOUBLE_EQ(CpuMHzFromCycles(1500000000u), 3000.0);
    EXPECT_DOUBLE_EQ(CpuMHzFromCycles(0), 0.0);
    EXPECT_DOUBLE_EQ(CpuMHzFromCycles(1ull << 32), 0.0);
    EXPECT_DOUBLE_EQ(CpuMHzFromCycles((1ull << 32) + 1500000000u), 3000.0);
    EXPECT_DOUBLE_EQ(CpuMHzFromCycles(1), 0.000002);
}

TEST(ProcessorClockTest, MeasuresOverHalfASecondAndRestoresThePriorityOnEveryWay) {
    const int niceBefore = CurrentNiceValue();
    struct Way {
        const char* what;
        std::vector<std::optional<std::uint64_t>> readings;
        bool fails;
        double expected;
    };
    // In the wrap case the unsigned difference is 1499999989 + 11 = 1500000000, still 3000 MHz.
    // Empty readings give 0, and a throwing reading gives 0 without escaping the call.
    const Way ways[] = {
        {"a counter", {100, 100 + 1500000000ull}, false, 3000.0},
        {"a counter that wraps", {~0ull - 10, 1499999989ull}, false, 3000.0},
        {"no counter", {std::nullopt, std::nullopt}, false, 0.0},
        {"a reading that fails", {}, true, 0.0},
    };
    for (const Way& way : ways) {
        std::vector<int> sleeps;
        int events = 0;
        std::size_t next = 0;
        int niceDuring = niceBefore;
        // Each reading records the nice value at that moment, which shows the priority is raised
        // while the counter is read.
        const ClockProbe probe{[&]() -> std::optional<std::uint64_t> {
                                   niceDuring = CurrentNiceValue();
                                   if (way.fails) throw std::runtime_error("no counter here");
                                   return way.readings.at(next++);
                               },
                               [&](int milliseconds) { sleeps.push_back(milliseconds); }, [&] { ++events; }};
        EXPECT_DOUBLE_EQ(MeasureCpuMHz(probe), way.expected) << way.what;
        // A 10 ms sleep comes before the first reading and a 500 ms sleep comes between the two. A
        // throw at the first reading leaves only the 10 ms sleep.
        EXPECT_EQ(sleeps, way.fails ? std::vector<int>{10} : std::vector<int>({10, 500})) << way.what;
        // The third callable is called twice even when a reading throws.
        EXPECT_EQ(events, 2) << way.what;
        EXPECT_LE(niceDuring, niceBefore) << way.what;
        // Root may raise the priority to the top value, -20.
        if (::geteuid() == 0) {
            EXPECT_EQ(niceDuring, -20) << way.what;
        }
        EXPECT_EQ(CurrentNiceValue(), niceBefore) << way.what;
    }
}

TEST(ProcessorClockTest, ARefusedRaiseFallsBackToTheStrongestTheNiceLimitAllows) {
    struct Case {
        int current;
        rlim_t limit;
        int fallback;
    };
    // The fallback is the lower of the current nice value and 20 minus the limit, clamped at -20.
    // For example, (10, 25) gives -5 and (0, 15) keeps 0. An infinite limit gives -20.
    const Case cases[] = {
        {10, 25, -5}, {0, 30, -10}, {10, 0, 10},  {0, 15, 0},     {5, 20, 0},
        {19, 1, 19},  {19, 2, 18},  {0, 40, -20}, {0, 1000, -20}, {10, RLIM_INFINITY, -20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FallbackNiceValue(c.current, c.limit), c.fallback) << "nice " << c.current << ", limit " << c.limit;
}

// The same on the running system, in a child that has no right to raise
// priorities at will (root gives it up there). A limit above the hard one
// needs a right this user may lack: such a case is left out.
TEST(ProcessorClockTest, ARefusedRaiseTakesWhatTheLimitAllowsAndPutsThePriorityBack) {
    struct Case {
        rlim_t limit;  // RLIMIT_NICE: nice values down to 20 minus it are allowed
        int startNice;
        int niceDuring;
    };
    const Case cases[] = {{25, 10, -5}, {2, 19, 18}, {0, 10, 10}, {15, 0, 0}};
    struct Outcome {
        bool ready = false;
        int during = 99, after = 99;
        bool raised = false;
    };
    int ran = 0;
    for (const Case& c : cases) {
        // The child sends its Outcome back as raw bytes on its output; the parent checks the size
        // before copying them.
        const test::ProcessResult child = test::RunInChild([&]() -> std::string {
            Outcome outcome;
            const rlimit limit{c.limit, c.limit};
            outcome.ready =
                ::setrlimit(RLIMIT_NICE, &limit) == 0 && ::setpriority(PRIO_PROCESS, 0, c.startNice) == 0 &&
                (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0));
            if (outcome.ready) {
                {
                    const PriorityBoost boost;
                    outcome.during = CurrentNiceValue();
                    outcome.raised = boost.raised();
                }
                outcome.after = CurrentNiceValue();
            }
            return std::string(reinterpret_cast<const char*>(&outcome), sizeof outcome);
        });
        ASSERT_EQ(child.out.size(), sizeof(Outcome)) << child.err;
        Outcome outcome;
        std::memcpy(&outcome, child.out.data(), sizeof outcome);
        // Cases whose setup failed in the child, such as a limit above the hard one, are skipped
        // rather than failed.
        if (!outcome.ready) continue;
        ++ran;
        EXPECT_EQ(outcome.during, c.niceDuring) << "limit " << c.limit << ", nice " << c.startNice;
        // raised() must be true exactly when the nice value changed during the boost.
        EXPECT_EQ(outcome.raised, c.niceDuring != c.startNice) << "limit " << c.limit << ", nice " << c.startNice;
        EXPECT_EQ(outcome.after, c.startNice) << "limit " << c.limit << ", nice " << c.startNice;
    }
    if (ran == 0) GTEST_SKIP() << "no nice limit could be set here";
}

TEST(ProcessorClockTest, MeasuresThisMachine) {
    const double mhz = MeasureCpuMHz();
    // With no time stamp counter, the measurement must be 0.
    if (!ReadTimeStampCounter()) {
        EXPECT_EQ(mhz, 0.0);
        return;
    }
    // Loose bounds, since the real clock is unknown.
    EXPECT_GT(mhz, 100.0);
    EXPECT_LT(mhz, 10000.0);
}

}  // namespace
}  // namespace quorvex

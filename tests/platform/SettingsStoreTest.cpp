#include "platform/system/SettingsStore.h"

#include "SettingsTestSupport.h"
#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using Access = SettingsKey::Access;

class SettingsStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    const QString file = QString::fromStdString(dir / "config/quorvex/settings.ini");

    SettingsKey open(const QString& key, Access access = Access::Write) {
        auto opened = SettingsKey::Open(key, access, true, file);
        EXPECT_TRUE(opened.has_value()) << key.toStdString();
        return *opened;
    }
    QString runTool(const QStringList& args) {
        test::Command tool{.args = {QUORVEX_SETTINGS_TOOL, file.toStdString()}};
        for (const QString& arg : args) tool.args.push_back(arg.toStdString());
        const test::ProcessResult run = test::RunToEnd(tool, std::chrono::seconds(60));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return QString::fromStdString(run.out);
    }
};

TEST_F(SettingsStoreTest, TypedValuesSurviveARoundTripAndAnotherProcess) {
    SettingsKey key = open(QStringLiteral("\\Software\\Maker\\"));
    const QByteArray bytes("\x00\xff\x10\x7f\r\n", 6);
    key.writeString(QString(), QStringLiteral("Kavo"));
    key.writeString(QStringLiteral("Text"), QStringLiteral("@a=b;c \u00ab\u00bb \\ \"q\"\n"));
    key.writeBinary(QStringLiteral("Dialog DirFiles"), bytes);
    key.writeNumber(QStringLiteral("Count"), 4294967295u);

    const auto again = SettingsKey::Open(QStringLiteral("Software/Maker"), Access::Read, false, file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->readString(QString()), QStringLiteral("Kavo"));
    EXPECT_EQ(again->readString(QStringLiteral("Text")), QStringLiteral("@a=b;c \u00ab\u00bb \\ \"q\"\n"));
    EXPECT_EQ(again->readBinary(QStringLiteral("Dialog DirFiles"), 8), bytes);
    EXPECT_EQ(again->readNumber(QStringLiteral("Count")), 4294967295u);
    EXPECT_EQ(again->valueInfo(QStringLiteral("Dialog DirFiles"))->size, 6);
    EXPECT_FALSE(again->valueExists(QStringLiteral("Missing")));
    EXPECT_TRUE(again->readString(QStringLiteral("Missing")).isEmpty());

    // Another copy of the program reads what this one wrote.
    EXPECT_EQ(runTool({"read", "Software/Maker", ""}), QStringLiteral("Kavo"));
}

TEST_F(SettingsStoreTest, KeysAreMadeWithTheirParentsOnlyWhenAsked) {
    EXPECT_FALSE(SettingsKey::Open(QStringLiteral("A/B/C"), Access::Read, false, file));
    EXPECT_FALSE(SettingsKey::Open(QStringLiteral("A/B/C"), Access::Write, false, file));
    EXPECT_FALSE(QFile::exists(file));
    open(QStringLiteral("A/B/C"));
    EXPECT_TRUE(SettingsKey::Exists(QStringLiteral("A"), file));
    EXPECT_TRUE(SettingsKey::Exists(QStringLiteral("\\A\\B\\"), file));
    EXPECT_TRUE(SettingsKey::Exists(QStringLiteral("A/B/C"), file));
    EXPECT_FALSE(SettingsKey::Exists(QStringLiteral("A/C"), file));
}

TEST_F(SettingsStoreTest, WrongTypeAndOversizeReadsRaiseTheDataTypeError) {
    SettingsKey key = open(QStringLiteral("K"));
    key.writeString(QStringLiteral("S"), QStringLiteral("text"));
    key.writeBinary(QStringLiteral("B"), QByteArray(9, 'x'));
    key.writeNumber(QStringLiteral("N"), 7);
    EXPECT_EQ(test::SettingsErrorOf([&] { key.readBinary(QStringLiteral("S"), 8); }), "Invalid data type for 'S'");
    EXPECT_EQ(test::SettingsErrorOf([&] { key.readBinary(QStringLiteral("B"), 8); }), "Invalid data type for 'B'");
    EXPECT_EQ(test::SettingsErrorOf([&] { key.readString(QStringLiteral("N")); }), "Invalid data type for 'N'");
    EXPECT_EQ(test::SettingsErrorOf([&] { key.readNumber(QStringLiteral("S")); }), "Invalid data type for 'S'");

    // A write replaces the value whatever its type was.
    key.writeBinary(QStringLiteral("S"), QByteArray("\x01\x02", 2));
    EXPECT_EQ(key.readBinary(QStringLiteral("S"), 8), QByteArray("\x01\x02", 2));
    EXPECT_EQ(key.valueInfo(QStringLiteral("S"))->type, SettingsType::Binary);
}

TEST_F(SettingsStoreTest, DamagedOrUnreadableFilesNeverFailAReadAndTheNextWriteRepairsThem) {
    open(QStringLiteral("K")).writeBinary(QStringLiteral("G"), QByteArray(8, '\xff'));
    // Noise, and a binary value cut short in the middle of its bytes.
    static const char damaged[] = "\x00\x01\xff\xfe[[[\n=\n[K]\nkey%3A=true\nbinary%3AG=@ByteArray(\xff\xff";
    test::WriteFile(file.toStdString(), std::string(damaged, sizeof damaged - 1));
    auto key = SettingsKey::Open(QStringLiteral("K"), Access::Write, false, file);
    ASSERT_TRUE(key);
    EXPECT_EQ(test::SettingsErrorOf([&] { key->readBinary(QStringLiteral("G"), 8); }), "Invalid data type for 'G'");
    key->writeBinary(QStringLiteral("G"), QByteArray("\x01", 1));
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).status(), QSettings::NoError);
    EXPECT_EQ(key->readBinary(QStringLiteral("G"), 8), QByteArray("\x01", 1));

    // Pure noise holds no key; making one writes a valid file.
    test::WriteFile(file.toStdString(), test::RandomBytes(4096, 7));
    EXPECT_FALSE(SettingsKey::Exists(QStringLiteral("K"), file));
    open(QStringLiteral("K")).writeString(QStringLiteral("V"), QStringLiteral("new"));
    EXPECT_EQ(SettingsKey::Open(QStringLiteral("K"), Access::Read, false, file)->readString(QStringLiteral("V")),
              QStringLiteral("new"));

    // A folder where the file should be cannot be read at all.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_FALSE(SettingsKey::Exists(QStringLiteral("K"), file));
    EXPECT_FALSE(SettingsKey::Open(QStringLiteral("K"), Access::Write, true, file));
}

TEST_F(SettingsStoreTest, AFileTheStoreCannotUseWholeIsMovedAsideAndItsReadableValuesKept) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    const std::string path = file.toStdString();
    const std::string valid = "[K]\nkey%3A=true\nstring%3AV=kept\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool valueKept;
    };
    const Case cases[] = {
        // Noise after the user's values: they are read and kept; the noise is not carried on.
        {"damaged", valid + "\x01\xff\xfe[[[\n=\n" + test::RandomBytes(100000, 3), true},
        // Never parsed, however it begins: reading it would hold the program up.
        {"oversized", valid + std::string((1 << 20) + 1, '\n'), false},
    };
    for (const Case& c : cases) {
        test::WriteFile(path, c.bytes);
        EXPECT_EQ(SettingsKey::Exists(QStringLiteral("K"), file), c.valueKept) << c.what;
        EXPECT_TRUE(SettingsKey::RepairStore(file)) << c.what;
        EXPECT_EQ(test::ReadFile(path + ".damaged"), c.bytes) << c.what;
        QSettings fresh(file, QSettings::IniFormat);
        EXPECT_EQ(fresh.status(), QSettings::NoError) << c.what;
        EXPECT_EQ(fresh.allKeys().size(), c.valueKept ? 2 : 0) << c.what;
        const auto key = SettingsKey::Open(QStringLiteral("K"), Access::Read, false, file);
        EXPECT_EQ(key && key->readString(QStringLiteral("V")) == QStringLiteral("kept"), c.valueKept) << c.what;
        // A sound file is left alone.
        EXPECT_FALSE(SettingsKey::RepairStore(file)) << c.what;
    }

    // A write meets the damage itself: the file is moved aside first.
    test::WriteFile(path, valid + std::string((1 << 20) + 1, 'x'));
    open(QStringLiteral("K")).writeString(QStringLiteral("W"), QStringLiteral("new"));
    EXPECT_EQ(QFileInfo(file + QStringLiteral(".damaged")).size(), (1 << 20) + 1 + valid.size());
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).allKeys().size(), 2);

    // A file this user cannot read.
    if (::geteuid() != 0) {
        test::WriteFile(path, valid);
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        EXPECT_FALSE(SettingsKey::Exists(QStringLiteral("K"), file));
        EXPECT_TRUE(SettingsKey::RepairStore(file));
        EXPECT_EQ(QSettings(file, QSettings::IniFormat).status(), QSettings::NoError);
    }

    // Neither a missing file nor a folder in its place is touched.
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".damaged"));
    EXPECT_FALSE(SettingsKey::RepairStore(file));
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_FALSE(SettingsKey::RepairStore(file));
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".damaged")));
}

// Opens a reader stuck on the FIFO at `fifo` (by opening it for writing, which
// gives the reader an end of file) once it has waited two seconds, for as long
// as it lives, and counts how often it had to.
class FifoRescuer {
public:
    explicit FifoRescuer(std::string fifo)
        : thread_([this, fifo = std::move(fifo)] {
              const auto start = std::chrono::steady_clock::now();
              while (!done_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  struct stat status {};
                  if (std::chrono::steady_clock::now() - start < std::chrono::seconds(2) ||
                      ::lstat(fifo.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode))
                      continue;
                  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no one reads
                  if (fd >= 0) {
                      ++rescues_;
                      ::close(fd);
                  }
              }
          }) {}
    ~FifoRescuer() {
        done_ = true;
        thread_.join();
    }
    int rescues() const { return rescues_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<int> rescues_{0};
    std::thread thread_;
};

TEST_F(SettingsStoreTest, AFifoOrADeviceAtTheFileIsNeverOpenedAndAWriteReplacesTheEntry) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    const std::string path = file.toStdString();
    // A device of the test's own where it may make one, so that a write through
    // the link can never replace the system's /dev/zero.
    std::string device = dir / "zero";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
        if (::geteuid() == 0) GTEST_SKIP() << "no device can be made here";
        device = "/dev/zero";
    }
    struct Case {
        const char* what;
        std::function<int()> plant;
    };
    const Case cases[] = {
        {"a FIFO", [&path] { return ::mkfifo(path.c_str(), 0600); }},
        {"a link to a device", [&path, &device] { return ::symlink(device.c_str(), path.c_str()); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        ASSERT_EQ(c.plant(), 0) << c.what;
        const FifoRescuer rescuer(path);
        EXPECT_FALSE(SettingsKey::Exists(QStringLiteral("K"), file)) << c.what;
        EXPECT_FALSE(SettingsKey::Open(QStringLiteral("K"), Access::Read, false, file)) << c.what;
        open(QStringLiteral("K")).writeString(QStringLiteral("V"), QStringLiteral("written"));
        EXPECT_EQ(SettingsKey::Open(QStringLiteral("K"), Access::Read, false, file)->readString(QStringLiteral("V")),
                  QStringLiteral("written"))
            << c.what;
        EXPECT_EQ(rescuer.rescues(), 0) << c.what << " was opened and waited on";
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << c.what;
        EXPECT_TRUE(std::filesystem::is_character_file(device)) << c.what;
    }
}

TEST_F(SettingsStoreTest, AStoreThatCannotBeWrittenOpensNothingAndRefusesWrites) {
    // A file where the configuration folder should be stops even the superuser.
    test::WriteFile(dir / "config", "not a folder");
    EXPECT_FALSE(SettingsKey::Open(QStringLiteral("K"), Access::Write, true, file));
    EXPECT_FALSE(SettingsKey::Exists(QStringLiteral("K"), file));
    std::filesystem::remove(dir / "config");

    SettingsKey key = open(QStringLiteral("K"));
    key.writeString(QStringLiteral("V"), QStringLiteral("one"));
    // The file turns into a folder after the key was opened: the write is refused.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
    EXPECT_EQ(test::SettingsErrorOf([&] { key.writeString(QStringLiteral("V"), QStringLiteral("two")); }),
              "Failed to set data for 'V'");
    EXPECT_FALSE(SettingsKey::Open(QStringLiteral("K"), Access::Write, false, file));
    EXPECT_EQ(test::SettingsErrorOf([&] { key.writeString(QStringLiteral("a/b"), QStringLiteral("x")); }),
              "Failed to set data for 'a/b'");
    // Read access cannot write.
    std::filesystem::remove_all(file.toStdString());
    open(QStringLiteral("K"));
    auto reading = SettingsKey::Open(QStringLiteral("K"), Access::Read, false, file);
    EXPECT_EQ(test::SettingsErrorOf([&] { reading->writeNumber(QStringLiteral("N"), 1); }),
              "Failed to set data for 'N'");
}

TEST_F(SettingsStoreTest, TwoCopiesWritingAtOnceNeverTearTheFile) {
    const int rounds = 100;
    const auto writer = [&](const char* name) {
        return test::Command{
            .args = {QUORVEX_SETTINGS_TOOL, file.toStdString(), "write", "K", "Shared", name, std::to_string(rounds)}};
    };
    test::Process first(writer("first")), second(writer("second"));
    // Meanwhile every look at the file finds it whole.
    int looks = 0;
    while (!first.Wait(std::chrono::milliseconds(0)) || !second.Wait(std::chrono::milliseconds(0))) {
        if (QFile::exists(file)) {
            QSettings look(file, QSettings::IniFormat);
            ASSERT_EQ(look.status(), QSettings::NoError);
            ++looks;
        }
        first.Wait(std::chrono::milliseconds(5));
        second.Wait(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(first.Wait(std::chrono::milliseconds(0))->exitCode, 0) << first.Errors();
    ASSERT_EQ(second.Wait(std::chrono::milliseconds(0))->exitCode, 0) << second.Errors();
    EXPECT_GT(looks, 0);

    const auto key = SettingsKey::Open(QStringLiteral("K"), Access::Read, false, file);
    ASSERT_TRUE(key);
    // Each copy's own value holds its last write: no write of one copy undid the other's.
    EXPECT_EQ(key->readNumber(QStringLiteral("first count")), static_cast<std::uint32_t>(rounds));
    EXPECT_EQ(key->readNumber(QStringLiteral("second count")), static_cast<std::uint32_t>(rounds));
    const QString last = key->readString(QStringLiteral("Shared"));
    EXPECT_TRUE(last == QStringLiteral("first%1").arg(rounds - 1) || last == QStringLiteral("second%1").arg(rounds - 1))
        << last.toStdString();
}

TEST(SettingsStoreLocationTest, TheStoreLivesInTheUsersConfigurationFolder) {
    const test::IsolatedConfig config;
    EXPECT_EQ(SettingsKey::DefaultStoreFile(), config.storeFile());
}

// Without a usable HOME the home folder is the password database's, never "/".
TEST(SettingsStoreLocationTest, WithoutHomeTheStoreIsInTheHomeThePasswordDatabaseGives) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user && user->pw_dir);
    const QString database = QString::fromLocal8Bit(user->pw_dir);
    const test::ScopedEnvironment environment({"HOME", "XDG_CONFIG_HOME"});
    qunsetenv("XDG_CONFIG_HOME");
    struct Case {
        const char* home;  // null: unset
        QString expected;
    };
    const Case cases[] = {
        {nullptr, database},
        {"", database},
        {"relative/home", database},
        {"/srv/ann", QStringLiteral("/srv/ann")},
    };
    for (const Case& c : cases) {
        if (c.home)
            qputenv("HOME", c.home);
        else
            qunsetenv("HOME");
        EXPECT_EQ(UserHomeFolder(), c.expected) << (c.home ? c.home : "unset");
        EXPECT_EQ(SettingsKey::DefaultStoreFile(), c.expected + QStringLiteral("/.config/quorvex/settings.ini"))
            << (c.home ? c.home : "unset");
    }
}

// A configuration folder named by bytes that are not UTF-8 (0xFF, a name in
// Latin-1) is the one the store keeps its file in, made when missing: Qt reads
// such a name as text with U+FFFD in it, and made and used a folder of that
// name beside the real one. Another process finds the values there too.
TEST(SettingsStoreLocationTest, AConfigurationFolderWhoseNameIsNotUtf8IsTheOneUsed) {
    const test::ScopedEnvironment environment({"HOME", "XDG_CONFIG_HOME"});
    const struct {
        const char* config;  // under the test's folder; null: XDG_CONFIG_HOME unset
        const char* home;    // under the test's folder
        const char* folder;  // where the store's folder is expected, under the test's folder
    } cases[] = {
        {"conf\xff", "home", "conf\xff"},
        {"new\xff/conf", "home", "new\xff/conf"},  // missing, as is its parent
        {nullptr, "caf\xe9", "caf\xe9/.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const test::TempDir dir;
        fs::create_directory(dir / c.home);
        if (c.config && std::string(c.config).find('/') == std::string::npos) fs::create_directory(dir / c.config);
        qputenv("HOME", QByteArray::fromStdString(dir / c.home));
        if (c.config)
            qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir / c.config));
        else
            qunsetenv("XDG_CONFIG_HOME");

        auto key = SettingsKey::Open(QStringLiteral("Software\\Places"), Access::Write, true);
        ASSERT_TRUE(key);
        key->writeString(QStringLiteral("Last"), QStringLiteral("/srv/data"));

        const std::string store = dir / c.folder + "/quorvex/settings.ini";
        ASSERT_TRUE(fs::is_regular_file(store)) << "no store in the folder named";
        EXPECT_NE(test::ReadFile(store).find("/srv/data"), std::string::npos);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().string().find("\xef\xbf\xbd"), std::string::npos) << entry.path();
        struct stat made {};
        ASSERT_EQ(::stat((dir / c.folder).c_str(), &made), 0);
        if (c.config && std::string(c.config).find('/') != std::string::npos) {
            EXPECT_EQ(made.st_mode & 0777, 0700u) << "a folder made for the store is the user's alone";
        }

        const test::ProcessResult tool = test::RunToEnd(
            {.args = {QUORVEX_SETTINGS_TOOL, "user", "read", "Software/Places", "Last"}}, std::chrono::seconds(60));
        EXPECT_EQ(tool.exitCode, 0) << tool.err;
        EXPECT_EQ(tool.out, "/srv/data");
    }
}

// Qt's own settings (the file dialog keeps its history there) go to the same
// folder as the store's where its name is not UTF-8, not to a folder of the
// misread name beside it.
TEST(SettingsStoreLocationTest, QtsOwnSettingsGoToAConfigurationFolderWhoseNameIsNotUtf8) {
    const test::ScopedEnvironment environment({"XDG_CONFIG_HOME"});
    const test::TempDir dir;
    const std::string config = dir / "conf\xff";
    fs::create_directory(config);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    KeepQtSettingsInUserConfigFolder();
    {
        QSettings qts(QSettings::UserScope, QStringLiteral("QtProject"));
        qts.setValue(QStringLiteral("FileDialog/history"), QStringLiteral("file:///srv"));
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"conf\xff"});
    EXPECT_NE(test::ReadFile(config + "/QtProject.conf").find("file:///srv"), std::string::npos);
}

}  // namespace
}  // namespace quorvex

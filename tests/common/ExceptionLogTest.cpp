/*
 * Tests the exception log and box of tExceptClass. MessageField ends and cuts the message, and
 * Record joins four tab-separated fields ended by one carriage return. BoxMessage gives the box
 * text, and ThrowSiteOf gives an exception's throw site. The fixture installs LogException as the
 * Application's exception handler, and Thrower makes an exception escape from an event handler so
 * it reaches that handler. The fixture arranges the box's answer before the event is sent and
 * reads the log file that results. A last test runs two processes appending to one log and checks
 * that no record is split.
 */
#include "common/KavoUnit.h"

#include "Process.h"
#include "TestFiles.h"
#include "state/KavoType.h"
#include "ModalWindows.h"
#include "platform/application/Application.h"
#include "platform/application/ThrowSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <stdexcept>
#include <vector>

#include <unistd.h>

// A class at global scope so that its name reads as in the box.
struct EDivByZero : std::runtime_error {
    // Its message reaches the record's last field as "Division by zero.".
    EDivByZero() : std::runtime_error("Division by zero") {}
};

namespace quorvex {
namespace {

using ::testing::MatchesRegex;

// Returns whatever thrower throws, or a null pointer if it throws nothing.
std::exception_ptr Capture(auto&& thrower) {
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Keeps empty parts, including the one after a trailing separator: "a\rb\r" gives "a", "b", "".
// The log checks below rely on that final empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0, at;
    while ((at = text.find(separator, start)) != std::string::npos) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The 260 cap includes the full stop: 259 characters plus "." reaches 260, while 300 are cut to
// 260 with none added. A message already ending in "." or an empty one gets none, and CR LF inside
// is kept.
TEST(ExceptionLogTest, MessageFieldAddsAFullStopAndCutsAt260) {
    EXPECT_EQ(tExceptClass::MessageField("Division by zero"), "Division by zero.");
    EXPECT_EQ(tExceptClass::MessageField("Done."), "Done.");
    EXPECT_EQ(tExceptClass::MessageField(""), "");
    EXPECT_EQ(tExceptClass::MessageField(std::string(300, 'x')), std::string(260, 'x'));
    EXPECT_EQ(tExceptClass::MessageField(std::string(259, 'x')), std::string(259, 'x') + ".");
    EXPECT_EQ(tExceptClass::MessageField("two\r\nlines"), "two\r\nlines.");
}

// The cap counts characters, not bytes, and a cut never falls inside a multi-byte sequence.
TEST(ExceptionLogTest, MessageFieldCountsCharactersAndNeverSplitsOne) {
    const std::string x259(259, 'x');
    const std::string e = "\xC3\xA9";              // two bytes
    const std::string euro = "\xE2\x82\xAC";       // three bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // four bytes
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    struct Case {
        const char* what;
        std::string message, expected;
    };
    // Example: 259 x's plus a three-byte character already make 260, so no room is left for the
    // stop. A sequence cut short, or an overlong one, counts byte by byte: 259 x's plus two such
    // bytes keeps only the first byte.
    const Case cases[] = {
        {"two-byte characters are counted once", repeat(e, 300), repeat(e, 260)},
        {"the 260th is a two-byte character", x259 + e + "y", x259 + e},
        {"the full stop is the 261st", x259 + euro, x259 + euro},
        {"260 characters with the full stop", repeat(euro, 259), repeat(euro, 259) + "."},
        {"a four-byte character at the end", x259 + smile + "abc", x259 + smile},
        {"an invalid byte counts as one and is kept", std::string(258, 'x') + "\xFF" + e + "z",
         std::string(258, 'x') + "\xFF" + e},
        {"a sequence cut short is bytes of their own", x259 + "\xE2\x82", x259 + "\xE2"},
        {"an overlong form is not one character", x259 + "\xC0\xAF", x259 + "\xC0"},
        {"a lone continuation byte", repeat("\x80", 300), repeat("\x80", 260)},
    };
    for (const Case& c : cases) EXPECT_EQ(tExceptClass::MessageField(c.message), c.expected) << c.what;
}

TEST(ExceptionLogTest, RecordHoldsNameTimeThrowSiteAndMessage) {
    KavoType shared("/opt/quorvex/quorvex");
    tExceptClass handler(shared);
    const std::exception_ptr error = Capture([] { throw EDivByZero(); });
    const std::string record = handler.Record(error);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), '\r');
    EXPECT_EQ(record.find('\n'), std::string::npos);
    // The trailing carriage return is dropped before splitting on tabs, so exactly four fields
    // must remain.
    const std::vector<std::string> fields = Split(record.substr(0, record.size() - 1), '\t');
    ASSERT_EQ(fields.size(), 4u);
    // The fields are the program's file name, the system short-format date followed by a space,
    // the throw site as 16 upper-case hex digits (not all zero), and the message.
    EXPECT_EQ(fields[0], QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString());
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_THAT(fields[1], ::testing::StartsWith(today.toStdString() + " "));
    EXPECT_THAT(fields[2], MatchesRegex("[0-9A-F]{16}"));
    EXPECT_NE(fields[2], std::string(16, '0')) << "the throw site is known";
    EXPECT_EQ(fields[3], "Division by zero.");
    // The box text names the exception's class and separates its lines with CR LF pairs.
    EXPECT_EQ(tExceptClass::BoxMessage(error),
              "Exception condition: EDivByZero\r\n\r\nPlease call me up: " + QString(SupportTelephone));
}

// Two throw statements give two different sites; `throw;` after rethrow_exception keeps the first
// exception's site, and a null pointer gives null.
TEST(ThrowSiteTest, EachThrowStatementHasItsOwnSiteAndRethrowKeepsIt) {
    auto first = Capture([] { throw std::runtime_error("a"); });
    auto second = Capture([] { throw std::logic_error("b"); });
    ASSERT_NE(ThrowSiteOf(first), nullptr);
    ASSERT_NE(ThrowSiteOf(second), nullptr);
    EXPECT_NE(ThrowSiteOf(first), ThrowSiteOf(second));
    auto rethrown = Capture([&] {
        try {
            std::rethrow_exception(first);
        } catch (...) {
            throw;
        }
    });
    EXPECT_EQ(ThrowSiteOf(rethrown), ThrowSiteOf(first));
    EXPECT_EQ(ThrowSiteOf(nullptr), nullptr);
}

// Runs onEvent only for a User event, so an exception leaves an event handler and reaches the
// Application's exception handler.
class Thrower : public QObject {
public:
    std::function<void()> onEvent;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        onEvent();
        return true;
    }
};

// SetUp points LogPath into a temporary folder and installs the handler; TearDown removes it so
// exceptions in later tests are not logged here.
class ExceptionLogInstalledTest : public ::testing::Test {
protected:
    test::TempDir dir;
    KavoType shared{"/opt/quorvex/quorvex"};
    tExceptClass handler{shared};
    Thrower thrower;

    void SetUp() override {
        shared.ProgramTitle = "Quorvex";
        shared.LogPath = QString::fromStdString(dir / "quorvex.log");
        Application::instance()->setExceptionHandler([this](std::exception_ptr e) { handler.LogException(e); });
    }
    void TearDown() override { Application::instance()->setExceptionHandler(nullptr); }

    // Throws from an event handler and answers the box; returns what the box showed.
    std::shared_ptr<test::SeenBox> Raise(std::function<void()> throwIt) {
        thrower.onEvent = std::move(throwIt);
        // The answer is arranged before the event is delivered, since the box appears while
        // sendPostedEvents runs.
        auto seen = test::AnswerNextBoxWith(QMessageBox::Ok);
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // Posted events are delivered before this returns, so seen already holds the box when
        // Raise returns.
        QCoreApplication::sendPostedEvents(&thrower);
        return seen;
    }
};

TEST_F(ExceptionLogInstalledTest, FirstExceptionCreatesTheLogLaterOnesAppend) {
    auto seen = Raise([] { throw EDivByZero(); });
    // The title is the ProgramTitle with a leading space. The shown text uses plain line feeds
    // where BoxMessage uses CR LF.
    EXPECT_EQ(seen->title, " Quorvex");
    EXPECT_EQ(seen->text, "Exception condition: EDivByZero\n\nPlease call me up: " + QString(SupportTelephone));
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    Raise([] { throw std::runtime_error(""); });

    const std::string log = test::ReadFile(dir / "quorvex.log");
    // Two records, each ended by one carriage return, split into three parts, the last empty; no
    // line feed may appear anywhere.
    const std::vector<std::string> records = Split(log, '\r');
    ASSERT_EQ(records.size(), 3u) << "two records, each ended by one carriage return";
    EXPECT_EQ(records[2], "");
    EXPECT_THAT(records[0], ::testing::EndsWith("\tDivision by zero."));
    // An empty message still gives four fields, the last of them empty.
    EXPECT_THAT(records[1], ::testing::EndsWith("\t")) << "an empty message leaves an empty last field";
    EXPECT_EQ(Split(records[1], '\t').size(), 4u);
    EXPECT_EQ(log.find('\n'), std::string::npos);
}

TEST_F(ExceptionLogInstalledTest, UnwritableLogStillShowsTheBox) {
    shared.LogPath = QString::fromStdString(dir.path());  // a folder cannot be appended to
    // Nor can a state folder be made under a file.
    test::WriteFile(dir / "file", "");
    // The state folder setting is saved and put back, so the path under a plain file affects only
    // this raise.
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir / "file/state"));
    auto seen = Raise([] { throw std::out_of_range("index"); });
    qputenv("XDG_STATE_HOME", stateHome);
    EXPECT_EQ(seen->text, "Exception condition: std::out_of_range\n\nPlease call me up: " + QString(SupportTelephone));
    // AppendToLog reports failure with false when the log's folder does not exist.
    EXPECT_FALSE(tExceptClass::AppendToLog(QString::fromStdString(dir / "missing/dir/x.log"), "r\r"));
}

// Each of two processes appends 400 records of the form writer letter, index, tab, 3000 copies of
// the letter, carriage return. Reading back, every record must hold its writer's 3000 letters
// unbroken.
TEST(ExceptionLogConcurrencyTest, TwoProcessesAppendingAtOnceKeepEveryRecordWhole) {
    test::TempDir dir;
    const QString log = QString::fromStdString(dir / "shared.log");
    constexpr int kRecords = 400;
    std::vector<std::unique_ptr<test::Process>> children;
    for (char who : {'a', 'b'}) {
        children.push_back(std::make_unique<test::Process>([&log, who] {
            // Long records make a split write more likely if appends were not whole.
            for (int i = 0; i < kRecords; ++i) {
                std::string record(1, who);
                record.append(std::to_string(i)).append(1, '\t').append(3000, who).append(1, '\r');
                tExceptClass::AppendToLog(log, record);
            }
            return 0;
        }));
    }
    for (const auto& child : children) {
        // Gives each child 60 seconds; an empty result means it was still running.
        const std::optional<test::Ending> end = child->Wait(std::chrono::seconds(60));
        EXPECT_TRUE(end && end->exitCode == 0)
            << (end ? "exit code " + std::to_string(end->exitCode) : "still running");
    }
    std::vector<std::string> records = Split(test::ReadFile(dir / "shared.log"), '\r');
    // The final carriage return leaves an empty last part, removed before counting.
    ASSERT_EQ(records.back(), "");
    records.pop_back();
    ASSERT_EQ(records.size(), 2u * kRecords);
    int seen[2] = {0, 0};
    for (const std::string& r : records) {
        // The first character names the writer; the text after the first tab must be its letter
        // alone.
        const char who = r.at(0);
        ASSERT_TRUE(who == 'a' || who == 'b') << r.substr(0, 20);
        const std::string body = r.substr(r.find('\t') + 1);
        ASSERT_EQ(body, std::string(3000, who)) << "a record was interleaved";
        ++seen[who - 'a'];
    }
    EXPECT_EQ(seen[0], kRecords);
    EXPECT_EQ(seen[1], kRecords);
}

}  // namespace
}  // namespace quorvex

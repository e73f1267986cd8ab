#include "platform/sound/SoundPlayer.h"

#include "platform/SoundServer.h"

#include <gtest/gtest.h>

#include <QTest>

#include <optional>
#include <regex>

namespace quorvex {
namespace {

using State = SoundOutput::State;
using Streams = std::map<int, std::string>;

constexpr int kWaitMs = 8000;

std::string Describe(const Streams& streams) {
    std::string text;
    for (const auto& [index, format] : streams) text += std::to_string(index) + " (" + format + ") ";
    return text.empty() ? "none" : text;
}

// Points the players made from now on at a server (or at none).
class SoundServerAddress {
public:
    explicit SoundServerAddress(const std::map<std::string, std::string>& environment) {
        for (const auto& [name, value] : environment) {
            saved_.emplace_back(name, qgetenv(name.c_str()));
            qputenv(name.c_str(), QByteArray::fromStdString(value));
        }
    }
    ~SoundServerAddress() {
        for (const auto& [name, value] : saved_)
            value.isNull() ? qunsetenv(name.c_str()) : qputenv(name.c_str(), value);
    }

private:
    std::vector<std::pair<std::string, QByteArray>> saved_;
};

// Every test plays into a private server with one null output, where the
// streams the player opens can be watched from outside. The output is held,
// so that a short clip's stream stays until the player ends it, unless a test
// lets it play out.
class SoundPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new test::PrivateSoundServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (test::PrivateSoundServer::Binary().empty()) GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(server->running()) << server->failure();
        address = std::make_unique<SoundServerAddress>(server->ClientEnvironment());
        ASSERT_TRUE(server->HoldOutput(true));
    }
    void TearDown() override { address.reset(); }

    // Waits until the player plays and the server holds exactly one stream, other than `old`.
    Streams WaitForOneStream(const SoundPlayer& player, int old = -1) {
        Streams streams;
        const bool playing = QTest::qWaitFor(
            [&] {
                streams = server->Streams();
                return player.outputState() == State::Playing && streams.size() == 1 && !streams.contains(old);
            },
            kWaitMs);
        EXPECT_TRUE(playing) << "streams: " << Describe(streams);
        return streams;
    }

    static inline test::PrivateSoundServer* server = nullptr;
    std::unique_ptr<SoundServerAddress> address;
};

TEST_F(SoundPlayerTest, ANewClipStopsTheOnePlaying) {
    SoundPlayer player;
    ASSERT_TRUE(player.play("KavoMessage"));
    const Streams first = WaitForOneStream(player);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.begin()->second, "s16le 1ch 11025Hz");

    ASSERT_TRUE(player.play("KAVOABOUT"));
    EXPECT_EQ(player.current(), ":/sounds/KavoAbout.wav");
    // Only the new clip's stream is left: KavoAbout is 8-bit, KavoMessage 16-bit.
    const Streams second = WaitForOneStream(player, first.begin()->first);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.begin()->second, "u8 1ch 11025Hz");
}

TEST_F(SoundPlayerTest, TheClipStartedIsTheOneNamedInAnyCase) {
    struct Case {
        const char* name;
        const char* path;
        const char* formatAtTheServer;
    };
    // KavoMessage is 4-bit ADPCM in the executable and reaches the server decoded.
    const Case cases[] = {
        {"kavobeep", ":/sounds/KavoBeep.wav", "u8 1ch 11025Hz"},
        {"KAVOMESSAGE", ":/sounds/KavoMessage.wav", "s16le 1ch 11025Hz"},
        {"kavoAbout", ":/sounds/KavoAbout.wav", "u8 1ch 11025Hz"},
        {"INCORREC", ":/sounds/Incorrec.wav", "u8 1ch 11025Hz"},
        {"KavoIntegrity", ":/sounds/KavoIntegrity.wav", "u8 1ch 11025Hz"},
    };
    SoundPlayer player;
    int previous = -1;
    for (const Case& c : cases) {
        ASSERT_TRUE(player.play(c.name)) << c.name;
        EXPECT_EQ(player.current(), c.path) << c.name;
        const Streams streams = WaitForOneStream(player, previous);
        ASSERT_EQ(streams.size(), 1u) << c.name;
        EXPECT_EQ(streams.begin()->second, c.formatAtTheServer) << c.name;
        previous = streams.begin()->first;
    }
}

TEST_F(SoundPlayerTest, AMissingNameLeavesTheClipPlaying) {
    SoundPlayer player;
    ASSERT_TRUE(player.play("KavoAbout"));
    const Streams playing = WaitForOneStream(player);
    ASSERT_EQ(playing.size(), 1u);
    for (const char* name : {"NoSuchClip", "", "Kavo", "KavoAbout.wav"}) EXPECT_FALSE(player.play(name)) << name;
    EXPECT_EQ(player.current(), ":/sounds/KavoAbout.wav");
    EXPECT_EQ(player.outputState(), State::Playing);
    // The clip goes on: its stream stays while the server is watched.
    Streams now;
    EXPECT_FALSE(QTest::qWaitFor([&] { return (now = server->Streams()) != playing; }, 400)) << Describe(now);
}

TEST_F(SoundPlayerTest, AClipPlayedToTheEndGivesItsStreamBack) {
    ASSERT_TRUE(server->HoldOutput(false));
    SoundPlayer player;
    ASSERT_TRUE(player.play("Incorrec"));
    ASSERT_EQ(WaitForOneStream(player).size(), 1u);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return player.outputState() == State::Silent && server->Streams().empty(); }, kWaitMs));
}

TEST(SoundWithoutAServerTest, ClipsAreStartedAndStaySilent) {
    test::TempDir dir;
    const SoundServerAddress nowhere({{"PULSE_SERVER", "unix:" + (dir / "no-server")}});
    SoundPlayer player;
    EXPECT_EQ(player.outputState(), State::Silent);
    for (const char* name : {"KavoBeep", "kavoabout"}) {
        ASSERT_TRUE(player.play(name)) << name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.outputState() == State::Unavailable; }, kWaitMs)) << name;
    }
    EXPECT_EQ(player.current(), ":/sounds/KavoAbout.wav");
}

// Processes that play clips and leave, at once or part way through a clip,
// five hundred with a sound server and five hundred without, two at a time:
// each must end by itself, with exit code 0. A run that has not ended after
// kHangAfter is killed and fails the test. The two halves are tests of their
// own, so that each has its own time limit and ctest runs them side by side.
void PlayAndLeave(bool withServer) {
    std::optional<test::PrivateSoundServer> server;
    if (withServer) {
        if (test::PrivateSoundServer::Binary().empty()) GTEST_SKIP() << "pulseaudio is not installed";
        server.emplace();
        ASSERT_TRUE(server->running()) << server->failure();
    }
    test::TempDir dir;
    struct Variant {
        const char* clips;
        const char* milliseconds;
        bool settled;  // the output has reached its state when the process leaves
    };
    const Variant variants[] = {
        {"KavoMessage", "0", false},
        {"KavoBeep,KavoMessage,KavoAbout,Incorrec,KavoIntegrity,kavobeep,KAVOABOUT", "0", false},
        {"KavoAbout", "3", false},
        {"Incorrec,KavoMessage", "80+", true},
    };
    constexpr int kRuns = 500;
    constexpr auto kHangAfter = std::chrono::seconds(20);
    const std::regex report("played :/sounds/\\w+\\.wav output (\\w+)\n");
    std::map<std::string, std::string> address =
        withServer ? server->ClientEnvironment()
                   : std::map<std::string, std::string>{{"PULSE_SERVER", "unix:" + (dir / "no-server")}};
    address["QT_QPA_PLATFORM"] = "offscreen";
    test::Command probe{.errors = test::Sink::Output()};
    for (const auto& [name, value] : address) probe.environment[name] = value;
    const char* const where = withServer ? "with a server" : "without a server";

    int heard = 0;
    for (int run = 0; run < kRuns; run += 2) {
        const Variant& v = variants[(run / 2) % std::size(variants)];
        std::unique_ptr<test::Process> pair[2];
        for (auto& process : pair) {
            probe.args = {QUORVEX_SOUND_EXIT_PROBE, v.clips, v.milliseconds};
            process = std::make_unique<test::Process>(probe);
            ASSERT_TRUE(process->started()) << process->startError();
        }
        for (auto& process : pair) {
            const std::string what = std::string(v.clips) + " " + v.milliseconds + " ms " + where;
            const std::optional<test::Ending> end = process->Wait(kHangAfter);
            ASSERT_TRUE(end.has_value()) << "hung: " << what;
            const std::string output = process->Output();
            ASSERT_EQ(end->exitCode, 0) << what << "\n" << output;
            std::smatch found;
            ASSERT_TRUE(std::regex_search(output, found, report)) << what << "\n" << output;
            if (v.settled) {
                EXPECT_EQ(found[1], withServer ? "playing" : "unavailable") << what;
            }
            heard += found[1] == "playing";
        }
    }
    std::printf("%d runs %s ended, %d of them while a clip was playing\n", kRuns, where, heard);
}

TEST(SoundExitTest, ProcessesThatPlayAndLeaveWithAServerAllEnd) { PlayAndLeave(true); }

TEST(SoundExitTest, ProcessesThatPlayAndLeaveWithoutAServerAllEnd) { PlayAndLeave(false); }

}  // namespace
}  // namespace quorvex

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dialup/dialup.h"
#include "support/temp_dir.h"

using namespace orvx::platform::dialup;

namespace {

// A stand-in for pppd: records its arguments, prints progress, and for the
// entry "good" leaves a background process that looks like a running
// "pppd call good" until it is terminated.
constexpr const char* kStub = R"(#!/bin/sh
printf '%s\n' "$@" > "$(dirname "$0")/args.$2"
echo "Serial connection established."
case "$2" in
  good)
    echo "Connect: ppp0 <--> /dev/ttyS0"
    /bin/sh -c 'trap "exit 0" TERM; while :; do sleep 0.05; done' "$0" call "$2" updetach \
      </dev/null >/dev/null 2>&1 &
    exit 0 ;;
  bad)
    echo "Connect script failed"
    exit 8 ;;
  *)
    exec sleep 30 ;;
esac
)";

class PppdPeersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("peers"));
        for (const char* name : {"good", "bad", "slow"})
            dir.write(std::string("peers/") + name, "");
        dir.write("peers/good", "/dev/ttyS0\nuser \"shop user\"\nnoauth\n");
        dir.write("peers/.hidden", "");
        std::filesystem::create_directories(dir.file("peers/sub"));
        config.pppdPath = dir.write("pppd", kStub);
        ::chmod(config.pppdPath.c_str(), 0700);
        config.peersFolder = dir.file("peers");
    }
    void TearDown() override {
        PppdPeers cleanup(config);
        cleanup.hangUp("good");
    }
    // Polls until the dial ends (bounded so a broken stub cannot hang the test).
    static std::vector<DialEvent> runDial(PppdPeers& p) {
        std::vector<DialEvent> events;
        for (int i = 0; i < 3000; ++i) {
            while (auto e = p.poll()) {
                events.push_back(*e);
                if (e->kind != DialEvent::Kind::Status) return events;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return events;
    }
    orvx::test::TempDir dir;
    PppdConfig config;
};

}  // namespace

TEST_F(PppdPeersTest, EntriesAndUserNames) {
    PppdPeers p(config);
    EXPECT_EQ(p.entries(), (std::vector<std::string>{"bad", "good", "slow"}));
    EXPECT_EQ(p.userName("good"), "shop user");
    EXPECT_EQ(p.userName("bad"), "");
    EXPECT_EQ(p.password("good"), "");
    EXPECT_EQ(p.userName("../good"), "");
}

TEST_F(PppdPeersTest, ConnectIsActiveAndHangUp) {
    PppdPeers p(config);
    EXPECT_FALSE(p.isActive("good"));
    ASSERT_EQ(p.connect("good"), kDialStarted);
    const auto events = runDial(p);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, DialEvent::Kind::Connected);
    EXPECT_EQ(events.front().message, "Serial connection established.");
    EXPECT_EQ(orvx::test::readFile(dir.file("args.good")), "call\ngood\nupdetach\n");
    // Waits bounded generously: on a busy machine the stand-in's background
    // process may take seconds to be scheduled, to start and to run its trap.
    const auto becomes = [&](bool active) {
        for (int i = 0; i < 3000; ++i) {
            if (p.isActive("good") == active) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    EXPECT_TRUE(becomes(true));
    EXPECT_FALSE(p.isActive("bad"));

    p.hangUp("good");
    EXPECT_TRUE(becomes(false));
}

TEST_F(PppdPeersTest, FailedDialReportsItsMessage) {
    PppdPeers p(config);
    ASSERT_EQ(p.connect("bad"), kDialStarted);
    const auto events = runDial(p);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, DialEvent::Kind::Error);
    EXPECT_EQ(events.back().message, "ダイヤルに失敗しました。\nConnect script failed");
}

TEST_F(PppdPeersTest, RefusesUnknownNamesAndASecondDial) {
    PppdPeers p(config);
    for (const char* name : {"missing", "GOOD", "../peers/good", "-x", ".hidden", "sub", ""})
        EXPECT_EQ(p.connect(name), kDialNoEntry) << name;
    ASSERT_EQ(p.connect("slow"), kDialStarted);
    EXPECT_EQ(p.connect("good"), kDialBusy);
    // Hanging up the entry under way ends the dial as a failure.
    p.hangUp("slow");
    const auto events = runDial(p);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, DialEvent::Kind::Error);
}

TEST_F(PppdPeersTest, DialHungUpWithoutWaitingForItsEndDoesNotBlockTheNextDial) {
    // The connector gives up on a dial after its time-out: it hangs the dial
    // up and reads no more of it. The next dial must not be refused as busy.
    PppdPeers p(config);
    ASSERT_EQ(p.connect("slow"), kDialStarted);
    p.hangUp("slow");
    int rc = kDialBusy;
    for (int i = 0; i < 500 && rc == kDialBusy; ++i) {
        rc = p.connect("good");
        if (rc == kDialBusy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(rc, kDialStarted);
    const auto events = runDial(p);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, DialEvent::Kind::Connected);
    EXPECT_EQ(events.front().message, "Serial connection established.");
}

// The pppd Debian installs is set-user-id root: its process runs with the
// user's real id and root's effective id, and its /proc entry belongs to
// root. Hang-up still ends it. The stand-in is started for the user 65534
// with root's effective id, and that user hangs up.
TEST_F(PppdPeersTest, HangUpEndsTheUsersSetUserIdPppd) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process for another user";
    const uid_t user = 65534;
    const std::string uid = std::to_string(user);
    const char* argv[] = {"setpriv", "--ruid", uid.c_str(), "--",
                          "/usr/bin/python3", "-c", "import time\nwhile True: time.sleep(0.05)",
                          config.pppdPath.c_str(), "call", "good", "updetach", nullptr};
    pid_t pppd = -1;
    ASSERT_EQ(::posix_spawnp(&pppd, "setpriv", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    struct Reap {
        pid_t pid;
        ~Reap() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{pppd};
    PppdPeers p(config);
    const auto becomes = [&](bool active) {
        for (int i = 0; i < 3000; ++i) {
            if (p.isActive("good") == active) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(becomes(true));
    // The stand-in's command line names the entry from its start, while
    // setpriv still runs as root: wait until it runs as the user.
    const auto realUid = [&] {
        std::ifstream status("/proc/" + std::to_string(pppd) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Uid:", 0) == 0) return std::stol(line.substr(4));
        return -1L;
    };
    for (int i = 0; i < 3000 && realUid() != static_cast<long>(user); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(realUid(), static_cast<long>(user));
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(pppd)).c_str(), &st), 0);
    ASSERT_NE(st.st_uid, user);  // as with the real one: the entry is not the user's

    const pid_t hanger = ::fork();
    ASSERT_GE(hanger, 0);
    if (hanger == 0) {
        if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) ::_exit(2);
        PppdPeers mine(config);
        mine.hangUp("good");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(hanger, &status, 0), hanger);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(becomes(false));
}

TEST(DialUpBackend, NoPeersFolderMeansNoDialUp) {
    orvx::test::TempDir dir;
    PppdConfig config;
    config.peersFolder = dir.file("none");
    auto backend = makeDialUpBackend(config);
    EXPECT_TRUE(backend->entries().empty());
    EXPECT_EQ(backend->connect("x"), kDialNoEntry);
    EXPECT_FALSE(backend->poll());
    std::filesystem::create_directories(config.peersFolder);
    dir.write("none/isp", "");
    EXPECT_EQ(makeDialUpBackend(config)->entries(), std::vector<std::string>{"isp"});
}

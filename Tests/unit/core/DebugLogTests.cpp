#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/DebugLog.hpp"

TEST(DebugLogTest, AppendsOneWholeStampedLinePerEventWithoutBreaksOrSecrets)
{
    const std::string path = "/tmp/quillmere_debuglog_test_" + std::to_string(getpid()) + ".log";
    std::ofstream(path) << "earlier line\n";
    SetDebugLogPath(path);

    DebugLogRedact("registered-proxy-token-42");
    DebugLogRedact("ab");  // too short to be a secret; must not blank out words
    const std::vector<std::pair<std::string, std::string>> cases = {
        {u8"Tool create_wall \u2713", u8"Tool create_wall \u2713"},
        {"reply:\nline two\r\n[12:00:00] forged", "reply: line two  [12:00:00] forged"},
        {"auth header Authorization: Bearer eyJhbGciOi.J9.abc_DEF-123 sent",
         "auth header Authorization: Bearer [redacted] sent"},
        {"key sk-ant-api03-AbCdEfGhIjKlMnOpQrStUv in use; task-list kept", "key [redacted] in use; task-list kept"},
        {"token=registered-proxy-token-42; about abba", "token=[redacted]; about abba"},
    };
    for (const auto& c : cases) DebugLog(c.first);
    std::vector<std::thread> writers;  // lines from threads writing at once stay whole
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                DebugLog("writer " + std::to_string(t) + " line " + std::to_string(i) + std::string(200, 'x'));
        });
    }
    for (auto& writer : writers) writer.join();
    SetDebugLogPath("");

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), 1 + cases.size() + 200);
    EXPECT_EQ(lines[0], "earlier line");
    const std::regex stamped(R"(\[\d\d:\d\d:\d\d\] (.*))"), writerLine(R"(writer \d line \d+x{200})");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, stamped)) << lines[i];
        if (i <= cases.size()) {
            EXPECT_EQ(match[1], cases[i - 1].second);
        } else {
            EXPECT_TRUE(std::regex_match(match[1].str(), writerLine)) << lines[i];
        }
    }
}

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private folder in /tmp standing in for the shared one where another user plants things.
class DebugLogPlantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/quillmere_debuglog_plant_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        logPath = dir + "/quillmere_debug.log";
        SetDebugLogPath(logPath);
    }
    void TearDown() override
    {
        SetDebugLogPath("");
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string dir;
    std::string logPath;
};

}  // namespace

TEST_F(DebugLogPlantTest, WritesNothingThroughWhatAnotherUserPlantedAtThePath)
{
    struct Plant {
        const char* name;
        std::function<void(const std::string& logPath, const std::string& victim)> make;
        bool victimExists;  // false: a dangling link must not create its target either
    };
    const auto link = [](const std::string& log, const std::string& victim) { symlink(victim.c_str(), log.c_str()); };
    const std::vector<Plant> plants = {
        {"link to a file", link, true},
        {"dangling link", link, false},
        {"named pipe", [](const std::string& log, const std::string&) { mkfifo(log.c_str(), 0666); }, true},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.name);
        const std::string victim = dir + "/victim_" + std::to_string(&plant - plants.data());
        if (plant.victimExists) std::ofstream(victim) << "the user's own file\n";
        plant.make(logPath, victim);
        struct stat before {};
        ASSERT_EQ(lstat(logPath.c_str(), &before), 0);

        // A pipe with no reader would hold an open for writing forever; the log must not wait.
        auto logged = std::async(std::launch::async, [] { DebugLog("secret plans for the user's project"); });
        if (logged.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int reader = open(logPath.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
            logged.wait();
            close(reader);
            FAIL() << "the log waited on what was planted at its path";
        }

        if (plant.victimExists) {
            EXPECT_EQ(ReadFile(victim), "the user's own file\n");
        } else {
            EXPECT_NE(access(victim.c_str(), F_OK), 0) << "the link's target was created";
        }
        struct stat after {};
        ASSERT_EQ(lstat(logPath.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        std::system(("rm -rf '" + logPath + "'").c_str());
    }
}

TEST_F(DebugLogPlantTest, ANewLogIsReadableByItsOwnerOnly)
{
    const mode_t saved = umask(0);  // so that only the mode the log asks for counts
    DebugLog("first line");
    umask(saved);

    struct stat info {};
    ASSERT_EQ(lstat(logPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_NE(ReadFile(logPath).find("] first line\n"), std::string::npos);
}

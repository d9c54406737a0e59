#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "palette/DebugLog.hpp"

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = "/tmp/quillmere_debuglog_test_" + std::to_string(getpid()) + ".log";
        std::remove(path_.c_str());
        SetDebugLogPath(path_);
    }
    void TearDown() override
    {
        SetDebugLogPath("");
        std::remove(path_.c_str());
    }

    std::vector<std::string> Lines() const
    {
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::string path_;
};

}  // namespace

TEST_F(DebugLogTest, DefaultPathIsTheSharedTmpFile)
{
    SetDebugLogPath("");
    EXPECT_EQ(GetDebugLogPath(), "/tmp/quillmere_debug.log");
    SetDebugLogPath(path_);
    EXPECT_EQ(GetDebugLogPath(), path_);
}

TEST_F(DebugLogTest, AppendsOneStampedLinePerEvent)
{
    {
        std::ofstream(path_) << "earlier line\n";
    }
    DebugLog("Palette created");
    DebugLog(u8"Tool create_wall \u2713");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier line");
    const std::regex stamped(R"(\[\d\d:\d\d:\d\d\] (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[1], match, stamped)) << lines[1];
    EXPECT_EQ(match[1], "Palette created");
    ASSERT_TRUE(std::regex_match(lines[2], match, stamped)) << lines[2];
    EXPECT_EQ(match[1], u8"Tool create_wall \u2713");
}

TEST_F(DebugLogTest, LineBreaksCannotForgeEntries)
{
    DebugLog("reply:\nline two\r\n[12:00:00] forged");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("reply: line two  [12:00:00] forged"), std::string::npos) << lines[0];
}

TEST_F(DebugLogTest, SecretsNeverReachTheFile)
{
    DebugLogRedact("registered-proxy-token-42");
    DebugLogRedact("ab");  // too short to be a secret; must not blank out words
    DebugLog("auth header Authorization: Bearer eyJhbGciOi.J9.abc_DEF-123 sent");
    DebugLog("key sk-ant-api03-AbCdEfGhIjKlMnOpQrStUv in use; task-list kept");
    DebugLog("token=registered-proxy-token-42; about abba");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string all = lines[0] + lines[1] + lines[2];
    for (const char* secret : {"eyJhbGciOi", "AbCdEfGhIjKl", "registered-proxy-token-42"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(lines[0].find("Bearer [redacted] sent"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("key [redacted] in use; task-list kept"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("token=[redacted]; about abba"), std::string::npos) << lines[2];
}

TEST_F(DebugLogTest, ConcurrentWritersKeepLinesWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                DebugLog("writer " + std::to_string(t) + " line " + std::to_string(i) + std::string(200, 'x'));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 200u);
    const std::regex whole(R"(\[\d\d:\d\d:\d\d\] writer \d line \d+x{200})");
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
    }
}

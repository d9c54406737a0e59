#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "palette/DebugLog.hpp"

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EXPECT_EQ(GetDebugLogPath(), "/tmp/quillmere_debug.log");
        std::ofstream(path_) << "earlier line\n";
        SetDebugLogPath(path_);
    }
    void TearDown() override
    {
        SetDebugLogPath("");
        std::remove(path_.c_str());
    }

    // The lines written after SetUp's, each checked for its time stamp and given without it.
    std::vector<std::string> Messages() const
    {
        std::ifstream in(path_);
        std::string line;
        EXPECT_TRUE(std::getline(in, line) && line == "earlier line");
        std::vector<std::string> messages;
        for (std::smatch match; std::getline(in, line); messages.push_back(match[1])) {
            EXPECT_TRUE(std::regex_match(line, match, std::regex(R"(\[\d\d:\d\d:\d\d\] (.*))"))) << line;
        }
        return messages;
    }

    const std::string path_ = "/tmp/quillmere_debuglog_test_" + std::to_string(getpid()) + ".log";
};

}  // namespace

TEST_F(DebugLogTest, AppendsOneWholeStampedLinePerEventWithoutBreaksOrSecrets)
{
    DebugLogRedact("registered-proxy-token-42");
    DebugLogRedact("ab");  // too short to be a secret; must not blank out words
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Palette created", "Palette created"},
        {u8"Tool create_wall \u2713", u8"Tool create_wall \u2713"},
        {"reply:\nline two\r\n[12:00:00] forged", "reply: line two  [12:00:00] forged"},
        {"auth header Authorization: Bearer eyJhbGciOi.J9.abc_DEF-123 sent",
         "auth header Authorization: Bearer [redacted] sent"},
        {"key sk-ant-api03-AbCdEfGhIjKlMnOpQrStUv in use; task-list kept", "key [redacted] in use; task-list kept"},
        {"token=registered-proxy-token-42; about abba", "token=[redacted]; about abba"},
    };
    for (const auto& c : cases) {
        DebugLog(c.first);
    }
    EXPECT_EQ(GetDebugLogPath(), path_);
    std::vector<std::thread> writers;  // lines from threads writing at once stay whole
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                DebugLog("writer " + std::to_string(t) + " line " + std::to_string(i) + std::string(200, 'x'));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), cases.size() + 200);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i < cases.size()) {
            EXPECT_EQ(messages[i], cases[i].second);
        } else {
            EXPECT_TRUE(std::regex_match(messages[i], std::regex(R"(writer \d line \d+x{200})"))) << messages[i];
        }
    }
}

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/DebugLog.hpp"

TEST(DebugLogTest, AppendsOneWholeStampedLinePerEventWithoutBreaksOrSecrets)
{
    EXPECT_EQ(GetDebugLogPath(), "/tmp/quillmere_debug.log");
    const std::string path = "/tmp/quillmere_debuglog_test_" + std::to_string(getpid()) + ".log";
    std::ofstream(path) << "earlier line\n";
    SetDebugLogPath(path);
    EXPECT_EQ(GetDebugLogPath(), path);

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
    SetDebugLogPath("");

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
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

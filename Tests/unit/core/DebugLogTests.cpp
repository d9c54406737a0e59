// The debug log: one whole stamped line per event, secrets and line breaks taken out,
// nothing written through what sits at its path, and a log past the file-size limit left as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "TempFolder.hpp"
#include "core/DebugLog.hpp"

namespace {

// text as UTF-16LE bytes: each ASCII character followed by a NUL byte.
std::string Utf16(const std::string& text)
{
    std::string out;
    for (const char c : text) out += {c, '\0'};
    return out;
}

}  // namespace

TEST(DebugLogTest, AppendsOneWholeStampedLinePerEventWithoutBreaksOrSecrets)
{
    TempFolder dir("quillmere_debuglog");
    const std::string path = dir.Path("debug.log");
    TempFolder::Write(path, "earlier line\n");
    SetDebugLogPath(path);

    DebugLogRedact("registered-proxy-token-42");
    DebugLogRedact("anon/key>>with/slashes??");
    DebugLogRedact("ab");                           // too short to be a secret; must not blank out words
    DebugLogRedact("k3y!x9");                       // too short for its encoded forms
    DebugLogRedact("tok&lt;en-secret-0123456789");  // reads as another text once decoded
    std::vector<std::pair<std::string, std::string>> cases = {
        {u8"Tool create_wall \u2713", u8"Tool create_wall \u2713"},
        {"reply:\nline two\r\n[12:00:00] forged", "reply: line two  [12:00:00] forged"},
        {"auth header Authorization: Bearer eyJhbGciOi.J9.abc_DEF-123 sent",
         "auth header Authorization: Bearer [redacted] sent"},
        {"key sk-ant-api03-AbCdEfGhIjKlMnOpQrStUv in use; task-list kept", "key [redacted] in use; task-list kept"},
        {"token=registered-proxy-token-42; about abba", "token=[redacted]; about abba"},
        // Keys as servers echo them: upper case, JSON-escaped, percent- and base64-encoded.
        {"upper REGISTERED-PROXY-TOKEN-42!", "upper [redacted]!"},
        {"ab REGISTERED-PROXY-TOKEN-42", "ab [redacted]"},  // upper case up to its last byte
        {"short k3y!x9 and K3Y%21X9", "short [redacted] and [redacted]"},
        {"t=tok&lt;en-secret-0123456789 t=TOK%26LT%3BEN-SECRET-0123456789", "t=[redacted] t=[redacted]"},
        {R"(json {"key":"anon\/key>>with\/slashes??"})", R"(json {"key":"[redacted]"})"},
        {"url key=anon%2fkey%3E%3ewith%2Fslashes%3f%3F&x=1", "url key=[redacted]&x=1"},
        {"%72%65%67%69%73%74%65%72%65%64%2D%70%72%6F%78%79%2D%74%6F%6B%65%6E%2D%34%32.", "[redacted]."},
        // Partly percent-encoded, in either case of hex digits, also in base64 as a URL carries it.
        {"?t=regis%74ered-proxy-token-42&x=1", "?t=[redacted]&x=1"},
        {"?t=Registered%2dproxy-TOK%45n%2D42", "?t=[redacted]"},
        {"?b=YW5vbi9rZXk%2BPndpdGgvc2xhc2hlcz8%2f", "?b=[redacted]"},
        {"b64 cmVnaXN0ZXJlZC1wcm94eS10b2tlbi00Mg==", "b64 [redacted]g=="},
        {"Basic dXNlcjpyZWdpc3RlcmVkLXByb3h5LXRva2VuLTQy", "Basic dXNlcjp[redacted]"},
        {"Basic YWI6cmVnaXN0ZXJlZC1wcm94eS10b2tlbi00Mg==", "Basic YWI6[redacted]g=="},   // "ab:"
        {"Basic Ym9iOnJlZ2lzdGVyZWQtcHJveHktdG9rZW4tNDI=", "Basic Ym9iOn[redacted]I="},  // "bob:": offset 1
        {"url-safe YW5vbi9rZXk-PndpdGgvc2xhc2hlcz8_", "url-safe [redacted]"},
        {R"(escaped "YW5vbi9rZXk+PndpdGgvc2xhc2hlcz8\/")", R"(escaped "[redacted]")"},
        // Hex in either case, with or without separators, also wrapped in lines.
        {"hex 72:65:67:69:73:74:65:72:65:64:2D:70:72:6F:78:79:2D:74:6F:6B:65:6E:2D:34:32.", "hex [redacted]."},
        {"hex 726567697374657265642D70726f78792d746f6b656e2d3432", "hex [redacted]"},
        {"hex 72 65 67 69 73 74 65 72 65 64 2d 70 72 6f 78 79\n2d 74 6f 6b 65 6e 2d 34 32 end", "hex [redacted] end"},
        {"hex 72-65-67-69-73-74-65-72-65-64-2d-70-72-6f-78-79-2d-74-6f-6b-65-6e-2d-34-32", "hex [redacted]"},
        // The shortest secret's hex, which has just the digits a run of them must hold to be read.
        {"hex 61 6e 6f 6e 2f 6b 65 79 3e 3e 77 69 74 68 2f 73 6c 61 73 68 65 73 3f 3f.", "hex [redacted]."},
        // Hex read from an escape at either end: what is read around an escape reaches as far as
        // the longest spelling does.
        {R"(h=\u0037265676973746572656\n42d70726f78792d746f6b656e2d3432.)", "h=[redacted]."},
        {"h=726567697374657265642d70726f78792d746f6b656e2d343&#50;.", "h=[redacted]."},
        // Base64 wrapped in lines, written or JSON-escaped.
        {"b64 cmVnaXN0ZXJl\r\nZC1wcm94eS10b2tlbi00Mg==", "b64 [redacted]g=="},
        {R"(b64 "cmVnaXN0ZXJlZC1w\ncm94eS10b2tlbi00Mg==")", R"(b64 "[redacted]g==")"},
        // JSON \u escapes and HTML character references, read.
        {R"({"k":"\u0072\u0065gistered-proxy-token\u002D42"})", R"({"k":"[redacted]"})"},
        {"<p>&#114;egistered&#x2D;proxy-token&#45;42</p> <p>anon/key&gt;&GT;with/slashes?&#63;</p>",
         "<p>[redacted]</p> <p>[redacted]</p>"},
        // Spellings far apart in one text, the plain one between the two that are read.
        {"&#114;egistered-proxy-token-42 " + std::string(100, '.') + " registered-proxy-token-42 " +
             std::string(100, '.') + " cmVnaXN0ZXJl\rZC1wcm94eS10b2tlbi00Mg==",
         "[redacted] " + std::string(100, '.') + " [redacted] " + std::string(100, '.') + " [redacted]g=="},
        // Spaced out, with any separators, and as UTF-16LE bytes, also a whole UTF-16LE body.
        {"spaced R E G I S T E R E D - P R O X Y - T O K E N - 4 2 end", "spaced [redacted] end"},
        {"spaced r:e:g:i:s:t:e:r:e:d  p\tr-o-x-y t o k e n\n4 2.", "spaced [redacted]."},
        {"u16 " + Utf16("Registered-Proxy-Token-42") + " end", "u16 [redacted]" + std::string(1, '\0') + " end"},
        {Utf16(R"({"t":"registered-proxy-token-42"})"),
         Utf16(R"({"t":")") + "[redacted]" + std::string(1, '\0') + Utf16(R"("})")},
        {"u16 hex " + Utf16("726567697374657265642d70726f78792d746f6b656e2d3432"),
         "u16 hex [redacted]" + std::string(1, '\0')},
        // Ordinary text spaced out, and a spaced-out secret cut short, stay as they are.
        {"a b c d e f g h i j k l m n o p q r s t u v w x y z", "a b c d e f g h i j k l m n o p q r s t u v w x y z"},
        {"r e g i s t e r e d - p r o x y - t o k e n - 4", "r e g i s t e r e d - p r o x y - t o k e n - 4"},
        // Ordinary escapes, references and percent signs stay as they are.
        {R"(a &amp; b \u0041 \/ &#10; &bogus; \uZZZZ)", R"(a &amp; b \u0041 \/ &#10; &bogus; \uZZZZ)"},
        {"50% off %41%42 %zz 100%", "50% off %41%42 %zz 100%"},
        {"gistered-proxy-token-42, a secret's end, and its start: registered-pro",
         "gistered-proxy-token-42, a secret's end, and its start: registered-pro"},
    };
    // The shortest spelling (a key without its separators), as it is and read, wherever it starts.
    for (std::size_t shift = 1; shift <= 24; ++shift) {
        const std::string dots(shift, '.');
        cases.emplace_back(dots + "k=registeredproxytoken42", dots + "k=[redacted]");
        cases.emplace_back(dots + "k=&#114;egistered-proxy-token-42", dots + "k=[redacted]");
    }
    // The same spelled out, each character apart, wherever it starts: as short as a spaced-out
    // spelling can be, which the search must find at every offset, also right after a shorter run.
    for (std::size_t shift = 1; shift <= 48; ++shift) {
        const std::string dots(shift, '.');
        cases.emplace_back(dots + "k=r e g i s t e r e d p r o x y t o k e n 4 2", dots + "k=[redacted]");
        cases.emplace_back(dots + "k=x y zr e g i s t e r e d p r o x y t o k e n 4 2", dots + "k=x y z[redacted]");
        cases.emplace_back(dots + "k=" + Utf16("registeredproxytoken42"), dots + "k=[redacted]" + std::string(1, '\0'));
    }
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

// A secret is held while any registration holds it, and forgotten after the last: a long
// session that renews its token again and again keeps only the tokens in use. A text longer
// than any key or token is refused, so that a hostile service cannot grow the list.
TEST(DebugLogTest, SecretsAreHeldWhileRegisteredAndRefusedOverTheCap)
{
    const std::size_t before = RegisteredSecretCount();
    const std::string token = "rotating-token-0123456789";
    EXPECT_TRUE(DebugLogRedact(token));
    EXPECT_TRUE(DebugLogRedact(token));
    EXPECT_EQ(RegisteredSecretCount(), before + 1);
    DebugLogForget(token);
    EXPECT_EQ(RedactSecrets("t=" + token), "t=[redacted]") << "one registration still holds it";
    DebugLogForget(token);
    EXPECT_EQ(RedactSecrets("t=" + token), "t=" + token);
    DebugLogForget(token);  // unknown now: nothing happens
    EXPECT_EQ(RegisteredSecretCount(), before);

    for (int i = 0; i < 1000; ++i) {
        const std::string next = "renewed-token-" + std::to_string(i) + "-abcdefghij";
        ASSERT_TRUE(DebugLogRedact(next));
        DebugLogForget(next);
    }
    EXPECT_EQ(RegisteredSecretCount(), before);

    const std::string huge(kMaxSecretBytes + 1, 'q'), largest(kMaxSecretBytes, 'z');
    EXPECT_FALSE(DebugLogRedact(huge));
    EXPECT_FALSE(DebugLogRedact("abc"));
    EXPECT_EQ(RegisteredSecretCount(), before);
    EXPECT_TRUE(DebugLogRedact(largest));
    EXPECT_EQ(RedactSecrets(largest), "[redacted]");
    DebugLogForget(largest);
    EXPECT_EQ(RegisteredSecretCount(), before);
}

// What another user planted at the log's path in a shared folder is never written through
// nor waited on; a log the add-on creates is readable by its owner only.
TEST(DebugLogPlantTest, WritesNothingThroughWhatIsPlantedAndCreatesAPrivateLog)
{
    using Plant = std::function<void(const std::string& log, const std::string& victim)>;
    const Plant link = [](const std::string& log, const std::string& victim) { symlink(victim.c_str(), log.c_str()); };
    const struct {
        const char* name;
        Plant make;
        bool victimExists;  // false: a dangling link must not create its target either
    } plants[] = {
        {"link to a file", link, true},
        {"dangling link", link, false},
        {"named pipe", [](const std::string& log, const std::string&) { mkfifo(log.c_str(), 0666); }, true},
        {"nothing: a new private log", nullptr, false},
        // Only an account that may give files away (root, as CI runs) can plant this one.
        {"a log another account owns",
         [](const std::string& log, const std::string&) {
             TempFolder::Write(log, "theirs\n");
             chmod(log.c_str(), 0666);
             (void)chown(log.c_str(), geteuid() + 1, static_cast<gid_t>(-1));
         },
         true},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.name);
        TempFolder dir("quillmere_debuglog_plant");
        const std::string logPath = dir.Path("quillmere_debug.log"), victim = dir.Path("victim");
        SetDebugLogPath(logPath);
        if (plant.victimExists) TempFolder::Write(victim, "the user's own file\n");
        if (plant.make) plant.make(logPath, victim);
        struct stat before {};
        lstat(logPath.c_str(), &before);
        if (S_ISREG(before.st_mode) && before.st_uid == geteuid()) continue;  // could not be given away

        // A pipe with no reader would hold an open for writing forever; the log must not wait.
        const mode_t savedMask = umask(0);  // so that only the mode the log asks for counts
        auto logged = std::async(std::launch::async, [] { DebugLog("secret plans for the user's project"); });
        if (logged.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int reader = open(logPath.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
            logged.wait();
            close(reader);
            ADD_FAILURE() << "the log waited on what was planted at its path";
        }
        umask(savedMask);
        SetDebugLogPath("");

        struct stat after {};
        ASSERT_EQ(lstat(logPath.c_str(), &after), 0);
        if (!plant.make) {
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(after.st_mode & 07777, 0600u);
            EXPECT_NE(TempFolder::Read(logPath).find("] secret plans"), std::string::npos);
            continue;
        }
        EXPECT_EQ(TempFolder::Read(victim), plant.victimExists ? "the user's own file\n" : "");
        EXPECT_EQ(access(victim.c_str(), F_OK) == 0, plant.victimExists) << "the link's target was created";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

namespace {

// A program's static object that uses the redaction from its destructor, after main has returned,
// as an engine a program keeps for its whole life forgets its tokens. Being this file's, it is
// built before the log's own state and so destroyed after whatever of that state is ever destroyed.
// It reports through the exit code whether the redaction still held there: 0 only when it did.
struct LateUser {
    std::string secret;  // empty in every process but the one the test starts
    std::string folder;  // holds the log, and is removed here: exit leaves its TempFolder

    ~LateUser()
    {
        if (secret.empty()) return;
        const std::size_t count = RegisteredSecretCount();
        const bool held = RedactSecrets("t=" + secret) == "t=[redacted]";
        DebugLogForget(secret);
        const bool forgotten = RedactSecrets("t=" + secret) == "t=" + secret && RegisteredSecretCount() == count - 1;
        const std::string next = secret + "-renewed";
        const bool registered = DebugLogRedact(next) && RedactRegisteredSecrets(next) == "[redacted]";
        DebugLog("late line " + next);
        DebugLogForget(next);
        const std::string log = TempFolder::Read(folder + "/debug.log");
        const bool logged = log.size() > 10 && log.substr(10) == " late line [redacted]\n";  // after "[HH:MM:SS]"
        std::remove((folder + "/debug.log").c_str());
        rmdir(folder.c_str());
        std::_Exit(held && forgotten && registered && logged ? 0 : 3);
    }
} gLateUser;

}  // namespace

TEST(DebugLogLateTest, AStaticObjectsDestructorStillRedactsRegistersAndForgets)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder dir("quillmere_debuglog");
    EXPECT_EXIT(
        {
            gLateUser.folder = dir.Dir();
            SetDebugLogPath(dir.Path("debug.log"));
            gLateUser.secret = "static-engine-token-0123456789";
            DebugLogRedact(gLateUser.secret);
            std::exit(4);  // the destructor's own code replaces this one
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DebugLogLimitTest, ALogPastTheFileSizeLimitNeverStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder dir("quillmere_debuglog");
    const std::string path = dir.Path("debug.log");
    const struct {
        const char* name;
        std::size_t before;  // bytes in the log; the limit is 2048
        bool written;
    } rows[] = {
        {"a line within the limit", 100, true},
        {"a line that would cross the limit", 1000, false},
        {"a log already past the limit at start", 4096, false},
    };
    for (const auto& row : rows) {
        TempFolder::Write(path, std::string(row.before, 'x'));
        EXPECT_EXIT(
            {
                ::signal(SIGXFSZ, SIG_DFL);
                struct rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = 2048;
                ::setrlimit(RLIMIT_FSIZE, &limit);
                SetDebugLogPath(path);
                DebugLog(std::string(1500, 'y'));
                std::_Exit(TempFolder::Read(path).size() > row.before ? 0 : 1);
            },
            ::testing::ExitedWithCode(row.written ? 0 : 1), "")
            << row.name;
    }
}

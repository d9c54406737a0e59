// Cost of taking the secrets out of one outside text, which every tool result, service error
// and log line goes through, with the five secrets a session holds: an ordinary 64 KiB result,
// which is searched as it is; one with line breaks, escapes and references, whose stretches
// around them are decoded and searched too; one long base64 run wrapped in lines (an
// attachment echoed back) and one in UTF-16LE (a character and a NUL byte by turns), decoded
// whole.
#include <benchmark/benchmark.h>

#include <string>

#include "core/Base64.hpp"
#include "core/DebugLog.hpp"

namespace {

void RegisterSecrets()
{
    static const bool registered = [] {
        for (const char* secret :
             {"sk-ant-api03-bench-key-0123456789abcdefghijklmnop", "sk-bench-openai-9876543210zyx",
              "eyJhbGciOiJIUzI1NiJ9.bench-access-token", "anon-bench-key-0123456789", "service-bench-key-9876543210"})
            DebugLogRedact(secret);
        return true;
    }();
    (void)registered;
}

enum Kind { kOrdinary, kEscaped, kBase64Run, kUtf16 };

std::string Result(Kind kind)
{
    constexpr std::size_t kBytes = 64 * 1024;
    std::string text;
    if (kind == kBase64Run) {
        std::string bytes;
        for (std::size_t i = 0; bytes.size() < kBytes * 3 / 4; ++i) bytes += static_cast<char>(i * 131 % 251);
        const std::string encoded = EncodeBase64(bytes);
        for (std::size_t at = 0; at < encoded.size(); at += 76) text += encoded.substr(at, 76) + "\r\n";
        return text;
    }
    if (kind == kUtf16) {
        for (const char c : Result(kOrdinary).substr(0, kBytes / 2)) text += {c, '\0'};
        return text;
    }
    const std::string line = kind == kEscaped ? R"({"name":"Wall \u0031","note":"a &amp; b","id":"3f2a-77c1"})"
                                                "\n"
                                              : R"({"name":"Wall 1","note":"a and b","id":"3f2a-77c1"},)";
    while (text.size() < kBytes) text += line;
    return text;
}

void BM_Redact(benchmark::State& state)
{
    RegisterSecrets();
    const std::string text = Result(static_cast<Kind>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(RedactSecrets(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Redact)->Arg(kOrdinary)->Arg(kEscaped)->Arg(kBase64Run)->Arg(kUtf16);

}  // namespace

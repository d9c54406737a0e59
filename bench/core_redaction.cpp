// Cost of taking the secrets out of one outside text, which every tool result, service error
// and log line goes through: a 64 KiB result with line breaks, escapes and references (so that
// its decoded forms are searched too) and one without, with the five secrets a session holds.
#include <benchmark/benchmark.h>

#include <string>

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

std::string Result(bool encoded)
{
    const std::string line = encoded ? R"({"name":"Wall \u0031","note":"a &amp; b","id":"3f2a-77c1"})"
                                       "\n"
                                     : R"({"name":"Wall 1","note":"a and b","id":"3f2a-77c1"},)";
    std::string text;
    while (text.size() < 64 * 1024) text += line;
    return text;
}

void BM_Redact(benchmark::State& state)
{
    RegisterSecrets();
    const std::string text = Result(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(RedactSecrets(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Redact)->Arg(0)->Arg(1);

}  // namespace

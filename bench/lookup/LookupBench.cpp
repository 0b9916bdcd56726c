// The thirteen lookups of the caption localisation against a 1 MB language text. Each lookup
// searches the whole text from its start, so where the entries stand decides the cost.
#include "localisation/TextLookup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char16_t* kWords[] = {u"Voice Chat Server",
                                      u"Tool",
                                      u"Service",
                                      u"Status",
                                      u"Start",
                                      u"Start",
                                      u"Service",
                                      u"Stop",
                                      u"Stop",
                                      u"Service",
                                      u"Restart",
                                      u"Restart",
                                      u"Service"};

constexpr std::size_t kTextChars = 1024 * 1024;

std::u16string entries() {
    return u"Voice Chat Server=>Sprachchat-Server\r\nTool=>Werkzeug\r\nService=>Dienst\r\n"
           u"Status=>Zustand\r\nStart=>Starten\r\nStop=>Anhalten\r\nRestart=>Neu starten\r\n";
}

// Heading, filler entries up to 1 MB, and the real entries first, last or not at all.
enum class Where { First, Last, Absent };

std::u16string languageText(Where where) {
    std::u16string text = u"; Deutsch\r\n";
    if (where == Where::First)
        text += entries();
    for (int i = 0; text.size() < kTextChars; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%06d", i);
        const std::u16string n(digits, digits + std::strlen(digits));
        text += u"Sample phrase " + n + u"=>Beispielsatz " + n + u"\r\n";
    }
    if (where == Where::Last)
        text += entries();
    return text;
}

void thirteenLookups(benchmark::State& state, Where where) {
    const std::u16string text = languageText(where);
    for (auto _ : state) {
        for (const char16_t* word : kWords) {
            std::u16string str1 = word;
            benchmark::DoNotOptimize(vc::lookupText(text, str1));
        }
    }
    // Entries at the end, or none: every lookup reads the whole text.
    if (where != Where::First)
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 13 *
                                static_cast<std::int64_t>(text.size() * sizeof(char16_t)));
    state.counters["text_chars"] = static_cast<double>(text.size());
}

void BM_13Lookups_EntriesAtEnd(benchmark::State& s) {
    thirteenLookups(s, Where::Last);
}
void BM_13Lookups_NoEntries(benchmark::State& s) {
    thirteenLookups(s, Where::Absent);
}
void BM_13Lookups_EntriesAtStart(benchmark::State& s) {
    thirteenLookups(s, Where::First);
}

BENCHMARK(BM_13Lookups_EntriesAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_13Lookups_NoEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_13Lookups_EntriesAtStart)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

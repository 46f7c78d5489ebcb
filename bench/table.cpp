// Table engine speed: appending 1,000,000 records, a full scan, building one tag over them
// and 100,000 random seeks through the table.
#include "xbase/table.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

using namespace pemk::xbase;

namespace {

constexpr int kRecords = 1000000;

const std::string& tablePath()
{
    static std::string p = [] {
        char tmpl[] = "/tmp/bench-table-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return std::string(d ? d : "/tmp") + "/LOTE0324.DBF";
    }();
    return p;
}

std::string code(long i)
{
    char b[16];
    std::snprintf(b, sizeof b, "%06ld", (i * 7919) % kRecords);
    return b;
}

void BM_Append(benchmark::State& state)
{
    for (auto _ : state) {
        Table::create(tablePath(), {{"LANCAM", 'C', 6, 0}, {"DATALA", 'D', 8, 0},
                                    {"CONTAD", 'C', 6, 0}, {"CONTAC", 'C', 6, 0},
                                    {"VALORD", 'N', 19, 2}, {"VALORC", 'N', 19, 2},
                                    {"HISTOR", 'C', 3, 0}, {"COMPLE", 'C', 100, 0}});
        auto t = Table::open(tablePath(), OpenMode::Exclusive).table;
        for (long i = 0; i < kRecords; ++i) {
            t->append();
            t->setStr("LANCAM", code(i));
            t->setDate("DATALA", "202403" + std::to_string(10 + i % 20));
            t->setStr("CONTAD", "00123");
            t->setScaled("VALORD", i * 37);
            t->setStr("COMPLE", "Pagamento de fornecedor");
        }
        t->close();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_FullScan(benchmark::State& state)
{
    auto t = Table::open(tablePath(), OpenMode::Exclusive).table;
    for (auto _ : state) {
        int64_t sum = 0;
        for (t->goTop(); !t->eof(); t->skip())
            sum += t->scaled("VALORD");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_BuildTag(benchmark::State& state)
{
    for (auto _ : state) {
        Table::eraseIndex(tablePath());
        auto t = Table::open(tablePath(), OpenMode::Exclusive).table;
        t->createTag("lote1", "lancam");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_RandomSeeks(benchmark::State& state)
{
    auto t = Table::open(tablePath(), state.range(0) ? OpenMode::Shared : OpenMode::Exclusive).table;
    t->setOrder(1);
    std::mt19937 rng(42);
    const int seeks = 100000;
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < seeks; ++i)
            found += t->seek(code(long(rng() % kRecords)));
        if (found != seeks)
            state.SkipWithError("a seek failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * seeks);
}

} // namespace

BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildTag)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RandomSeeks)->Arg(0)->Arg(1)->ArgName("shared")->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The table is large: leave nothing behind.
    Table::erase(tablePath());
    const std::string& p = tablePath();
    ::rmdir(p.substr(0, p.find_last_of('/')).c_str());
    return 0;
}

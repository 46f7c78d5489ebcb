// Table engine speed with a compound index of three tags, as the month's journal has:
// appending records, changing a key field and committing, and skipping along a tag,
// each held exclusively and shared.
#include "xbase/table.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

using namespace pemk::xbase;

namespace {

const std::string& tablePath()
{
    static std::string p = [] {
        char tmpl[] = "/tmp/bench-tagged-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return std::string(d ? d : "/tmp") + "/DIAR0324.DBF";
    }();
    return p;
}

std::string six(long v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%06ld", v % 1000000);
    return b;
}

void makeTable()
{
    Table::create(tablePath(), {{"LANCAM", 'C', 6, 0}, {"CONTAS", 'C', 6, 0}, {"CODCTA", 'C', 15, 0},
                                {"CONTRA", 'C', 6, 0}, {"VALORD", 'N', 19, 2}, {"VALORC", 'N', 19, 2},
                                {"HISTOR", 'C', 3, 0}, {"DATADI", 'D', 8, 0}, {"COMPLE", 'C', 100, 0}});
    auto t = Table::open(tablePath(), OpenMode::Exclusive).table;
    t->createTags({{"diar1", "lancam"}, {"diar2", "contas+dtos(datadi)"}, {"diar3", "dtos(datadi)+lancam"}});
}

void appendLines(Table& t, long n)
{
    std::mt19937 rng(7);
    for (long i = 0; i < n; ++i) {
        t.append();
        t.setStr("LANCAM", six(i / 2 + 1));
        t.setStr("CONTAS", six(long(rng() % 2000) + 1));
        t.setStr("CODCTA", "1101001");
        t.setScaled(i % 2 ? "VALORC" : "VALORD", 100 + i);
        t.setDate("DATADI", "202403" + std::to_string(10 + i % 20));
        t.setStr("COMPLE", "Pagamento de fornecedor");
        t.commit();
    }
}

void BM_AppendThreeTags(benchmark::State& state)
{
    const long n = state.range(0);
    const bool shared = state.range(1) != 0;
    for (auto _ : state) {
        makeTable();
        auto t = Table::open(tablePath(), shared ? OpenMode::Shared : OpenMode::Exclusive).table;
        appendLines(*t, n);
        t->close();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_CommitKeyChange(benchmark::State& state)
{
    const long n = state.range(0);
    const bool shared = state.range(1) != 0;
    makeTable();
    {
        auto t = Table::open(tablePath(), OpenMode::Exclusive).table;
        appendLines(*t, n);
    }
    for (auto _ : state) {
        auto t = Table::open(tablePath(), shared ? OpenMode::Shared : OpenMode::Exclusive).table;
        if (shared && !t->lockFile())
            state.SkipWithError("no file lock");
        long i = 0;
        for (t->goTop(); !t->eof(); t->skip())
            t->setStr("LANCAM", six(n - i++));
        t->close();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_SkipAlongTag(benchmark::State& state)
{
    const long n = state.range(0);
    const bool shared = state.range(1) != 0;
    makeTable();
    {
        auto t = Table::open(tablePath(), OpenMode::Exclusive).table;
        appendLines(*t, n);
    }
    auto t = Table::open(tablePath(), shared ? OpenMode::Shared : OpenMode::Exclusive).table;
    t->setOrder(std::string_view("diar2"));
    for (auto _ : state) {
        int64_t sum = 0;
        for (t->goTop(); !t->eof(); t->skip())
            sum += t->scaled("VALORD");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

} // namespace

BENCHMARK(BM_AppendThreeTags)->Args({20000, 0})->Args({20000, 1})->ArgNames({"n", "shared"})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommitKeyChange)->Args({20000, 0})->Args({20000, 1})->ArgNames({"n", "shared"})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SkipAlongTag)->Args({20000, 0})->Args({20000, 1})->ArgNames({"n", "shared"})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Table::erase(tablePath());
    const std::string& p = tablePath();
    ::rmdir(p.substr(0, p.find_last_of('/')).c_str());
    return 0;
}

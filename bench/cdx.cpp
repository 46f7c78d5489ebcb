// Index speed: a bulk tag build over a million keys and random seeks.
#include "xbase/cdx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pemk::xbase;

namespace {

std::vector<CdxEntry> makeKeys(size_t n)
{
    std::mt19937 rng(1);
    std::vector<CdxEntry> keys;
    keys.reserve(n);
    char buf[64];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%-20s%06u", "CONTA", static_cast<unsigned>(rng() % 900000));
        keys.push_back({std::string(buf, 26), static_cast<uint32_t>(i + 1)});
    }
    return keys;
}

int tempIndex()
{
    char name[] = "/tmp/bench_cdx_XXXXXX";
    int fd = ::mkstemp(name);
    ::unlink(name);
    CdxFile::createEmpty(fd);
    return fd;
}

void BM_BuildTag(benchmark::State& state)
{
    const auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        int fd = tempIndex();
        auto copy = keys;
        state.ResumeTiming();
        CdxFile cdx(fd);
        cdx.addTag("conta", "nome+codigo", 'C', 26, std::move(copy));
        state.PauseTiming();
        ::close(fd);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildTag)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Seek(benchmark::State& state)
{
    int fd = tempIndex();
    CdxFile cdx(fd);
    const int tag = cdx.addTag("conta", "nome+codigo", 'C', 26, makeKeys(1000000));
    std::mt19937 rng(2);
    char buf[64];
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%-20s%06u", "CONTA", static_cast<unsigned>(rng() % 900000));
        benchmark::DoNotOptimize(cdx.seekGE(tag, buf));
    }
    ::close(fd);
}
BENCHMARK(BM_Seek)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_Insert(benchmark::State& state)
{
    int fd = tempIndex();
    CdxFile cdx(fd);
    const int tag = cdx.addTag("conta", "nome+codigo", 'C', 26, makeKeys(100000));
    std::mt19937 rng(3);
    char buf[64];
    uint32_t recno = 100001;
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%-20s%06u", "CONTA", static_cast<unsigned>(rng() % 900000));
        cdx.insertKey(tag, std::string(buf, 26), recno++);
    }
    ::close(fd);
}
BENCHMARK(BM_Insert)->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

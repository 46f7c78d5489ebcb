// What the recovery record costs a month posting of 100,000 entries: the entry file and the
// chart (with their index files) copied and flushed before the first change, then the
// files flushed and the record removed at the end. The files are filled with bytes of the
// sizes such a month has (the record does not read them as tables).
#include "engine/recovery.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace pemk::engine;

namespace {

const std::string& folder()
{
    static std::string p = [] {
        char tmpl[] = "/tmp/bench-recovery-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return p;
}

void fill(const std::string& name, size_t bytes)
{
    std::FILE* f = std::fopen((folder() + "/" + name).c_str(), "wb");
    std::string block(1 << 16, 'x');
    for (size_t done = 0; done < bytes; done += block.size())
        std::fwrite(block.data(), 1, std::min(block.size(), bytes - done), f);
    std::fclose(f);
}

void BM_RecordAndCommit(benchmark::State& state)
{
    fill("LOTE0324.DBF", 100000 * 170);  // 100,000 entries
    fill("LOTE0324.CDX", 6 << 20);
    fill("PLANO.DBF", 5000 * 1000);      // 5,000 accounts
    fill("PLANO.CDX", 1 << 20);
    for (auto _ : state) {
        Recovery rec(folder());
        rec.willChange(folder() + "/LOTE0324.DBF");
        rec.willChange(folder() + "/PLANO.DBF");
        rec.willCreate(folder() + "/DIAR0324.DBF");
        rec.commit();
    }
}
BENCHMARK(BM_RecordAndCommit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

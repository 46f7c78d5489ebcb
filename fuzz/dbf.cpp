// Opens an arbitrary byte string as a table (and, when the input carries one, its compound
// index) and walks it: every record, every field, every tag, a few seeks. Any failure must
// be an XbaseError, never a crash or a hang.
//
// Input: 4 bytes little-endian length N, then N bytes of table file, then the index file
// (absent when nothing follows). Inputs shorter than 4 bytes are a table on their own.
#include "xbase/dbf.h"
#include "xbase/table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace pemk::xbase;

namespace {

std::string folder()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/fuzz-dbf-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void walk(Table& t)
{
    const uint32_t limit = t.recCount() + 4;
    uint32_t steps = 0;
    for (t.goTop(); !t.eof() && steps < limit; t.skip(), ++steps) {
        for (int i = 1; i <= t.fieldCount(); ++i) {
            (void)t.raw(i);
            const FieldDef& f = t.field(i);
            if (f.type == 'N')
                (void)t.scaled(i), (void)t.number(i);
            else if (f.type == 'D')
                (void)t.date(i);
            else if (f.type == 'L')
                (void)t.logical(i);
        }
    }
    t.goBottom();
    t.skip(-1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t dbfSize = size;
    const uint8_t* dbf = data;
    const uint8_t* cdx = nullptr;
    size_t cdxSize = 0;
    if (size >= 4) {
        size_t n = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 |
                   size_t(data[3]) << 24;
        dbf = data + 4;
        dbfSize = std::min(n, size - 4);
        cdx = dbf + dbfSize;
        cdxSize = size - 4 - dbfSize;
    }
    try {
        (void)parseDbfHeader(dbf, dbfSize);
    } catch (const XbaseError&) {
    }
    const std::string p = folder() + "/T.DBF", ip = folder() + "/T.CDX";
    writeFile(p, dbf, dbfSize);
    if (cdxSize)
        writeFile(ip, cdx, cdxSize);
    else
        ::unlink(ip.c_str());
    try {
        auto r = Table::open(p, OpenMode::Exclusive);
        if (r.table) {
            Table& t = *r.table;
            walk(t);
            for (int tag = 1; tag <= t.tagCount() && tag <= 4; ++tag) {
                t.setOrder(tag);
                walk(t);
                t.goTop();
                std::string key = t.currentKey();
                t.seekRaw(key);
                t.seekRaw(key.substr(0, key.size() / 2), true);
            }
        }
    } catch (const XbaseError&) {
    }
    return 0;
}

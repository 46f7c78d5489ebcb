// Opens arbitrary bytes as a compound index, checks it and walks every tag; the only
// acceptable failure is CdxFormatError. Maintenance calls run on files that passed the check.
#include "xbase/cdx.h"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

using namespace pemk::xbase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    int fd = ::memfd_create("cdx", 0);
    if (fd < 0) {
        return 0;
    }
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    try {
        CdxFile cdx(fd);
        for (int t = 0; t < cdx.tagCount(); ++t) {
            int steps = 0;
            for (auto e = cdx.first(t); e && steps < 200; e = cdx.next(t, *e)) {
                ++steps;
            }
            for (auto e = cdx.last(t); e && steps < 400; e = cdx.prev(t, *e)) {
                ++steps;
            }
            cdx.seekGE(t, "A");
            cdx.entries(t);
        }
        cdx.validate();
        for (int t = 0; t < cdx.tagCount(); ++t) {
            const std::string key(static_cast<size_t>(cdx.tag(t).keyLength), 'M');
            cdx.insertKey(t, key, 7);
            cdx.deleteKey(t, key, 7);
            if (auto e = cdx.first(t)) {
                cdx.deleteKey(t, e->key, e->recno);
            }
        }
        cdx.validate();
    } catch (const CdxFormatError&) {
    }
    ::close(fd);
    return 0;
}

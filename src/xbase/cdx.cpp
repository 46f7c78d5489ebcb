/*
 * Reads and writes a compound index file. A two-page file header holds a directory B-tree that
 * maps tag names to the offsets of per-tag two-page headers. Each tag header holds the root of a
 * B+-tree of fixed-length keys with record numbers. Leaves store front- and tail-compressed keys
 * behind packed (record, dup, trail) fields, while interior entries hold full keys, each the last
 * entry of its child page. Io bounds-checks page reads and writes through to the file, optionally
 * via a Cache when the file is held privately. insertInto and removeFrom go down to a leaf and
 * store() carries the change upward; addTagKeys builds a whole tag bottom-up from sorted CdxKeys.
 */
#include "xbase/cdx.h"

#include "xbase/osfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>

namespace pemk::xbase {

namespace {

// Means "no page": the sibling pointer at either end of a level, and an empty free list.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int P = CdxFile::kPageSize;
constexpr int kLeafHeader = 24;
constexpr int kLeafArea = P - kLeafHeader;  // 488
constexpr int kInteriorHeader = 12;
constexpr int kInteriorArea = P - kInteriorHeader;  // 500
// Every descent counts its levels against this, so a corrupt chain of child pointers fails instead
// of looping.
constexpr int kMaxDepth = 32;
constexpr uint16_t kFreeMark = 0xFFFF;  // attribute word of a page on our free list
constexpr int kDirKeyLength = 10;
constexpr uint8_t kDirOptions = 0xE0;   // compact, compound, structural
constexpr uint8_t kTagOptions = 0x60;   // compact, compound
constexpr uint8_t kOptionFor = 0x08;
constexpr int kKeyTypeByte = 500;       // our record of the key type inside the reserved area
constexpr int kUpdateByte = 499;        // file header: non-zero while a change is being written

using Page = std::array<uint8_t, P>;

// File-header words and leaf fields are little-endian; interior entries keep their record and
// child big-endian (be32 and putBe32).
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
void putBe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

// Every structural inconsistency throws CdxFormatError; system read and write failures throw
// ReadFailed or IoError instead.
[[noreturn]] void bad(const std::string& why)
{
    throw CdxFormatError("damaged index file: " + why);
}

// One entry: a key of the tree's keyLen bytes and its record. In an interior node, key and recno
// are the last entry of the child page at child.
struct Item {
    std::string key;
    uint32_t recno = 0;
    uint32_t child = 0;  // interior nodes only
};

// Unsigned byte order through memcmp; when one key is a prefix of the other, the shorter comes
// first: "AB" < "ABC" < "AC".
int cmpKey(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    if (n > 0) {
        int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Index order is key, then record number, so equal keys are ordered by record and no two entries
// of a tag compare equal.
int cmpEntry(std::string_view ak, uint32_t ar, std::string_view bk, uint32_t br)
{
    int c = cmpKey(ak, bk);
    if (c != 0) {
        return c;
    }
    return ar < br ? -1 : (ar > br ? 1 : 0);
}

// Compares the first key.size() bytes of an index key with a search key.
int cmpPrefix(std::string_view indexKey, std::string_view key)
{
    // Lets a short search key match every key that starts with it: index key "ABX" against "AB"
    // compares "AB" with "AB" and gives 0.
    return cmpKey(indexKey.substr(0, key.size()), key);
}

// Smallest b, at least 1, with 2^b - 1 >= v. v=10 gives 4 (15 >= 10); v=0 and v=1 both give 1.
int bitsFor(uint64_t v)
{
    int b = 1;
    while (b < 64 && (uint64_t{1} << b) - 1 < v) {
        ++b;
    }
    return b;
}

// Bit layout of a compressed leaf.
struct LeafLayout {
    int recBits = 0;
    int dupBits = 0;
    int trailBits = 0;
    int bytes = 0;
};

// Each of dup and trail needs room for counts 0..keyLen. The entry then takes whole bytes, at
// least 3, and the spare bits go to the record field, capped at 32. With keyLen 10 and max record
// 1000: dup=trail=4 bits, need 10+8=18, so 3 bytes, and recBits = 24-8 = 16.
LeafLayout leafLayout(int keyLen, uint32_t maxRecno)
{
    LeafLayout l;
    l.dupBits = l.trailBits = bitsFor(static_cast<uint64_t>(keyLen));
    const int need = bitsFor(maxRecno) + l.dupBits + l.trailBits;
    l.bytes = std::max(3, (need + 7) / 8);
    l.recBits = std::min(32, l.bytes * 8 - l.dupBits - l.trailBits);
    return l;
}

int trailCount(std::string_view key, char trail)
{
    int n = 0;
    // Counts the run of the tree's filler byte at the end of the key; an all-filler key of length
    // L gives L.
    for (size_t i = key.size(); i > 0 && key[i - 1] == trail; --i) {
        ++n;
    }
    return n;
}

int commonPrefix(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return static_cast<int>(i);
}

// Leading bytes a key shares with the previous one, limited so that neither key's trailing
// run is counted (readers that fill the trailing run with zero bytes then still agree).
int dupCount(std::string_view prev, int prevTrail, std::string_view key, int trail, int keyLen)
{
    // The limit matters when the filler shows up inside the prefix. For keyLen 4, prev "A   "
    // (trail 3) and key "A  X" (trail 0) share 3 bytes, yet only 4-3=1 may be borrowed.
    return std::min({commonPrefix(prev, key), keyLen - trail, keyLen - prevTrail});
}

} // namespace

// Where a tree lives and how its keys are read. header is the offset whose first word holds the
// root page. keyLen is the fixed key length. trail is the filler byte stripped from leaf keys and
// restored on decode: a space for character keys, a zero byte otherwise.
struct CdxFile::Tree {
    uint32_t header = 0;
    int keyLen = 0;
    char trail = ' ';
};

struct CdxFile::Node {
    uint32_t off = 0;
    uint16_t attr = 0;  // 1 root, 2 leaf
    uint32_t left = kNone;
    // left and right link the nodes of one level; the outermost nodes hold kNone.
    uint32_t right = kNone;
    std::vector<Item> items;
    int keyLen = 0;  // key length the node was decoded with
    bool leaf() const { return (attr & 2) != 0; }
    bool root() const { return (attr & 1) != 0; }
};

// Pages and decoded nodes of a file no other process can change (held exclusively):
// reads are served from memory, writes go through to the file and refresh the copy.
struct CdxFile::Cache {
    std::unordered_map<uint32_t, std::array<uint8_t, CdxFile::kPageSize>> pages;
    std::unordered_map<uint32_t, std::shared_ptr<const CdxFile::Node>> nodes;
    static constexpr size_t kMaxPages = 65536;  // 32 MB of pages, then start afresh
    uint64_t writes = 0;  // counts every write: a place kept from before a write is stale
    // The leaf and item the last move of a tag ended on, so that the next step goes on
    // from there instead of going down from the root again. The leaves met while stepping
    // are held here only, not kept among the nodes: a whole pass does not fill memory.
    struct Place {
        int tag = -1;
        std::shared_ptr<const CdxFile::Node> leaf;
        size_t at = 0;
        // A copy of Cache::writes taken when the place was remembered; any later write makes the
        // two differ and the place unusable.
        uint64_t writes = 0;
    } place;
};

namespace {

using Tree = CdxFile::Tree;
using Node = CdxFile::Node;
using Cache = CdxFile::Cache;
using NodeRef = std::shared_ptr<const Node>;

// Page access on the caller's descriptor; every read is bounds-checked against the size
// the file had at the start of the call (plus what this call appended).
struct Io {
    int fd;
    // A reference to the caller's size, so pages appended by write() are visible to later bounds
    // checks and to the CdxFile's fileSize_.
    uint64_t& size;
    Cache* cache = nullptr;

    // Loops because a single read may return fewer bytes than asked. A zero return means the file
    // ended before the expected bytes and is treated as damage.
    void readFile(uint64_t off, void* buf, size_t n) const
    {
        auto* p = static_cast<uint8_t*>(buf);
        while (n > 0) {
            const int64_t r = os::readAt(fd, p, n, off);
            if (r < 0) {
                // The system would not read it: a failure, not a damaged file.
                const int error = errno;
                throw ReadFailed({}, error);
            }
            if (r == 0) {
                bad("short read");
            }
            p += r;
            off += static_cast<uint64_t>(r);
            n -= static_cast<size_t>(r);
        }
    }

    void read(uint64_t off, void* buf, size_t n) const
    {
        // Written as n > size - off, after off <= size is known, so no sum can overflow.
        if (off > size || n > size - off) {
            bad("read past the end of the file");
        }
        if (cache == nullptr) {
            readFile(off, buf, n);
            return;
        }
        auto* p = static_cast<uint8_t*>(buf);
        while (n > 0) {
            // Pages are cached whole and keyed by their start. The last page of a file that does
            // not end on a page boundary is read only up to size, and its rest stays zero.
            const uint32_t pageOff = static_cast<uint32_t>(off / P * P);
            const size_t in = static_cast<size_t>(off - pageOff);
            const size_t take = std::min(n, static_cast<size_t>(P) - in);
            auto it = cache->pages.find(pageOff);
            if (it == cache->pages.end()) {
                // At the bound, both maps are dropped together rather than evicting single pages.
                if (cache->pages.size() >= Cache::kMaxPages) {
                    cache->pages.clear();
                    cache->nodes.clear();
                }
                Page pg{};
                readFile(pageOff, pg.data(), static_cast<size_t>(std::min<uint64_t>(P, size - pageOff)));
                it = cache->pages.emplace(pageOff, pg).first;
            }
            std::memcpy(p, it->second.data() + in, take);
            p += take;
            off += take;
            n -= take;
        }
    }

    // Keeps the cached copy of written pages equal to the file.
    void written(uint64_t off, const uint8_t* p, size_t n)
    {
        // Every write bumps the counter, so any remembered place is stale from now on.
        ++cache->writes;
        while (n > 0) {
            const uint32_t pageOff = static_cast<uint32_t>(off / P * P);
            const size_t in = static_cast<size_t>(off - pageOff);
            const size_t take = std::min(n, static_cast<size_t>(P) - in);
            // The decoded node of each touched page is dropped. Only pages already cached are
            // patched; a page not yet read is left to be read from the file later.
            cache->nodes.erase(pageOff);
            auto it = cache->pages.find(pageOff);
            if (it != cache->pages.end()) {
                std::memcpy(it->second.data() + in, p, take);
            }
            p += take;
            off += take;
            n -= take;
        }
    }

    void write(uint64_t off, const void* buf, size_t n)
    {
        if (cache != nullptr) {
            written(off, static_cast<const uint8_t*>(buf), n);
        }
        const auto* p = static_cast<const uint8_t*>(buf);
        uint64_t at = off;
        size_t left = n;
        while (left > 0) {
            const int64_t r = os::writeAt(fd, p, left, at);
            // Zero or negative counts as failure, so the loop cannot spin on a write that makes no
            // progress.
            if (r <= 0) {
                const int error = errno;
                throw IoError(std::string("cannot write index file: ") + std::strerror(error), error);
            }
            p += r;
            at += static_cast<uint64_t>(r);
            left -= static_cast<size_t>(r);
        }
        // A write past the old end grows the known size; allocPage relies on this when it appends.
        size = std::max(size, off + n);
    }

    void checkNodeOffset(uint32_t off) const
    {
        // A node page must be page-aligned, lie past the two file-header pages at 0 and P, and end
        // inside the file.
        if (off == kNone || off % P != 0 || off < 2 * P || uint64_t{off} + P > size) {
            bad("page pointer " + std::to_string(off) + " out of range");
        }
    }

    Page page(uint32_t off) const
    {
        checkNodeOffset(off);
        Page pg;
        read(off, pg.data(), P);
        return pg;
    }

    // A page read from the file, not kept in the cache.
    Page pageUncached(uint32_t off) const
    {
        checkNodeOffset(off);
        Page pg;
        readFile(off, pg.data(), P);
        return pg;
    }

    void writePage(uint32_t off, const Page& pg) { write(off, pg.data(), P); }

    uint32_t u32(uint64_t off) const
    {
        uint8_t b[4];
        read(off, b, 4);
        return le32(b);
    }

    void putU32(uint64_t off, uint32_t v)
    {
        uint8_t b[4];
        put32(b, v);
        write(off, b, 4);
    }
};

// Turns one page into a Node, throwing on any count or layout that would read outside the page.
// Interior entries are fixed-width. A leaf has an info array of `bytes`-wide entries from byte 24
// upward, while the stored key bytes are packed downward from the page end.
Node decode(const Page& pg, uint32_t off, const Tree& t)
{
    Node n;
    n.off = off;
    n.attr = le16(pg.data());
    // Only the root bit (1) and the leaf bit (2) may be set, so values above 3 are refused.
    if (n.attr > 3) {
        bad("bad node attribute at " + std::to_string(off));
    }
    const int count = le16(pg.data() + 2);
    n.left = le32(pg.data() + 4);
    n.right = le32(pg.data() + 8);
    const int L = t.keyLen;
    if (!n.leaf()) {
        // Each interior entry takes L+8 bytes; for L=10 that is 18 bytes, so at most 500/18 = 27
        // entries.
        if (count * (L + 8) > kInteriorArea) {
            bad("too many keys in interior node");
        }
        n.items.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const uint8_t* e = pg.data() + kInteriorHeader + i * (L + 8);
            Item& it = n.items[static_cast<size_t>(i)];
            it.key.assign(reinterpret_cast<const char*>(e), static_cast<size_t>(L));
            it.recno = be32(e + L);
            it.child = be32(e + L + 4);
        }
        return n;
    }
    // An empty leaf, such as an empty root, has no layout to check.
    if (count == 0) {
        return n;
    }
    // The bit counts and entry width are read from bytes 20..23; the masks stored at 14..19 are
    // not used.
    const int recBits = pg[20], dupBits = pg[21], trailBits = pg[22], bytes = pg[23];
    if (bytes < 1 || bytes > 8 || recBits < 1 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
        recBits + dupBits + trailBits > bytes * 8) {
        bad("bad leaf layout");
    }
    const int infoEnd = kLeafHeader + count * bytes;
    if (infoEnd > P) {
        bad("too many keys in leaf");
    }
    const uint64_t recMask = (uint64_t{1} << recBits) - 1;
    const uint64_t dupMask = (uint64_t{1} << dupBits) - 1;
    const uint64_t trailMask = (uint64_t{1} << trailBits) - 1;
    // Sized before the loop, so the pointer prev into the previous item's key stays valid while
    // later items are filled.
    n.items.resize(static_cast<size_t>(count));
    int pos = P;
    const std::string* prev = nullptr;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = pg.data() + kLeafHeader + i * bytes;
        uint64_t v = 0;
        // Assembles the little-endian info entry: the record is in the low recBits, dup above it,
        // trail above dup.
        for (int b = bytes - 1; b >= 0; --b) {
            v = (v << 8) | e[b];
        }
        const uint32_t rec = static_cast<uint32_t>(v & recMask);
        const int dup = static_cast<int>((v >> recBits) & dupMask);
        const int trail = static_cast<int>((v >> (recBits + dupBits)) & trailMask);
        // The first key of a leaf has no predecessor to borrow from, and borrowed plus filler
        // bytes may not exceed the key length.
        if (dup + trail > L || (i == 0 && dup > 0)) {
            bad("bad key compression counts");
        }
        const int stored = L - dup - trail;
        // Keys grow down from the page end and must not reach the info array.
        if (pos - stored < infoEnd) {
            bad("leaf keys overlap");
        }
        pos -= stored;
        Item& it = n.items[static_cast<size_t>(i)];
        it.key.reserve(static_cast<size_t>(L));
        if (dup > 0) {
            // The dup leading bytes are copied from the previous key, then the stored bytes
            // follow, then trail filler bytes.
            it.key.assign(*prev, 0, static_cast<size_t>(dup));
        }
        it.key.append(reinterpret_cast<const char*>(pg.data() + pos), static_cast<size_t>(stored));
        it.key.append(static_cast<size_t>(trail), t.trail);
        it.recno = rec;
        prev = &it.key;
    }
    return n;
}

// Encodes a leaf of `count` keys; keyAt(i) gives key i (keyLen bytes), recAt(i) its record.
template <class KeyAt, class RecAt>
bool encodeLeafWith(size_t count, KeyAt keyAt, RecAt recAt, uint16_t attr, uint32_t left, uint32_t right,
                    const Tree& t, Page& pg)
{
    // Fills pg and returns false when the entries do not fit, which makes store() split the node.
    // The layout comes from the largest record in this leaf, so one entry width serves all its
    // keys.
    pg.fill(0);
    const int L = t.keyLen;
    uint32_t maxRec = 0;
    for (size_t i = 0; i < count; ++i) {
        maxRec = std::max(maxRec, recAt(i));
    }
    const LeafLayout lay = leafLayout(L, maxRec);
    int pos = P;
    // For example, 3-byte entries and 100 keys end the info array at byte 24 + 300 = 324.
    const int infoEnd = kLeafHeader + static_cast<int>(count) * lay.bytes;
    if (infoEnd > P) {
        return false;
    }
    int prevTrail = 0;
    std::string_view prevKey;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view key = keyAt(i);
        const int trail = trailCount(key, t.trail);
        // The same dup and trail rules as decode() reads, so a round trip restores every key
        // exactly.
        const int dup = i == 0 ? 0 : dupCount(prevKey, prevTrail, key, trail, L);
        const int stored = L - dup - trail;
        if (pos - stored < infoEnd) {
            return false;
        }
        pos -= stored;
        std::memcpy(pg.data() + pos, key.data() + dup, static_cast<size_t>(stored));
        const uint64_t v = uint64_t{recAt(i)} | (uint64_t(dup) << lay.recBits) |
                           (uint64_t(trail) << (lay.recBits + lay.dupBits));
        uint8_t* e = pg.data() + kLeafHeader + i * static_cast<size_t>(lay.bytes);
        for (int b = 0; b < lay.bytes; ++b) {
            e[b] = static_cast<uint8_t>(v >> (8 * b));
        }
        prevTrail = trail;
        prevKey = key;
    }
    put16(pg.data(), attr);
    put16(pg.data() + 2, static_cast<uint16_t>(count));
    put32(pg.data() + 4, left);
    put32(pg.data() + 8, right);
    // The count of free bytes between the info array and the lowest stored key.
    put16(pg.data() + 12, static_cast<uint16_t>(pos - infoEnd));
    // Masks and bit counts are both written, although decode() reads only the counts at 20..23.
    put32(pg.data() + 14, static_cast<uint32_t>((uint64_t{1} << lay.recBits) - 1));
    pg[18] = static_cast<uint8_t>((1u << lay.dupBits) - 1);
    pg[19] = static_cast<uint8_t>((1u << lay.trailBits) - 1);
    pg[20] = static_cast<uint8_t>(lay.recBits);
    pg[21] = static_cast<uint8_t>(lay.dupBits);
    pg[22] = static_cast<uint8_t>(lay.trailBits);
    pg[23] = static_cast<uint8_t>(lay.bytes);
    return true;
}

bool encodeLeaf(const Item* items, size_t count, uint16_t attr, uint32_t left, uint32_t right,
                const Tree& t, Page& pg)
{
    return encodeLeafWith(
        count, [items](size_t i) { return std::string_view(items[i].key); },
        [items](size_t i) { return items[i].recno; }, attr, left, right, t, pg);
}

// Each entry is the full key, then the record and the child as big-endian words; false when
// count*(L+8) exceeds the 500-byte area.
bool encodeInterior(const Item* items, size_t count, uint16_t attr, uint32_t left, uint32_t right,
                    const Tree& t, Page& pg)
{
    pg.fill(0);
    const int L = t.keyLen;
    if (static_cast<int>(count) * (L + 8) > kInteriorArea) {
        return false;
    }
    put16(pg.data(), attr);
    put16(pg.data() + 2, static_cast<uint16_t>(count));
    put32(pg.data() + 4, left);
    put32(pg.data() + 8, right);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* e = pg.data() + kInteriorHeader + i * static_cast<size_t>(L + 8);
        std::memcpy(e, items[i].key.data(), static_cast<size_t>(L));
        putBe32(e + L, items[i].recno);
        putBe32(e + L + 4, items[i].child);
    }
    return true;
}

bool encode(const Node& n, const Tree& t, Page& pg)
{
    return n.leaf() ? encodeLeaf(n.items.data(), n.items.size(), n.attr, n.left, n.right, t, pg)
                    : encodeInterior(n.items.data(), n.items.size(), n.attr, n.left, n.right, t, pg);
}

// A node as stored; with a cache, decoded once and shared until its page is written.
NodeRef nodeAt(const Io& io, const Tree& t, uint32_t off)
{
    if (io.cache != nullptr) {
        auto it = io.cache->nodes.find(off);
        if (it != io.cache->nodes.end() && it->second->keyLen == t.keyLen) {
            return it->second;
        }
    }
    auto n = std::make_shared<Node>(decode(io.page(off), off, t));
    n->keyLen = t.keyLen;
    if (io.cache != nullptr) {
        io.cache->nodes[off] = n;
    }
    return n;
}

Node readNode(const Io& io, const Tree& t, uint32_t off)
{
    return *nodeAt(io, t, off);
}

// The root is the first word of the tree's header; a root offset that is out of range throws.
uint32_t rootOf(const Io& io, const Tree& t)
{
    const uint32_t r = io.u32(t.header);
    io.checkNodeOffset(r);
    return r;
}

// Free pages are chained through the list head in the file header (offset 4).
uint32_t allocPage(Io& io)
{
    const uint32_t head = io.u32(4);
    if (head != kNone) {
        bool ok = head % P == 0 && head >= 2 * P && uint64_t{head} + P <= io.size;
        if (ok) {
            Page pg;
            io.read(head, pg.data(), P);
            if (le16(pg.data()) == kFreeMark) {
                io.putU32(4, le32(pg.data() + 4));
                return head;
            }
        }
        io.putU32(4, kNone);  // a list we cannot follow is dropped, never trusted
    }
    // Otherwise a page is appended at the size rounded up to a page boundary: with 512-byte pages
    // a size of 3000 gives 3072.
    uint32_t off = static_cast<uint32_t>((io.size + P - 1) / P * P);
    // Keeps every page offset, and the end of the page, below kNone.
    if (uint64_t{off} + P >= kNone) {
        throw XbaseError("index file too large");
    }
    Page zero{};
    // The zero page is written at once, so the file and io.size grow before the caller fills the
    // page.
    io.writePage(off, zero);
    return off;
}

// Pushes the page on the free list: the mark in its attribute word, the old head at +4, and the
// page as the new head at header offset 4.
void freePage(Io& io, uint32_t off)
{
    Page pg{};
    put16(pg.data(), kFreeMark);
    put32(pg.data() + 4, io.u32(4));
    io.writePage(off, pg);
    io.putU32(4, off);
}

// at is 4 for a node's left pointer and 8 for its right pointer.
void patchLink(Io& io, uint32_t off, int at, uint32_t value)
{
    io.checkNodeOffset(off);
    io.putU32(uint64_t{off} + static_cast<uint64_t>(at), value);
}

// A node on the way down to a leaf: shared as read until it has to change.
struct Step {
    NodeRef ref;
    size_t idx;
    std::optional<Node> own;
    Node& node()
    {
        if (!own) {
            own = *ref;
        }
        return *own;
    }
    const Node& view() const { return own ? *own : *ref; }
};

// After a node was written: with a cache, its decoded form is kept for the next change.
void keep(const Io& io, const Tree& t, Node&& n)
{
    if (io.cache != nullptr) {
        n.keyLen = t.keyLen;
        const uint32_t off = n.off;
        io.cache->nodes[off] = std::make_shared<const Node>(std::move(n));
    }
}

// In a descent this is the first high key at or above the entry, which names the child whose range
// holds it.
size_t firstAtLeast(const Node& n, std::string_view key, uint32_t rec)
{
    size_t i = 0;
    while (i < n.items.size() && cmpEntry(n.items[i].key, n.items[i].recno, key, rec) < 0) {
        ++i;
    }
    return i;
}

// Binary search for the slot just past any equal entry; insertInto uses it for the insertion
// point.
size_t firstGreater(const Node& n, std::string_view key, uint32_t rec)
{
    auto it = std::upper_bound(n.items.begin(), n.items.end(), 0, [&](int, const Item& x) {
        return cmpEntry(key, rec, x.key, x.recno) < 0;
    });
    return static_cast<size_t>(it - n.items.begin());
}

// Writes a changed node and carries its effects upwards: new high keys into the parents,
// splits of nodes that no longer fit, a new root when the root splits.
void store(Io& io, const Tree& t, std::vector<Step>& path, Node node)
{
    for (;;) {
        Page pg;
        // Each pass of the loop handles one level: write the node if it fits, else split it, then
        // move up to the parent.
        if (encode(node, t, pg)) {
            io.writePage(node.off, pg);
            // A root, or a node left empty, has no parent high key to update.
            if (path.empty() || node.items.empty()) {
                keep(io, t, std::move(node));
                return;
            }
            Step& up = path.back();
            const Item& was = up.view().items[up.idx];
            const Item& mx = node.items.back();
            // The high key in the parent is unchanged, so nothing above needs rewriting.
            if (was.key == mx.key && was.recno == mx.recno) {
                keep(io, t, std::move(node));
                return;
            }
            // The new last entry becomes the parent's high key, and the parent becomes the node to
            // write on the next pass.
            Item& e = up.node().items[up.idx];
            e.key = mx.key;
            e.recno = mx.recno;
            keep(io, t, std::move(node));
            node = std::move(up.node());
            path.pop_back();
            continue;
        }
        const size_t n = node.items.size();
        // A single entry that does not fit cannot be split.
        if (n < 2) {
            throw XbaseError("index key does not fit in a page");
        }
        // Split point: as even as possible, both halves must fit.
        Node right;
        // Both halves lose the root bit; a new root is made above them when the node was the root.
        right.attr = static_cast<uint16_t>(node.attr & ~1);
        const bool wasRoot = node.root();
        node.attr = static_cast<uint16_t>(node.attr & ~1);
        Page lp, rp;
        // Trial encodes start at the middle and move the split toward the side that overflows.
        // With n=10, s starts at 5 and drops to 4 if the left five do not fit. The tries are
        // bounded by n.
        size_t s = n / 2;
        bool done = false;
        for (size_t tries = 0; tries < n && !done; ++tries) {
            const bool lok = node.leaf() ? encodeLeaf(node.items.data(), s, node.attr, 0, 0, t, lp)
                                         : encodeInterior(node.items.data(), s, node.attr, 0, 0, t, lp);
            const bool rok = node.leaf()
                                 ? encodeLeaf(node.items.data() + s, n - s, right.attr, 0, 0, t, rp)
                                 : encodeInterior(node.items.data() + s, n - s, right.attr, 0, 0, t, rp);
            if (lok && rok) {
                done = true;
            } else if (!lok && s > 1) {
                --s;
            } else if (!rok && s + 1 < n) {
                ++s;
            } else {
                break;
            }
        }
        if (!done) {
            throw XbaseError("index node cannot be split");
        }
        // The new right page is allocated only after a workable split is known.
        right.off = allocPage(io);
        right.items.assign(std::make_move_iterator(node.items.begin() + static_cast<long>(s)),
                           std::make_move_iterator(node.items.end()));
        node.items.resize(s);
        right.left = node.off;
        right.right = node.right;
        node.right = right.off;
        if (right.right != kNone) {
            // The old right neighbour's left pointer now names the new page.
            patchLink(io, right.right, 4, right.off);
        }
        // Re-encoded with the real sibling links, since the trial encodes used 0 for them.
        encode(right, t, rp);
        io.writePage(right.off, rp);
        encode(node, t, lp);
        io.writePage(node.off, lp);
        Item lmax{node.items.back().key, node.items.back().recno, node.off};
        Item rmax{right.items.back().key, right.items.back().recno, right.off};
        if (wasRoot) {
            Node root;
            root.off = allocPage(io);
            root.attr = 1;
            root.items.push_back(std::move(lmax));
            root.items.push_back(std::move(rmax));
            Page pg2;
            if (!encode(root, t, pg2)) {
                throw XbaseError("index key does not fit in a page");
            }
            io.writePage(root.off, pg2);
            // The header now names the new root; the old root page stays in use as the left half.
            io.putU32(t.header, root.off);
            return;
        }
        Step& up = path.back();
        // The parent's entry becomes the left half's high key, and the right half's entry is
        // inserted after it; a parent that overflows splits on the next pass.
        up.node().items[up.idx] = std::move(lmax);
        up.node().items.insert(up.node().items.begin() + static_cast<long>(up.idx) + 1, std::move(rmax));
        node = std::move(up.node());
        path.pop_back();
    }
}

void insertInto(Io& io, const Tree& t, const std::string& key, uint32_t rec)
{
    std::vector<Step> path;
    NodeRef at = nodeAt(io, t, rootOf(io, t));
    while (!at->leaf()) {
        if (path.size() >= kMaxDepth) {
            bad("tree too deep");
        }
        if (at->items.empty()) {
            bad("empty interior node");
        }
        // Clamped to the last child when the new entry is above every high key, so it goes into
        // the rightmost leaf and store() raises the high keys on the way up.
        size_t i = std::min(firstAtLeast(*at, key, rec), at->items.size() - 1);
        const uint32_t child = at->items[i].child;
        path.push_back({std::move(at), i, {}});
        at = nodeAt(io, t, child);
    }
    Node node = *at;
    // The shared reference is released before the change.
    at.reset();
    const size_t pos = firstGreater(node, key, rec);
    node.items.insert(node.items.begin() + static_cast<long>(pos), Item{key, rec, 0});
    store(io, t, path, std::move(node));
}

bool removeFrom(Io& io, const Tree& t, const std::string& key, uint32_t rec)
{
    std::vector<Step> path;
    NodeRef at = nodeAt(io, t, rootOf(io, t));
    while (!at->leaf()) {
        if (path.size() >= kMaxDepth) {
            bad("tree too deep");
        }
        if (at->items.empty()) {
            bad("empty interior node");
        }
        const size_t i = firstAtLeast(*at, key, rec);
        // The entry is above every high key, so it is not in the tag and nothing is changed.
        if (i >= at->items.size()) {
            return false;
        }
        const uint32_t child = at->items[i].child;
        path.push_back({std::move(at), i, {}});
        at = nodeAt(io, t, child);
    }
    Node node = *at;
    at.reset();
    const size_t j = firstAtLeast(node, key, rec);
    // Only an exact key-and-record match is removed; otherwise false and the file is untouched.
    if (j >= node.items.size() || node.items[j].key != key || node.items[j].recno != rec) {
        return false;
    }
    node.items.erase(node.items.begin() + static_cast<long>(j));
    // An emptied node leaves the tree: unlinked from its neighbours, its page freed, its
    // entry removed from the parent (which may empty in turn).
    while (node.items.empty() && !path.empty()) {
        if (node.left != kNone) {
            patchLink(io, node.left, 8, node.right);
        }
        if (node.right != kNone) {
            patchLink(io, node.right, 4, node.left);
        }
        freePage(io, node.off);
        Step& up = path.back();
        up.node().items.erase(up.node().items.begin() + static_cast<long>(up.idx));
        node = std::move(up.node());
        path.pop_back();
    }
    if (node.items.empty()) {  // the root lost its last key: an empty root leaf
        node.attr = 3;
        node.left = node.right = kNone;
    }
    store(io, t, path, std::move(node));
    return true;
}

// Walks to the neighbour leaf in one direction until one holds keys; bounded by the
// number of pages, so a cycle of sibling pointers cannot hang.
NodeRef walk(const Io& io, const Tree& t, NodeRef from, bool toRight)
{
    // Allows one step per page of the file; more steps than pages means the sibling chain has a
    // cycle.
    uint64_t steps = io.size / P + 1;
    while (steps-- > 0) {
        const uint32_t nxt = toRight ? from->right : from->left;
        if (nxt == kNone) {
            return nullptr;
        }
        from = nodeAt(io, t, nxt);
        if (!from->leaf()) {
            bad("sibling of a leaf is not a leaf");
        }
        if (!from->items.empty()) {
            return from;
        }
    }
    bad("cycle in sibling pointers");
}

CdxEntry toEntry(const Item& it) { return CdxEntry{it.key, it.recno}; }

// The first item of a node for which `atLeast` holds; the items are in index order, so the
// predicate is false then true along them and a binary search finds it.
template <class Pred>
std::vector<Item>::const_iterator firstWhere(const std::vector<Item>& items, Pred atLeast)
{
    return std::partition_point(items.begin(), items.end(), [&](const Item& it) { return !atLeast(it); });
}

} // namespace

// The keys of a tag build, sorted into index order (key bytes, then record number). Each
// key is held as a small handle: its first bytes as up to four big-endian words, its record
// number and its place; only longer keys keep their remaining bytes beside the handles.
struct CdxKeys::Sorter {
    virtual ~Sorter() = default;
    virtual size_t size() const = 0;
    virtual void add(std::string_view key, uint32_t recno) = 0;
    virtual void sort() = 0;
    // Writes key i (keyLength bytes) to `out`.
    virtual void key(size_t i, char* out) const = 0;
    virtual uint32_t recno(size_t i) const = 0;
    // The largest record added; addTagKeys sizes every leaf entry from it.
    uint32_t maxRecno = 0;
};

namespace {

// Holds the key head in W big-endian 64-bit words, so comparing words in order gives the same
// result as comparing bytes.
template <int W>
class WordSorter final : public CdxKeys::Sorter {
public:
    struct Handle {
        uint64_t k[W];
        uint32_t recno;
        uint32_t at;
    };

    WordSorter(int keyLength, size_t expected) : L_(static_cast<size_t>(keyLength))
    {
        handles_.reserve(expected);
        if (L_ > 8 * W) {
            tail_.reserve(expected * (L_ - 8 * W));
        }
    }

    size_t size() const override { return handles_.size(); }

    void add(std::string_view key, uint32_t recno) override
    {
        Handle h;
        const size_t head = std::min<size_t>(L_, 8 * W);
        const auto* p = reinterpret_cast<const uint8_t*>(key.data());
        for (size_t w = 0; w < W; ++w) {
            uint64_t v = 0;
            for (size_t b = 0; b < 8; ++b) {
                const size_t at = w * 8 + b;
                // Bytes past the key are zero in every handle, and all keys have one length, so
                // they never decide an order.
                v = (v << 8) | (at < head ? p[at] : 0u);
            }
            h.k[w] = v;
        }
        h.recno = recno;
        // The insertion position, which is also the index of this key's bytes in tail_.
        h.at = static_cast<uint32_t>(handles_.size());
        handles_.push_back(h);
        if (L_ > head) {
            tail_.append(key.substr(head));
        }
        maxRecno = std::max(maxRecno, recno);
    }

    void sort() override
    {
        const size_t rest = L_ > 8 * W ? L_ - 8 * W : 0;
        auto less = [this, rest](const Handle& x, const Handle& y) {
            for (size_t w = 0; w < W; ++w) {
                if (x.k[w] != y.k[w]) {
                    return x.k[w] < y.k[w];
                }
            }
            if (rest > 0) {
                // Only keys longer than 8*W bytes reach here: for W=4, keys over 32 bytes.
                const int c = std::memcmp(tail_.data() + size_t(x.at) * rest, tail_.data() + size_t(y.at) * rest, rest);
                if (c != 0) {
                    return c < 0;
                }
            }
            return x.recno < y.recno;
        };
        // Input that is already in index order, such as keys added in record order with rising
        // keys, skips the sort.
        if (std::is_sorted(handles_.begin(), handles_.end(), less)) {
            return;
        }
        // Keys that come grouped by their first word (a journal in date order, keyed by
        // date first) are sorted group by group.
        const auto byFirst = [](const Handle& x, const Handle& y) { return x.k[0] < y.k[0]; };
        if (!std::is_sorted(handles_.begin(), handles_.end(), byFirst)) {
            std::sort(handles_.begin(), handles_.end(), less);
            return;
        }
        // Sorted by first word, so each group is a contiguous run that upper_bound can find.
        for (auto from = handles_.begin(); from != handles_.end();) {
            const auto to = std::upper_bound(from, handles_.end(), *from, byFirst);
            std::sort(from, to, less);
            from = to;
        }
    }

    void key(size_t i, char* out) const override
    {
        const Handle& h = handles_[i];
        const size_t head = std::min<size_t>(L_, 8 * W);
        for (size_t b = 0; b < head; ++b) {
            // Undoes the packing: byte b sits in bits 56-8*(b%8) of word b/8.
            out[b] = static_cast<char>(h.k[b / 8] >> (56 - 8 * (b % 8)));
        }
        if (L_ > head) {
            const size_t rest = L_ - head;
            std::memcpy(out + head, tail_.data() + size_t(h.at) * rest, rest);
        }
    }

    uint32_t recno(size_t i) const override { return handles_[i].recno; }

private:
    size_t L_;
    std::vector<Handle> handles_;
    std::string tail_;  // the bytes of each key beyond the words, when there are any
};

std::unique_ptr<CdxKeys::Sorter> makeSorter(int keyLength, size_t expected)
{
    // W is the key length in 8-byte words, capped at 4. keyLength 10 gives 2; keyLength 40 gives
    // 4, with 8 bytes per key in the tail.
    switch ((std::max(keyLength, 1) + 7) / 8) {
    case 1:
        return std::make_unique<WordSorter<1>>(keyLength, expected);
    case 2:
        return std::make_unique<WordSorter<2>>(keyLength, expected);
    case 3:
        return std::make_unique<WordSorter<3>>(keyLength, expected);
    default:
        return std::make_unique<WordSorter<4>>(keyLength, expected);
    }
}

// Remembers the leaf and item a move ended on (with a cache only).
void remember(const Io& io, int tag, NodeRef leaf, size_t at)
{
    if (io.cache != nullptr) {
        io.cache->place = Cache::Place{tag, std::move(leaf), at, io.cache->writes};
    }
}

void forget(const Io& io)
{
    if (io.cache != nullptr) {
        io.cache->place = Cache::Place{};
    }
}

// Finds the first entry for which `atLeast` holds (a predicate that is false then true
// along the index order).
template <class Pred>
std::optional<CdxEntry> lowerBound(const Io& io, const Tree& t, Pred atLeast, int tag = -1)
{
    // A fresh descent drops the old place first, so a search that finds nothing leaves no place
    // behind.
    forget(io);
    NodeRef node = nodeAt(io, t, rootOf(io, t));
    for (int depth = 0; !node->leaf(); ++depth) {
        if (depth >= kMaxDepth) {
            bad("tree too deep");
        }
        // A page of no keys (zeroed, say) would end the walk here as if the tag ended.
        if (node->items.empty()) {
            bad("empty interior node");
        }
        auto it = firstWhere(node->items, atLeast);
        // No high key satisfies the predicate, so no entry of the tag does.
        if (it == node->items.end()) {
            return std::nullopt;
        }
        node = nodeAt(io, t, it->child);
    }
    auto it = firstWhere(node->items, atLeast);
    if (it != node->items.end()) {
        remember(io, tag, node, static_cast<size_t>(it - node->items.begin()));
        return toEntry(*it);
    }
    // No match in this leaf: the answer is the first entry of the next non-empty leaf to the
    // right.
    auto nb = walk(io, t, std::move(node), true);
    if (!nb) {
        return std::nullopt;
    }
    remember(io, tag, nb, 0);
    return toEntry(nb->items.front());
}

// The last entry for which `atLeast` fails.
template <class Pred>
std::optional<CdxEntry> lastBefore(const Io& io, const Tree& t, Pred atLeast, int tag = -1)
{
    forget(io);
    NodeRef node = nodeAt(io, t, rootOf(io, t));
    for (int depth = 0; !node->leaf(); ++depth) {
        if (depth >= kMaxDepth) {
            bad("tree too deep");
        }
        if (node->items.empty()) {
            bad("empty interior node");
        }
        // The child that holds the first matching entry; when none matches, the last child, whose
        // entries all fail the predicate.
        auto it = firstWhere(node->items, atLeast);
        if (it == node->items.end()) {
            --it;
        }
        node = nodeAt(io, t, it->child);
    }
    auto it = firstWhere(node->items, atLeast);
    // The entry just before the first match in this leaf; when the first match is at the start,
    // the last entry of the next non-empty leaf to the left.
    if (it != node->items.begin()) {
        remember(io, tag, node, static_cast<size_t>(it - 1 - node->items.begin()));
        return toEntry(*(it - 1));
    }
    auto nb = walk(io, t, std::move(node), false);
    if (!nb) {
        return std::nullopt;
    }
    remember(io, tag, nb, nb->items.size() - 1);
    return toEntry(nb->items.back());
}

// One step from the remembered place when it is the entry `cur` of the tag and no write
// came since: along the leaf, then to the neighbour leaf read from the file. Empty when
// there is no such place (the caller goes down from the root); holds an empty entry at the
// end of the tag.
std::optional<std::optional<CdxEntry>> stepFromPlace(const Io& io, const Tree& t, int tag, const CdxEntry& cur,
                                                     bool forward)
{
    if (io.cache == nullptr) {
        return std::nullopt;
    }
    Cache::Place& pl = io.cache->place;
    // The place is unusable when it belongs to another tag, was never set, or came before any
    // write.
    if (pl.tag != tag || !pl.leaf || pl.writes != io.cache->writes || pl.at >= pl.leaf->items.size()) {
        return std::nullopt;
    }
    const Item& here = pl.leaf->items[pl.at];
    // The caller's current entry must be exactly the remembered one, or the step would start from
    // elsewhere.
    if (here.recno != cur.recno || here.key != cur.key) {
        return std::nullopt;
    }
    if (forward ? pl.at + 1 < pl.leaf->items.size() : pl.at > 0) {
        pl.at = forward ? pl.at + 1 : pl.at - 1;
        return std::optional<CdxEntry>(toEntry(pl.leaf->items[pl.at]));
    }
    // The neighbour leaves, passing over empty ones; bounded by the number of pages.
    std::shared_ptr<const Node> from = pl.leaf;
    uint64_t steps = io.size / P + 1;
    while (steps-- > 0) {
        const uint32_t nxt = forward ? from->right : from->left;
        if (nxt == kNone) {
            // The end of the tag clears the place and returns an engaged but empty optional.
            pl = Cache::Place{};
            return std::optional<CdxEntry>();
        }
        // Neighbour leaves are decoded uncached and kept only in the place.
        auto n = std::make_shared<Node>(decode(io.pageUncached(nxt), nxt, t));
        n->keyLen = t.keyLen;
        if (!n->leaf()) {
            bad("sibling of a leaf is not a leaf");
        }
        from = std::move(n);
        if (!from->items.empty()) {
            pl.leaf = from;
            pl.at = forward ? 0 : from->items.size() - 1;
            return std::optional<CdxEntry>(toEntry(from->items[pl.at]));
        }
    }
    bad("cycle in sibling pointers");
}

// The record numbers of up to `max` entries from the remembered place on, when it is the
// entry `from` of the tag and no write came since (empty otherwise); the place stays.
std::vector<uint32_t> recnosFromPlace(const Io& io, const Tree& t, int tag, const CdxEntry& from, size_t max)
{
    std::vector<uint32_t> out;
    if (io.cache == nullptr) {
        return out;
    }
    const Cache::Place& pl = io.cache->place;
    if (pl.tag != tag || !pl.leaf || pl.writes != io.cache->writes || pl.at >= pl.leaf->items.size()) {
        return out;
    }
    const Item& here = pl.leaf->items[pl.at];
    if (here.recno != from.recno || here.key != from.key) {
        return out;
    }
    std::shared_ptr<const Node> leaf = pl.leaf;
    size_t at = pl.at;
    uint64_t steps = io.size / P + 1;
    while (out.size() < max) {
        for (; at < leaf->items.size() && out.size() < max; ++at) {
            out.push_back(leaf->items[at].recno);
        }
        if (out.size() >= max || leaf->right == kNone) {
            break;
        }
        // The same step bound as walk(), counted once per leaf followed.
        if (steps-- == 0) {
            bad("cycle in sibling pointers");
        }
        const uint32_t nxt = leaf->right;
        auto n = std::make_shared<Node>(decode(io.pageUncached(nxt), nxt, t));
        if (!n->leaf()) {
            bad("sibling of a leaf is not a leaf");
        }
        leaf = std::move(n);
        at = 0;
    }
    return out;
}

// Builds a two-page header. The root is at 0, the free-list head at 4, the key length at 12 and
// the options at 14. The second page is the expression pool: the key expression, a zero byte, the
// FOR expression, a zero byte. Offsets 504..510 hold the pool lengths.
std::array<uint8_t, 2 * P> makeHeader(uint32_t root, uint32_t freeList, int keyLen, uint8_t options,
                                      std::string_view expr, std::string_view forExpr, char keyType)
{
    std::array<uint8_t, 2 * P> h{};
    put32(h.data(), root);
    put32(h.data() + 4, freeList);
    put16(h.data() + 12, static_cast<uint16_t>(keyLen));
    h[14] = options;
    h[15] = 1;
    h[kKeyTypeByte] = static_cast<uint8_t>(keyType);
    put16(h.data() + 502, 0);  // ascending
    put16(h.data() + 504, static_cast<uint16_t>(expr.size() + 1 + forExpr.size() + 1));
    put16(h.data() + 506, static_cast<uint16_t>(forExpr.size() + 1));
    put16(h.data() + 510, static_cast<uint16_t>(expr.size() + 1));
    std::copy(expr.begin(), expr.end(), h.begin() + P);
    std::copy(forExpr.begin(), forExpr.end(), h.begin() + P + static_cast<long>(expr.size()) + 1);
    return h;
}

std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return out;
}

// Upper-cased ASCII padded with spaces, or cut, to 10 bytes: "date" gives "DATE      ".
std::string dirKey(std::string_view name)
{
    std::string k = upperAscii(name);
    k.resize(kDirKeyLength, ' ');
    return k;
}

} // namespace

// ---------------------------------------------------------------------------

void CdxFile::createEmpty(int fd)
{
    // Empties the file, writes a header whose root is the first page after the header (2*P), then
    // an empty leaf with both root and leaf bits there: a directory of no tags.
    if (!os::truncateFile(fd, 0)) {
        const int error = errno;
        throw IoError(std::string("cannot truncate index file: ") + std::strerror(error), error);
    }
    uint64_t size = 0;
    Io io{fd, size};
    auto h = makeHeader(2 * P, kNone, kDirKeyLength, kDirOptions, {}, {}, 'C');
    // The directory header keeps no key type.
    h[kKeyTypeByte] = 0;
    io.write(0, h.data(), h.size());
    Tree dir{0, kDirKeyLength, ' '};
    Page pg;
    encodeLeaf(nullptr, 0, 3, kNone, kNone, dir, pg);
    io.writePage(2 * P, pg);
}

CdxFile::CdxFile(int fd) : fd_(fd)
{
    // The directory is read at once, so a damaged or half-written file throws from the
    // constructor.
    invalidate();
}

CdxFile::~CdxFile() = default;

void CdxFile::setPrivate(bool on)
{
    if (on && !cache_) {
        // The size is read before the cache exists, since refreshSize stops asking the system once
        // there is a cache.
        refreshSize();
        cache_ = std::make_unique<Cache>();
    } else if (!on) {
        cache_.reset();
    }
}

void CdxFile::invalidate()
{
    // A private file drops everything cached and takes the size again from the file.
    if (cache_) {  // read everything afresh
        cache_.reset();
        refreshSize();
        cache_ = std::make_unique<Cache>();
    }
    loadDirectory();
    // A file whose update mark is still set is refused.
    if (interrupted()) {
        bad("a change was left half-written");
    }
}

void CdxFile::beginUpdate()
{
    const uint8_t on = 1;
    refreshSize();
    Io io{fd_, fileSize_, cache_.get()};
    // Raises the mark at byte 499 of the header; while it stays set, invalidate and quickCheck
    // refuse the file.
    io.write(kUpdateByte, &on, 1);
}

void CdxFile::endUpdate()
{
    const uint8_t off = 0;
    refreshSize();
    Io io{fd_, fileSize_, cache_.get()};
    io.write(kUpdateByte, &off, 1);
}

bool CdxFile::markedFile(const std::string& path)
{
    const int fd = os::openReadOnly(path);
    // A file that cannot be opened counts as unmarked.
    if (fd < 0)
        return false;
    uint8_t b = 0;
    const int64_t r = os::readAt(fd, &b, 1, kUpdateByte);
    os::closeFile(fd);
    return r == 1 && b != 0;
}

bool CdxFile::interrupted()
{
    uint8_t b = 0;
    const int64_t r = os::readAt(fd_, &b, 1, kUpdateByte);
    if (r < 0) {
        const int error = errno;
        throw ReadFailed({}, error);
    }
    // A short read (a file smaller than the mark's offset) counts as unmarked.
    return r == 1 && b != 0;
}

void CdxFile::refreshSize()
{
    if (cache_) {
        return;  // nobody else changes the file: the size is the one our writes left
    }
    if (!os::fileSize(fd_, fileSize_)) {
        const int error = errno;
        throw ReadFailed({}, error);
    }
}

CdxFile::Tree CdxFile::directoryTree()
{
    return Tree{0, kDirKeyLength, ' '};
}

CdxFile::Tree CdxFile::treeOf(int tag)
{
    const CdxTagInfo& info = this->tag(tag);
    // Character tags pad keys with spaces, numeric tags with zero bytes; this filler is what
    // leaves strip and restore.
    return Tree{info.headerOffset, info.keyLength, info.keyType == 'C' ? ' ' : '\0'};
}

const CdxTagInfo& CdxFile::tag(int position) const
{
    if (position < 0 || position >= static_cast<int>(tags_.size())) {
        throw XbaseError("no index tag at position " + std::to_string(position + 1));
    }
    return tags_[static_cast<size_t>(position)];
}

void CdxFile::loadDirectory()
{
    tags_.clear();
    refreshSize();
    // A file must have at least three pages (the header and a root), be a whole number of pages
    // and stay below kNone.
    if (fileSize_ < 3 * P || fileSize_ % P != 0 || fileSize_ >= kNone) {
        bad("bad file size");
    }
    Io io{fd_, fileSize_, cache_.get()};
    std::array<uint8_t, 2 * P> h;
    io.read(0, h.data(), h.size());
    // A directory key length other than 10, or a missing compound bit pair, means this is not a
    // compound index.
    if (le16(h.data() + 12) != kDirKeyLength || (h[14] & 0x60) != 0x60) {
        bad("not a compound index");
    }
    Tree dir = directoryTree();
    std::vector<CdxTagInfo> found;
    std::set<uint32_t> offsets;
    // Each directory entry's key is the tag name and its record number is the offset of the tag's
    // header.
    for (const CdxEntry& e : entries(dir)) {
        CdxTagInfo info;
        info.name = e.key;
        // Names are stored padded, so trailing spaces and zero bytes are trimmed.
        while (!info.name.empty() && (info.name.back() == ' ' || info.name.back() == '\0')) {
            info.name.pop_back();
        }
        info.headerOffset = e.recno;
        // Each header offset must be page-aligned, lie past the file header, have both its pages
        // inside the file, and appear only once.
        if (info.name.empty() || e.recno % P != 0 || e.recno < 2 * P ||
            uint64_t{e.recno} + 2 * P > fileSize_ || !offsets.insert(e.recno).second) {
            bad("bad tag directory entry");
        }
        std::array<uint8_t, 2 * P> th;
        io.read(e.recno, th.data(), th.size());
        info.keyLength = le16(th.data() + 12);
        if (info.keyLength < 1 || info.keyLength > kMaxKeyLength) {
            bad("bad key length in tag " + info.name);
        }
        const char* pool = reinterpret_cast<const char*>(th.data() + P);
        const void* z1 = std::memchr(pool, 0, P);
        if (z1 == nullptr) {
            bad("bad expression in tag " + info.name);
        }
        info.expr.assign(pool, static_cast<const char*>(z1));
        const char* f = static_cast<const char*>(z1) + 1;
        const void* z2 = std::memchr(f, 0, static_cast<size_t>(pool + P - f));
        // Without a second zero byte, the FOR expression runs to the end of the pool page.
        info.forExpr.assign(f, z2 ? static_cast<const char*>(z2) : pool + P);
        if (info.expr.empty()) {
            bad("empty key expression in tag " + info.name);
        }
        const char kt = static_cast<char>(th[kKeyTypeByte]);
        // A stored 'N' counts only with key length 8; anything else is read as character.
        info.keyType = (kt == 'N' && info.keyLength == 8) ? 'N' : 'C';
        found.push_back(std::move(info));
    }
    // Tag positions follow header offsets, not the name order of the directory; a newer tag,
    // placed at the file end, gets a later position.
    std::sort(found.begin(), found.end(),
              [](const CdxTagInfo& a, const CdxTagInfo& b) { return a.headerOffset < b.headerOffset; });
    tags_ = std::move(found);
    // Each tag's root pointer is checked here, so a bad root fails on open rather than on first
    // use.
    for (int i = 0; i < tagCount(); ++i) {
        Io io2{fd_, fileSize_, cache_.get()};
        rootOf(io2, treeOf(i));
    }
}

int CdxFile::findTag(std::string_view name) const
{
    const std::string want = upperAscii(name);
    for (size_t i = 0; i < tags_.size(); ++i) {
        // Compared case-insensitively; -1 when no tag has the name.
        if (upperAscii(tags_[i].name) == want) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CdxFile::checkTag(std::string_view name, std::string_view expr, char keyType, int keyLength,
                       std::string_view forExpr)
{
    // A name is 1..kMaxTagName characters of letters, digits and underscore.
    if (name.empty() || name.size() > kMaxTagName ||
        !std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        })) {
        throw XbaseError("invalid tag name \"" + std::string(name) + "\"");
    }
    if (keyType != 'C' && keyType != 'N') {
        throw XbaseError("invalid key type");
    }
    if (keyLength < 1 || keyLength > kMaxKeyLength || (keyType == 'N' && keyLength != 8)) {
        throw XbaseError("invalid key length " + std::to_string(keyLength));
    }
    // Both expressions and their two closing zero bytes must fit one pool page, and neither may
    // hold a zero byte of its own.
    if (expr.empty() || expr.size() + forExpr.size() + 2 > static_cast<size_t>(P) ||
        expr.find('\0') != std::string_view::npos || forExpr.find('\0') != std::string_view::npos) {
        throw XbaseError("invalid key expression");
    }
}

CdxKeys::CdxKeys(int keyLength, size_t expected)
    : keyLength_(keyLength), d_(makeSorter(keyLength, expected))
{
}
CdxKeys::~CdxKeys() = default;
CdxKeys::CdxKeys(CdxKeys&&) noexcept = default;
CdxKeys& CdxKeys::operator=(CdxKeys&&) noexcept = default;

size_t CdxKeys::size() const { return d_->size(); }

void CdxKeys::add(std::string_view key, uint32_t recno)
{
    // Every key must be exactly the declared key length.
    if (key.size() != static_cast<size_t>(keyLength_)) {
        throw XbaseError("index key of wrong length");
    }
    d_->add(key, recno);
}

int CdxFile::addTag(std::string_view name, std::string_view expr, char keyType, int keyLength,
                    std::vector<CdxEntry> keys, std::string_view forExpr)
{
    checkTag(name, expr, keyType, keyLength, forExpr);
    CdxKeys gathered(keyLength, keys.size());
    for (const CdxEntry& e : keys) {
        gathered.add(e.key, e.recno);
    }
    // The input vector is released before the build, so the keys are held only once while the tag
    // is built.
    keys.clear();
    keys.shrink_to_fit();
    return addTagKeys(name, expr, keyType, keyLength, std::move(gathered), forExpr);
}

int CdxFile::addTagKeys(std::string_view name, std::string_view expr, char keyType, int keyLength, CdxKeys keys,
                        std::string_view forExpr)
{
    checkTag(name, expr, keyType, keyLength, forExpr);
    // Reloaded so the duplicate check sees tags added since this object last read the directory.
    loadDirectory();
    if (findTag(name) >= 0) {
        throw XbaseError("index tag " + upperAscii(name) + " already exists");
    }
    if (keys.keyLength() != keyLength) {
        throw XbaseError("index key of wrong length");
    }
    const size_t L = static_cast<size_t>(keyLength);
    const uint32_t maxRec = keys.d_->maxRecno;
    // The sorter is taken out of keys, so the CdxKeys passed in is spent.
    const std::unique_ptr<CdxKeys::Sorter> items = std::move(keys.d_);
    items->sort();
    const size_t count = items->size();

    const Tree t{0, keyLength, keyType == 'C' ? ' ' : '\0'};
    // The new tag is appended from the end of the file, rounded up to a page: its header at base
    // and base+P, the leaves from base+2P, the interior levels after them.
    const uint32_t base = static_cast<uint32_t>((fileSize_ + P - 1) / P * P);

    // Leaves: filled greedily with the layout the largest record number needs.
    const int entryBytes = leafLayout(keyLength, maxRec).bytes;
    std::vector<size_t> starts{0};
    {
        std::string prev(L, '\0'), cur(L, '\0');
        int used = 0;
        size_t inLeaf = 0;
        int prevTrail = 0;
        for (size_t i = 0; i < count; ++i) {
            items->key(i, cur.data());
            const int trail = trailCount(cur, t.trail);
            int dup = inLeaf == 0 ? 0 : dupCount(prev, prevTrail, cur, trail, keyLength);
            int need = entryBytes + keyLength - dup - trail;
            // A key that would overflow the 488-byte area starts a new leaf, where it borrows
            // nothing. encodeLeafWith later takes the layout from the leaf's own largest record,
            // never wider than this one, so every leaf sized here fits.
            if (inLeaf > 0 && used + need > kLeafArea) {
                starts.push_back(i);
                used = 0;
                inLeaf = 0;
                need = entryBytes + keyLength - trail;
            }
            used += need;
            ++inLeaf;
            prevTrail = trail;
            prev.swap(cur);
        }
    }
    const size_t nLeaves = starts.size();
    // The planned pages, with room for the interior levels and more, must end below kNone.
    if (uint64_t{base} + 2 * P + (nLeaves * 2 + 8) * uint64_t{P} >= kNone) {
        throw XbaseError("index file too large");
    }
    auto offsetOf = [&](size_t at) { return static_cast<uint32_t>(base + at); };

    // The leaves are written in large pieces after the header's place; the header last.
    Io io{fd_, fileSize_, cache_.get()};
    const size_t firstLeaf = 2 * P;
    std::vector<Item> level;  // high key and page of each node of the level just written
    level.reserve(nLeaves);
    {
        constexpr size_t kPiece = 256;  // leaves per write
        std::vector<uint8_t> piece;
        piece.reserve(kPiece * P);
        size_t pieceFirst = 0;
        std::string leafKeys;
        std::vector<uint32_t> leafRecs;
        for (size_t k = 0; k < nLeaves; ++k) {
            const size_t b = starts[k];
            const size_t e = k + 1 < nLeaves ? starts[k + 1] : count;
            leafKeys.resize((e - b) * L);
            leafRecs.resize(e - b);
            for (size_t i = b; i < e; ++i) {
                items->key(i, leafKeys.data() + (i - b) * L);
                leafRecs[i - b] = items->recno(i);
            }
            // A lone leaf is also the root (attribute 3).
            const uint16_t attr = nLeaves == 1 ? 3 : 2;
            const uint32_t left = k == 0 ? kNone : offsetOf(firstLeaf + (k - 1) * P);
            const uint32_t right = k + 1 == nLeaves ? kNone : offsetOf(firstLeaf + (k + 1) * P);
            Page pg;
            const std::string_view lk(leafKeys);
            if (!encodeLeafWith(
                    e - b, [&](size_t i) { return lk.substr(i * L, L); }, [&](size_t i) { return leafRecs[i]; },
                    attr, left, right, t, pg)) {
                throw XbaseError("index build failed to pack a leaf");
            }
            if (piece.empty()) {
                pieceFirst = k;
            }
            piece.insert(piece.end(), pg.begin(), pg.end());
            // An empty leaf adds no entry to the level above; with no keys at all, the build is a
            // single empty root leaf.
            if (e > b) {
                level.push_back(Item{std::string(lk.substr((e - b - 1) * L, L)), leafRecs[e - b - 1],
                                     offsetOf(firstLeaf + k * P)});
            }
            if (piece.size() >= kPiece * P || k + 1 == nLeaves) {
                // The leaves of one piece are contiguous pages, so a piece of up to 256 leaves
                // goes out in one write.
                io.write(base + firstLeaf + pieceFirst * P, piece.data(), piece.size());
                piece.clear();
            }
        }
    }
    uint32_t root = offsetOf(firstLeaf);
    std::vector<uint8_t> buf;
    const size_t interiorFirst = firstLeaf + nLeaves * P;
    // Reserves the next interior page in buf and returns its offset relative to base.
    auto newPage = [&]() {
        const size_t at = interiorFirst + buf.size();
        buf.resize(buf.size() + P);
        return at;
    };
    // Entries per interior node: keyLength 10 gives 500/18 = 27.
    const size_t fan = static_cast<size_t>(kInteriorArea / (keyLength + 8));
    // Builds one level per pass until a single node is left, with each node's entry above taken
    // from its last child.
    while (level.size() > 1) {
        const size_t levelCount = (level.size() + fan - 1) / fan;
        const size_t first = interiorFirst + buf.size();
        std::vector<Item> up;
        for (size_t k = 0; k < levelCount; ++k) {
            const size_t at = newPage();
            const size_t b = k * fan;
            const size_t e = std::min(level.size(), b + fan);
            // Only a level of one node holds the root.
            const uint16_t attr = levelCount == 1 ? 1 : 0;
            const uint32_t left = k == 0 ? kNone : offsetOf(first + (k - 1) * P);
            const uint32_t right = k + 1 == levelCount ? kNone : offsetOf(first + (k + 1) * P);
            Page pg;
            encodeInterior(level.data() + b, e - b, attr, left, right, t, pg);
            std::memcpy(buf.data() + (at - interiorFirst), pg.data(), P);
            up.push_back(Item{level[e - 1].key, level[e - 1].recno, offsetOf(at)});
        }
        level = std::move(up);
        // With only one leaf the loop does not run and the root stays that leaf.
        root = level.front().child;
    }
    if (!buf.empty()) {
        io.write(base + interiorFirst, buf.data(), buf.size());
    }
    const auto h = makeHeader(root, kNone, keyLength, static_cast<uint8_t>(kTagOptions | (forExpr.empty() ? 0 : kOptionFor)),
                              expr, forExpr, keyType);
    // The header is written after all its pages, and only then is the tag entered in the
    // directory.
    io.write(base, h.data(), h.size());
    // The directory entry is keyed by the name with the header offset as its record. Any page the
    // directory needs comes from allocPage, so it may reuse a free page or append after the new
    // tag.
    insertInto(io, directoryTree(), dirKey(name), base);
    // Reloaded to learn the new tag's position, since positions follow header offsets.
    loadDirectory();
    for (int i = 0; i < tagCount(); ++i) {
        if (tags_[static_cast<size_t>(i)].headerOffset == base) {
            return i;
        }
    }
    bad("new tag missing from the directory");
}

void CdxFile::insertKey(int tagPos, std::string_view key, uint32_t recno)
{
    // Without a cache the size is asked of the system again, so pages other processes appended
    // pass the bounds checks.
    refreshSize();
    const Tree t = treeOf(tagPos);
    if (key.size() != static_cast<size_t>(t.keyLen)) {
        throw XbaseError("index key of wrong length");
    }
    Io io{fd_, fileSize_, cache_.get()};
    insertInto(io, t, std::string(key), recno);
}

bool CdxFile::deleteKey(int tagPos, std::string_view key, uint32_t recno)
{
    refreshSize();
    const Tree t = treeOf(tagPos);
    if (key.size() != static_cast<size_t>(t.keyLen)) {
        // A key of the wrong length cannot be in the tag, so false is returned instead of an
        // exception.
        return false;
    }
    Io io{fd_, fileSize_, cache_.get()};
    return removeFrom(io, t, std::string(key), recno);
}

std::optional<CdxEntry> CdxFile::first(int tagPos)
{
    refreshSize();
    const Tree t = treeOf(tagPos);
    Io io{fd_, fileSize_, cache_.get()};
    // A predicate that always holds finds the first entry of the tag.
    return lowerBound(io, t, [](const Item&) { return true; }, tagPos);
}

std::optional<CdxEntry> CdxFile::last(int tagPos)
{
    refreshSize();
    const Tree t = treeOf(tagPos);
    Io io{fd_, fileSize_, cache_.get()};
    // A predicate that never holds makes lastBefore give the last entry.
    return lastBefore(io, t, [](const Item&) { return false; }, tagPos);
}

std::optional<CdxEntry> CdxFile::seekGE(int tagPos, std::string_view key)
{
    refreshSize();
    const Tree t = treeOf(tagPos);
    // A longer search key is cut to the key length, and a shorter one matches as a prefix: keys
    // "ABC" and "ABD" with search "AB" find "ABC".
    key = key.substr(0, static_cast<size_t>(t.keyLen));
    Io io{fd_, fileSize_, cache_.get()};
    return lowerBound(io, t, [key](const Item& it) { return cmpPrefix(it.key, key) >= 0; }, tagPos);
}

std::optional<CdxEntry> CdxFile::next(int tagPos, const CdxEntry& cur)
{
    refreshSize();
    const Tree t = treeOf(tagPos);
    Io io{fd_, fileSize_, cache_.get()};
    // Fast path from the remembered place; otherwise a descent finds the first entry after cur,
    // which works even when cur itself was deleted.
    if (auto stepped = stepFromPlace(io, t, tagPos, cur, true)) {
        return *stepped;
    }
    return lowerBound(
        io, t, [&cur](const Item& it) { return cmpEntry(it.key, it.recno, cur.key, cur.recno) > 0; }, tagPos);
}

std::optional<CdxEntry> CdxFile::prev(int tagPos, const CdxEntry& cur)
{
    refreshSize();
    const Tree t = treeOf(tagPos);
    Io io{fd_, fileSize_, cache_.get()};
    if (auto stepped = stepFromPlace(io, t, tagPos, cur, false)) {
        return *stepped;
    }
    return lastBefore(
        io, t, [&cur](const Item& it) { return cmpEntry(it.key, it.recno, cur.key, cur.recno) >= 0; }, tagPos);
}

std::vector<uint32_t> CdxFile::recnosAhead(int tagPos, const CdxEntry& from, size_t max)
{
    refreshSize();
    const Tree t = treeOf(tagPos);
    Io io{fd_, fileSize_, cache_.get()};
    // Empty unless the remembered place is exactly `from` of this tag and no write has come since.
    return recnosFromPlace(io, t, tagPos, from, max);
}

std::vector<CdxEntry> CdxFile::entries(int tagPos)
{
    refreshSize();
    return entries(treeOf(tagPos));
}

std::vector<CdxEntry> CdxFile::entries(const Tree& t)
{
    Io io{fd_, fileSize_, cache_.get()};
    std::vector<CdxEntry> out;
    // Reaches the leftmost leaf through first children, then follows the right pointers; each node
    // is copied out by readNode.
    Node node = readNode(io, t, rootOf(io, t));
    for (int depth = 0; !node.leaf(); ++depth) {
        if (depth >= kMaxDepth || node.items.empty()) {
            bad("bad interior node");
        }
        node = readNode(io, t, node.items.front().child);
    }
    uint64_t steps = fileSize_ / P + 1;
    for (;;) {
        for (const Item& it : node.items) {
            out.push_back(toEntry(it));
        }
        if (node.right == kNone) {
            break;
        }
        if (steps-- == 0) {
            bad("cycle in sibling pointers");
        }
        node = readNode(io, t, node.right);
        if (!node.leaf()) {
            bad("sibling of a leaf is not a leaf");
        }
    }
    return out;
}

std::vector<uint32_t> CdxFile::recnos(int tagPos)
{
    refreshSize();
    const Tree t = treeOf(tagPos);
    Io io{fd_, fileSize_, cache_.get()};
    // Only the leftmost leaf is found through decoded nodes; the leaf chain is then read for its
    // record fields alone, without rebuilding keys.
    NodeRef node = nodeAt(io, t, rootOf(io, t));
    for (int depth = 0; !node->leaf(); ++depth) {
        if (depth >= kMaxDepth || node->items.empty()) {
            bad("bad interior node");
        }
        node = nodeAt(io, t, node->items.front().child);
    }
    // The leaves are read for their record numbers only.
    std::vector<uint32_t> out;
    uint32_t off = node->off;
    uint64_t steps = fileSize_ / P + 1;
    for (;;) {
        const Page pg = io.page(off);
        const uint16_t attr = le16(pg.data());
        // The attribute must have the leaf bit and no bits above the root and leaf bits.
        if ((attr & 2) == 0 || attr > 3) {
            bad("sibling of a leaf is not a leaf");
        }
        const int count = le16(pg.data() + 2);
        if (count > 0) {
            const int recBits = pg[20], dupBits = pg[21], trailBits = pg[22], bytes = pg[23];
            if (bytes < 1 || bytes > 8 || recBits < 1 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
                recBits + dupBits + trailBits > bytes * 8 || kLeafHeader + count * bytes > P) {
                bad("bad leaf layout");
            }
            const uint64_t recMask = (uint64_t{1} << recBits) - 1;
            for (int i = 0; i < count; ++i) {
                const uint8_t* e = pg.data() + kLeafHeader + i * bytes;
                uint64_t v = 0;
                for (int b = bytes - 1; b >= 0; --b) {
                    v = (v << 8) | e[b];
                }
                out.push_back(static_cast<uint32_t>(v & recMask));
            }
        }
        off = le32(pg.data() + 8);
        if (off == kNone) {
            break;
        }
        if (steps-- == 0) {
            bad("cycle in sibling pointers");
        }
    }
    return out;
}

// A cheap check. It covers the update mark, the free-list head, and in each tree only the two edge
// paths from root to leaf. Along them it checks attributes, outer sibling pointers, key order and
// high keys, plus, for tags, record numbers in 1..recordCount.
void CdxFile::quickCheck(uint32_t recordCount)
{
    loadDirectory();
    if (interrupted()) {
        bad("a change was left half-written");
    }
    Io io{fd_, fileSize_, cache_.get()};
    const uint32_t freeHead = io.u32(4);
    if (freeHead != kNone) {
        io.checkNodeOffset(freeHead);
    }
    std::vector<Tree> trees{directoryTree()};
    for (int i = 0; i < tagCount(); ++i) {
        trees.push_back(treeOf(i));
    }
    for (size_t ti = 0; ti < trees.size(); ++ti) {
        const Tree& t = trees[ti];
        const NodeRef root = nodeAt(io, t, rootOf(io, t));
        // A root has the root bit and no siblings.
        if (!root->root() || root->left != kNone || root->right != kNone) {
            bad("bad root node");
        }
        for (const bool rightmost : {false, true}) {
            NodeRef node = root;
            std::optional<Item> expectLast;
            for (int depth = 0;; ++depth) {
                if (depth >= kMaxDepth) {
                    bad("tree too deep");
                }
                // Below the root, a node on the left edge has no left neighbour and one on the
                // right edge has no right neighbour.
                if (depth > 0 && (node->root() || (rightmost ? node->right : node->left) != kNone)) {
                    bad("bad node on the edge of the tree");
                }
                for (size_t k = 0; k < node->items.size(); ++k) {
                    const Item& it = node->items[k];
                    if (it.key.size() != static_cast<size_t>(t.keyLen) ||
                        (k > 0 && cmpEntry(node->items[k - 1].key, node->items[k - 1].recno, it.key, it.recno) > 0)) {
                        bad("keys out of order");
                    }
                }
                // On the right edge, each child's last entry must equal the parent's last entry
                // that led to it.
                if (expectLast && (node->items.empty() || node->items.back().key != expectLast->key ||
                                   node->items.back().recno != expectLast->recno)) {
                    bad("interior key differs from its child's last key");
                }
                if (node->leaf()) {
                    // Tag keys name records of the table (the directory's name its tags).
                    if (ti > 0) {
                        for (const Item& it : node->items) {
                            if (it.recno < 1 || it.recno > recordCount) {
                                bad("key of a record the table does not have");
                            }
                        }
                    }
                    break;
                }
                if (node->items.empty()) {
                    bad("empty interior node");
                }
                const Item& down = rightmost ? node->items.back() : node->items.front();
                // High keys are compared only on the right-edge path.
                expectLast = rightmost ? std::optional<Item>(down) : std::nullopt;
                node = nodeAt(io, t, down.child);
            }
        }
    }
}

// A full check. Every reachable page, both tag header pages and each free-list page is claimed
// once, so a shared page or a free-list cycle fails.
void CdxFile::validate()
{
    loadDirectory();
    Io io{fd_, fileSize_, cache_.get()};
    std::set<uint32_t> used{0, P};  // the file header
    auto claim = [&](uint32_t off) {
        io.checkNodeOffset(off);
        if (!used.insert(off).second) {
            bad("page " + std::to_string(off) + " used twice");
        }
    };
    std::vector<Tree> trees{directoryTree()};
    for (int i = 0; i < tagCount(); ++i) {
        const uint32_t h = tags_[static_cast<size_t>(i)].headerOffset;
        claim(h);
        // A tag header spans two pages.
        claim(h + P);
        trees.push_back(treeOf(i));
    }
    for (const Tree& t : trees) {
        // Breadth-first, level by level: checks attributes, high keys, key order, equal
        // leaf depth and the sibling chains.
        const uint32_t rootOff = rootOf(io, t);
        claim(rootOff);
        std::vector<Node> levelNodes;
        levelNodes.push_back(readNode(io, t, rootOff));
        // The high key each node of the level must end with, taken from the parent entry; the root
        // has none.
        std::vector<std::optional<Item>> expectMax(1);
        for (int depth = 0;; ++depth) {
            if (depth >= kMaxDepth) {
                bad("tree too deep");
            }
            const bool leafLevel = levelNodes.front().leaf();
            std::vector<Node> below;
            std::vector<std::optional<Item>> belowMax;
            std::optional<Item> prevItem;
            for (size_t k = 0; k < levelNodes.size(); ++k) {
                const Node& n = levelNodes[k];
                // Leaves carry bit 2, the root carries bit 1, and no other bits are allowed.
                const uint16_t wantAttr = static_cast<uint16_t>((leafLevel ? 2 : 0) | (depth == 0 ? 1 : 0));
                if (n.attr != wantAttr) {
                    bad("bad node attribute");
                }
                // Sibling pointers must link exactly the nodes of this level in order, with kNone
                // at both ends.
                const uint32_t wantLeft = k == 0 ? kNone : levelNodes[k - 1].off;
                const uint32_t wantRight = k + 1 == levelNodes.size() ? kNone : levelNodes[k + 1].off;
                if (n.left != wantLeft || n.right != wantRight) {
                    bad("bad sibling pointers");
                }
                if (n.items.empty()) {
                    // Only an empty root leaf may hold no entries.
                    if (depth == 0 && leafLevel) {
                        continue;
                    }
                    bad("empty node");
                }
                for (const Item& it : n.items) {
                    if (it.key.size() != static_cast<size_t>(t.keyLen)) {
                        bad("bad key length");
                    }
                    // prevItem spans the whole level, so order is checked across sibling
                    // boundaries too.
                    if (prevItem && cmpEntry(prevItem->key, prevItem->recno, it.key, it.recno) > 0) {
                        bad("keys out of order");
                    }
                    prevItem = it;
                }
                const auto& want = expectMax[k];
                if (want && (n.items.back().key != want->key || n.items.back().recno != want->recno)) {
                    bad("interior key differs from its child's last key");
                }
                if (!leafLevel) {
                    for (const Item& it : n.items) {
                        claim(it.child);
                        below.push_back(readNode(io, t, it.child));
                        belowMax.emplace_back(it);
                    }
                }
            }
            if (leafLevel) {
                break;
            }
            // All children of one level must be of one kind, which keeps every leaf at the same
            // depth.
            for (const Node& b : below) {
                if (b.leaf() != below.front().leaf()) {
                    bad("leaves at different depths");
                }
            }
            levelNodes = std::move(below);
            expectMax = std::move(belowMax);
        }
    }
    // The free list: our marked pages only, each once.
    uint32_t f = io.u32(4);
    while (f != kNone) {
        claim(f);
        Page pg;
        io.read(f, pg.data(), P);
        // A free-list page must still carry the free mark.
        if (le16(pg.data()) != kFreeMark) {
            bad("free list points at a page in use");
        }
        f = le32(pg.data() + 4);
    }
}

} // namespace pemk::xbase

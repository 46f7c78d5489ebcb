#include "xbase/table.h"
#include "xbase/tablegate.h"

#include "xbase/cdx.h"
#include "xbase/dbf.h"
#include "xbase/keyexpr.h"
#include "xbase/lock.h"
#include "xbase/osfile.h"
#include "xbase/path.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <cstdio>
#include <functional>
#include <mutex>
#include <cctype>
#include <set>
#include <unordered_map>
#include <thread>

namespace pemk::xbase {

namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

// Open tables in the order they were opened.
std::vector<Table*>& registry()
{
    static std::vector<Table*> r;
    return r;
}

std::atomic<long long> gAppendWaitMs{10000};

TableGate& gate()
{
    static TableGate g;
    return g;
}

// Asks the gate the program set (none: every open and lock may go on).
bool passGate(const std::string& path, bool forChange)
{
    thread_local bool inside = false;
    if (inside || !gate())
        return true;
    inside = true;
    struct Leave {
        bool& on;
        ~Leave() { on = false; }
    } leave{inside};
    return gate()(path, forChange);
}

std::chrono::milliseconds appendWait()
{
    return std::chrono::milliseconds(gAppendWaitMs.load());
}

[[noreturn]] void ioFail(const std::string& what, const std::string& path)
{
    const int error = errno;
    throw IoError(what + " " + path + ": " + std::strerror(error), error);
}

[[noreturn]] void readFail(const std::string& path)
{
    const int error = errno;
    throw ReadFailed(path, error);
}

void preadAll(int fd, void* buf, size_t n, uint64_t at, const std::string& path)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        int64_t r = os::readAt(fd, p, n, at);
        if (r < 0)
            readFail(path);
        if (r == 0)
            throw XbaseError("unexpected end of file in " + path);
        p += r;
        n -= size_t(r);
        at += uint64_t(r);
    }
}

void pwriteAll(int fd, const void* buf, size_t n, uint64_t at, const std::string& path)
{
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        int64_t r = os::writeAt(fd, p, n, at);
        if (r <= 0)
            ioFail("cannot write", path);
        p += r;
        n -= size_t(r);
        at += uint64_t(r);
    }
}

// Reads from the start of a file until `n` bytes or its end; returns the bytes read.
size_t readUpTo(int fd, void* buf, size_t n, const std::string& path)
{
    auto* p = static_cast<char*>(buf);
    size_t got = 0;
    while (got < n) {
        int64_t r = os::readAt(fd, p + got, n - got, got);
        if (r < 0)
            readFail(path);
        if (r == 0)
            break;
        got += size_t(r);
    }
    return got;
}

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ')
        ++a;
    while (b > a && s[b - 1] == ' ')
        --b;
    return std::string(s.substr(a, b - a));
}

// A lock byte taken by the caller (when `on`), let go when the scope ends, whatever ends it.
struct ByteLock {
    int fd;
    uint64_t byte;
    bool on;
    ByteLock(int f, uint64_t b, bool taken) : fd(f), byte(b), on(taken) {}
    ByteLock(const ByteLock&) = delete;
    ByteLock& operator=(const ByteLock&) = delete;
    ~ByteLock()
    {
        if (on)
            try {
                unlockRange(fd, byte, 1);
            } catch (...) {
            }
    }
};

} // namespace

struct Table::Impl {
    std::string path;
    int fd = -1;
    bool exclusive = false;
    DbfHeader hdr;
    uint32_t count = 0;
    std::string blank;
    std::string rec;  // current record (blank at end of file)
    std::string orig; // current record as stored
    uint32_t recno = 1;
    bool atEof = true, atBof = false, wasFound = false;
    bool dirty = false;
    bool headerDated = false;
    std::set<uint32_t> locked;
    bool fileLocked = false;

    struct Tag {
        std::string name;
        std::string expr;
        KeyExpr key;
        int cdxTag;
        bool isDate;
    };
    std::string cdxPath;
    int cdxFd = -1;
    std::unique_ptr<CdxFile> cdx;
    // Why the index file found at the open could not be trusted (the table opened without
    // it); empty otherwise.
    std::string indexDamage;
    std::vector<Tag> tagList;
    std::optional<CdxEntry> cur;
    int order = 0;
    int indexDepth = 0;
    // Held exclusively, the index file stays marked from the first change until close: a
    // stop at any point leaves an index that counts as missing. A change that failed keeps
    // the mark for good.
    bool markedUntilClose = false;
    bool changeFailed = false;
    int markLeftError = 0;  // the error of a last index write of ours that failed (mark left)
    // Held exclusively, an appended record's keys are entered once, when the record is
    // written with its values (not blank first and again at commit).
    bool keysPending = false;
    // Shared, the append lock taken by an AppendHold (see Table::holdAppends): this table's
    // appends go under it, other opens' appends wait until it goes.
    bool appendHeld = false;
    // A record staged for appending (see Table::stageAppend): `rec`, in no file yet, at
    // record number count + 1.
    bool staged = false;
    // Field positions by upper-case name.
    mutable std::unordered_map<std::string, size_t> fieldByName;
    // Bulk writing (see beginBulk): the records that were in the file, held and changed in
    // memory, and the appended records not yet written.
    bool bulk = false;
    std::unique_ptr<char[]> image; // imageCount records, not initialised before they are read
    uint32_t imageCount = 0;
    uint32_t imageDirtyFrom = 0, imageDirtyTo = 0; // changed records, 1-based, 0 when none
    std::string tail;
    uint32_t tailFirst = 0;
    static constexpr size_t kTailBytes = size_t(1) << 20;
    // Held exclusively, records read one after another come from a window of the following
    // records read in one piece; the window follows every write of its records.
    std::string ahead;
    uint32_t aheadFirst = 0, aheadCount = 0;
    uint32_t lastLoaded = 0;
    static constexpr size_t kAheadBytes = size_t(256) << 10;

    uint64_t recordOffset(uint32_t n) const
    {
        return uint64_t(hdr.headerLength) + uint64_t(n - 1) * uint64_t(hdr.recordLength);
    }

    // ---- header count ----
    void refreshCount()
    {
        if (exclusive)
            return;
        unsigned char b[4];
        preadAll(fd, b, 4, kDbfCountOffset, path);
        uint32_t h = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                     (uint32_t(b[3]) << 24);
        count = clampCount(h);
    }

    // The header's count, checked against the file: a file shorter than the records it
    // counts is torn (refused, never read as if whole); records beyond the count (written
    // before a stop that came ahead of the count) are left unseen.
    uint32_t clampCount(uint32_t headerCount) const
    {
        uint64_t size = 0;
        if (!os::fileSize(fd, size))
            ioFail("cannot read", path);
        uint64_t present = size > hdr.headerLength ? (size - hdr.headerLength) / hdr.recordLength : 0;
        if (present < headerCount)
            throw TornTable(path, "the header counts " + std::to_string(headerCount) +
                                      " records, the file holds " + std::to_string(present));
        return headerCount;
    }

    void writeCount(uint32_t n)
    {
        unsigned char b[7];
        size_t at = kDbfCountOffset;
        size_t len = 4;
        unsigned char* p = b + 3;
        if (!headerDated) {
            const std::tm tm = os::localNow();
            b[0] = static_cast<unsigned char>(tm.tm_year % 256);
            b[1] = static_cast<unsigned char>(tm.tm_mon + 1);
            b[2] = static_cast<unsigned char>(tm.tm_mday);
            at = 1;
            len = 7;
            headerDated = true;
        }
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<unsigned char>(n >> (8 * i));
        pwriteAll(fd, len == 7 ? b : p, len, at, path);
    }

    // ---- records ----
    // Record n made current; `fresh`: read from the file whatever is held read ahead (a
    // record just locked, to be changed as it is stored).
    void load(uint32_t n, bool fresh = false)
    {
        rec.resize(hdr.recordLength);
        if (const char* held = bulkRecord(n))
            rec.assign(held, hdr.recordLength);
        else if (const char* near = fresh ? nullptr : readAhead(n))
            rec.assign(near, hdr.recordLength);
        else if (const char* got = fresh ? nullptr : gathered(n))
            rec.assign(got, hdr.recordLength);
        else {
            preadAll(fd, rec.data(), rec.size(), recordOffset(n), path);
            if (fresh)
                wroteRecord(n, rec.data());
        }
        lastLoaded = n;
        orig = rec;
        recno = n;
        atEof = false;
        dirty = false;
    }

    // Record n from the read-ahead window (held exclusively, or in a read pass), filled anew
    // when n follows the record loaded last; null when the record is read alone.
    const char* readAhead(uint32_t n)
    {
        if ((!exclusive && passDepth == 0) || bulk)
            return nullptr;
        const size_t len = hdr.recordLength;
        if (aheadCount > 0 && n >= aheadFirst && n < aheadFirst + aheadCount)
            return ahead.data() + size_t(n - aheadFirst) * len;
        if (n != lastLoaded + 1 || lastLoaded == 0 || n > count)
            return nullptr;
        const uint32_t k = std::min<uint32_t>(uint32_t(std::max<size_t>(1, kAheadBytes / len)), count - n + 1);
        ahead.resize(size_t(k) * len);
        aheadCount = 0;
        preadAll(fd, ahead.data(), ahead.size(), recordOffset(n), path);
        aheadFirst = n;
        aheadCount = k;
        return ahead.data();
    }

    // Held exclusively or in a read pass, a walk in index order reads the records of the
    // coming entries together: their numbers taken from the index leaves, sorted, and read
    // in file order, neighbours in one piece. The batch grows from a few records to
    // kGatherBytes as the walk goes on, so a short walk reads little.
    std::vector<uint32_t> gatherNos;    // sorted
    std::unique_ptr<char[]> gatherBuf;  // the records of gatherNos, in that order
    size_t gatherRoom = 0;              // records gatherBuf holds
    size_t gatherNext = 0;              // records the next batch takes
    std::string gatherPiece;
    static constexpr size_t kGatherFirst = 64;
    static constexpr size_t kGatherBytes = size_t(16) << 20;
    // Records this close together are read in one piece with what lies between them.
    static constexpr size_t kGatherGap = size_t(16) << 10;
    static constexpr size_t kGatherPiece = size_t(1) << 20;

    const char* gathered(uint32_t n) const
    {
        const auto it = std::lower_bound(gatherNos.begin(), gatherNos.end(), n);
        if (it == gatherNos.end() || *it != n)
            return nullptr;
        return gatherBuf.get() + size_t(it - gatherNos.begin()) * hdr.recordLength;
    }

    // Before entry e of the current order is loaded: when its record is held nowhere, reads
    // it with the records of the entries that follow it.
    void gatherFrom(int tag, const CdxEntry& e)
    {
        // A record that follows the one loaded last comes from the window read ahead.
        if ((!exclusive && passDepth == 0) || bulk || e.recno < 1 || e.recno > count
            || (lastLoaded != 0 && e.recno == lastLoaded + 1))
            return;
        if (bulkRecord(e.recno) || (aheadCount > 0 && e.recno >= aheadFirst && e.recno < aheadFirst + aheadCount)
            || gathered(e.recno))
            return;
        const size_t len = hdr.recordLength;
        const size_t most = std::max<size_t>(2, std::min<size_t>(kGatherBytes / len, count));
        gatherNext = std::min(most, gatherNext == 0 ? kGatherFirst : gatherNext * 2);
        std::vector<uint32_t> nos = cdx->recnosAhead(tag, e, gatherNext);
        std::erase_if(nos, [&](uint32_t r) { return r < 1 || r > count; });
        std::sort(nos.begin(), nos.end());
        nos.erase(std::unique(nos.begin(), nos.end()), nos.end());
        if (nos.size() < 2)
            return;  // read alone
        gatherNos.clear();
        if (gatherRoom < nos.size()) {
            // Made once for the largest batch the table can give: the memory is only taken
            // as far as the batches fill it.
            gatherBuf.reset();
            gatherRoom = std::max(nos.size(), most);
            gatherBuf.reset(new char[gatherRoom * len]);
        }
        char* const out = gatherBuf.get();
        std::string& piece = gatherPiece;
        size_t read = 0;
        for (size_t i = 0; i < nos.size();) {
            // One piece: from record nos[i] to the last one that follows closely.
            size_t j = i + 1;
            while (j < nos.size() && size_t(nos[j] - nos[j - 1] - 1) * len <= kGatherGap
                   && size_t(nos[j] - nos[i] + 1) * len <= kGatherPiece)
                ++j;
            const size_t span = size_t(nos[j - 1] - nos[i] + 1) * len;
            read += j - i == 1 ? len : span;
            if (j - i == 1) {
                preadAll(fd, out + i * len, len, recordOffset(nos[i]), path);
            } else {
                piece.resize(span);
                preadAll(fd, piece.data(), span, recordOffset(nos[i]), path);
                for (size_t k = i; k < j; ++k)
                    std::memcpy(out + k * len, piece.data() + size_t(nos[k] - nos[i]) * len, len);
            }
            i = j;
        }
        gatherNos = std::move(nos);
        // A batch that had to read most of the file anyway (a walk whose neighbours in the
        // order lie all over the file) costs no more at the largest size: the next one
        // takes it, instead of reading the whole file again at each doubling.
        if (read >= size_t(count) * len / 2)
            gatherNext = most;
    }

    // Keeps the records held read ahead equal to the file after record n was written.
    void wroteRecord(uint32_t n, const char* bytes)
    {
        if (aheadCount > 0 && n >= aheadFirst && n < aheadFirst + aheadCount)
            std::memcpy(ahead.data() + size_t(n - aheadFirst) * hdr.recordLength, bytes, hdr.recordLength);
        const auto it = std::lower_bound(gatherNos.begin(), gatherNos.end(), n);
        if (it != gatherNos.end() && *it == n)
            std::memcpy(gatherBuf.get() + size_t(it - gatherNos.begin()) * hdr.recordLength, bytes,
                        hdr.recordLength);
    }

    void dropAhead()
    {
        aheadCount = 0;
        lastLoaded = 0;
        std::string().swap(ahead);
        std::vector<uint32_t>().swap(gatherNos);
        gatherBuf.reset();
        gatherRoom = 0;
        gatherNext = 0;
        std::string().swap(gatherPiece);
    }

    void toEof()
    {
        recno = count + 1;
        rec = blank;
        orig = blank;
        atEof = true;
        dirty = false;
        cur.reset();
    }

    bool deletedAt(uint32_t n)
    {
        char c;
        preadAll(fd, &c, 1, recordOffset(n), path);
        return c == '*';
    }

    bool mayWrite(uint32_t n) const
    {
        return exclusive || fileLocked || locked.count(n);
    }

    void requireWritable()
    {
        if (fd < 0)
            throw XbaseError("table is closed");
        if (atEof)
            throw XbaseError("no current record in " + path);
        if (!staged && !mayWrite(recno))
            throw XbaseError("record " + std::to_string(recno) + " of " + path + " is not locked");
    }

    // ---- index locking ----
    struct IndexGuard {
        Impl& t;
        bool taken = false;
        IndexGuard(Impl& tbl, LockKind kind) : t(tbl)
        {
            if (!t.exclusive && t.indexDepth == 0) {
                lockRange(t.fd, lockbytes::kIndex, 1, kind);
                // Another process may have stopped in the middle of a change.
                bool broken = false;
                try {
                    broken = t.cdx && t.cdx->interrupted();
                } catch (const ReadFailed& e) {
                    unlockRange(t.fd, lockbytes::kIndex, 1);
                    throw ReadFailed(t.cdxPath, e.error());
                } catch (...) {
                    unlockRange(t.fd, lockbytes::kIndex, 1);
                    throw;
                }
                if (broken) {
                    unlockRange(t.fd, lockbytes::kIndex, 1);
                    if (t.markLeftError)  // our own last write failed: the file could not be written
                        throw IoError("cannot write index file " + t.cdxPath, t.markLeftError);
                    throw IndexInterrupted(t.path, "index file " + t.cdxPath +
                                                       " was left half-written by another process");
                }
                taken = true;
            }
            ++t.indexDepth;
        }
        ~IndexGuard()
        {
            --t.indexDepth;
            if (taken) {
                try {
                    unlockRange(t.fd, lockbytes::kIndex, 1);
                } catch (...) {
                }
            }
        }
    };

    // A change of index pages: under the index write lock, marked in the index file while
    // it is written. A change that fails half-way stays marked.
    struct IndexChange {
        IndexGuard guard;
        Impl& t;
        int pending;
        bool marked = false;
        explicit IndexChange(Impl& tbl)
            : guard((refuseInPass(tbl), tbl), LockKind::Write), t(tbl), pending(std::uncaught_exceptions())
        {
            if (t.cdx && t.exclusive) {
                if (!t.markedUntilClose) {
                    t.cdx->beginUpdate();
                    t.markedUntilClose = true;
                }
            } else if (t.cdx && t.changeDepth == 0) {
                t.cdx->beginUpdate();
                marked = true;
            }
            ++t.changeDepth;
        }
        ~IndexChange()
        {
            --t.changeDepth;
            if (std::uncaught_exceptions() != pending)
                t.changeFailed = true;
            if (marked && t.cdx && std::uncaught_exceptions() == pending) {
                try {
                    t.cdx->endUpdate();
                } catch (const IoError& e) {
                    // The mark stays: the next change of the index says so.
                    t.markLeftError = e.error();
                } catch (...) {
                }
            }
        }
    };
    int changeDepth = 0;
    bool rebuildMarked = false;  // kRebuild held (see dropIndex)

    // ---- read passes (see Table::ReadPass) ----
    int passDepth = 0;
    bool passLocked = false;

    // Shared, a pass holds the index read lock: a change of the index would be written
    // without the write lock while other readers read.
    static void refuseInPass(const Impl& t)
    {
        if (t.passLocked)
            throw XbaseError("the index of " + t.path + " cannot change during a read pass");
    }

    void beginPass()
    {
        ensureOpen();
        if (passDepth++ > 0)
            return;
        try {
            flush();
            dropAhead();
            if (!exclusive) {
                IndexGuard g(*this, LockKind::Read);  // checks the in-progress mark
                if (g.taken) {
                    g.taken = false;  // kept until the pass ends
                    passLocked = true;
                    ++indexDepth;
                }
                if (cdx)
                    cdx->setPrivate(true);
                refreshCount();
            }
        } catch (...) {
            endPass();
            throw;
        }
    }

    void endPass()
    {
        if (passDepth == 0 || --passDepth > 0)
            return;
        dropAhead();
        if (exclusive || fd < 0) {
            passLocked = false;
            return;
        }
        if (cdx)
            cdx->setPrivate(false);
        if (passLocked) {
            passLocked = false;
            --indexDepth;
            try {
                unlockRange(fd, lockbytes::kIndex, 1);
            } catch (...) {
            }
        }
    }

    std::string keyOf(const Tag& tg, const std::string& r) const { return tg.key.evaluate(r); }

    // An index file the system would not open or read ends the open (ReadFailed), with
    // nothing changed. One whose contents cannot be trusted counts as missing: the table
    // opens without it, and the file and the table's index mark stay as they are, for the
    // rebuild to replace it under its recovery record (an open changes nothing, and other
    // stations may have the file open).
    void openIndex()
    {
        std::string p = indexPath(path);
        auto found = findNoCase(p);
        if (!found)
            return;
        cdxFd = os::openFile(*found);
        if (cdxFd < 0) {
            if (errno == ENOENT)
                return;  // erased since it was found: missing
            readFail(*found);
        }
        cdxPath = *found;
        try {
            IndexGuard g(*this, LockKind::Read);
            cdx = std::make_unique<CdxFile>(cdxFd);
            if (exclusive)
                cdx->setPrivate(true);
            for (const auto& info : cdx->tags()) {
                KeyExpr k(info.expr, hdr.fields);
                addTagEntry(info.name, info.expr, std::move(k), cdx->findTag(info.name));
            }
        } catch (const ReadFailed& e) {
            const std::string file = cdxPath;
            leaveIndexFile();
            cdxPath.clear();
            throw ReadFailed(file, e.error());
        } catch (const IoError&) {
            leaveIndexFile();
            cdxPath.clear();
            throw;
        } catch (const XbaseError& e) {
            leaveIndexFile();
            indexDamage = e.what();
        }
    }

    // Lets the index file go without touching it; cdxPath stays, so that dropping the index
    // erases the file.
    void leaveIndexFile()
    {
        cdx.reset();
        tagList.clear();
        order = 0;
        cur.reset();
        if (cdxFd >= 0) {
            os::closeFile(cdxFd);
            cdxFd = -1;
        }
    }

    // Runs a use of the index: damage found on the way names this table (IndexDamaged, which
    // counts as a missing index), and a read the system refused names the index file.
    template <class F>
    decltype(auto) onIndex(F&& use)
    {
        try {
            return use();
        } catch (const IndexDamaged&) {
            throw;
        } catch (const CdxFormatError& e) {
            throw IndexDamaged(path, e.what());
        } catch (const ReadFailed& e) {
            if (!e.file().empty())
                throw;
            throw ReadFailed(cdxPath, e.error());
        }
    }

    void addTagEntry(const std::string& name, const std::string& expr, KeyExpr k, int cdxTag)
    {
        bool isDate = false;
        if (k.keyType() == 'N') {
            std::string e = trim(expr);
            for (const auto& f : hdr.fields)
                if (iequals(f.name, e) && f.type == 'D')
                    isDate = true;
        }
        tagList.push_back(Tag{name, expr, std::move(k), cdxTag, isDate});
    }

    void dropIndexFile()
    {
        indexDamage.clear();
        keysPending = false;
        markedUntilClose = false;
        changeFailed = false;
        leaveIndexFile();  // closed before it is erased
        if (!cdxPath.empty())
            os::removeFile(cdxPath);
        cdxPath.clear();
        setIndexFlag(false);
    }

    void setIndexFlag(bool on)
    {
        unsigned char f = on ? kDbfHasIndex : 0;
        if (hdr.flags == f)
            return;
        hdr.flags = f;
        pwriteAll(fd, &f, 1, kDbfFlagsOffset, path);
    }

    void ensureIndexFile()
    {
        if (cdx)
            return;
        cdxPath = resolvePath(indexPath(path));
        cdxFd = os::openFile(cdxPath, os::Create::Truncate);
        if (cdxFd < 0)
            ioFail("cannot create", cdxPath);
        indexDamage.clear();
        CdxFile::createEmpty(cdxFd);
        cdx = std::make_unique<CdxFile>(cdxFd);
        if (exclusive)
            cdx->setPrivate(true);
        setIndexFlag(true);
    }

    void insertKeys(const std::string& r, uint32_t n)
    {
        onIndex([&] {
            for (auto& tg : tagList)
                cdx->insertKey(tg.cdxTag, keyOf(tg, r), n);
        });
    }

    // The current entry of the current order for the current record.
    void syncCursor()
    {
        if (order > 0 && !atEof && !bulk)
            cur = CdxEntry{keyOf(tagList[size_t(order - 1)], rec), recno};
        else
            cur.reset();
    }

    // Moves to an index entry, passing over deleted records and entries beyond the data
    // (a writer that stopped before its record was counted) in the given direction.
    // `stepping`: a step of a walk forward (the records ahead are read with it); otherwise
    // a walk starts here (a seek, the top), and its reading ahead starts small again.
    bool settle(std::optional<CdxEntry> e, bool forward, bool stepping = false)
    {
        const int tag = tagList[size_t(order - 1)].cdxTag;
        if (!stepping)
            gatherNext = 0;
        while (e) {
            if (e->recno >= 1 && e->recno <= count) {
                if (forward && stepping)
                    gatherFrom(tag, *e);
                load(e->recno);
                if (rec[0] != '*') {
                    cur = e;
                    return true;
                }
            } else if (e->recno > count) {
                refreshCount();
                if (e->recno <= count)
                    continue;
            }
            e = forward ? cdx->next(tag, *e) : cdx->prev(tag, *e);
        }
        return false;
    }

    // ---- writing the current record ----
    // The bytes of record n held in memory by bulk writing; null when it is only in the file.
    char* bulkRecord(uint32_t n)
    {
        if (!bulk || n < 1)
            return nullptr;
        const size_t len = hdr.recordLength;
        if (n <= imageCount)
            return image.get() + size_t(n - 1) * len;
        if (!tail.empty() && n >= tailFirst && n < tailFirst + tail.size() / len)
            return tail.data() + size_t(n - tailFirst) * len;
        return nullptr;
    }

    // Writes the appended records held in memory, then the count that includes them.
    void writeTail()
    {
        if (tail.empty())
            return;
        tail.push_back(char(kDbfEof));
        pwriteAll(fd, tail.data(), tail.size(), recordOffset(tailFirst), path);
        tail.clear();
        writeCount(count);
    }

    // Writes the changed records of the image back in place, in large slices.
    void writeImage()
    {
        if (imageDirtyFrom == 0)
            return;
        const size_t len = hdr.recordLength;
        const size_t slice = std::max<size_t>(1, (size_t(8) << 20) / len) * len;
        size_t at = size_t(imageDirtyFrom - 1) * len;
        const size_t end = size_t(imageDirtyTo) * len;
        while (at < end) {
            const size_t n = std::min(slice, end - at);
            pwriteAll(fd, image.get() + at, n, hdr.headerLength + at, path);
            at += n;
        }
        imageDirtyFrom = imageDirtyTo = 0;
    }

    void flushBulk()
    {
        if (!dirty || atEof)
            return;
        if (char* held = bulkRecord(recno)) {
            std::memcpy(held, rec.data(), rec.size());
            if (recno <= imageCount) {
                imageDirtyFrom = imageDirtyFrom == 0 ? recno : std::min(imageDirtyFrom, recno);
                imageDirtyTo = std::max(imageDirtyTo, recno);
            }
        } else {
            pwriteAll(fd, rec.data(), rec.size(), recordOffset(recno), path);
            wroteRecord(recno, rec.data());
        }
        orig = rec;
        dirty = false;
    }

    // Ends bulk writing: every record held in memory goes to the file. The index is not
    // touched (it stays marked).
    void leaveBulk()
    {
        if (!bulk)
            return;
        flushBulk();
        writeImage();
        writeTail();
        bulk = false;
        dropAhead();
        image.reset();
        std::string().swap(tail);
        imageCount = 0;
    }

    void refuseInBulk(const char* what) const
    {
        if (bulk)
            throw XbaseError(std::string(what) + " while " + path + " is written in bulk");
    }

    void flush()
    {
        if (staged) {
            // A staged record not appended is dropped: nothing of it reaches the file.
            staged = false;
            toEof();
            return;
        }
        if (bulk) {
            flushBulk();
            return;
        }
        if (keysPending && !atEof) {
            // An appended record, written now with its values and entered in every tag once.
            IndexChange change(*this);
            pwriteAll(fd, rec.data(), rec.size(), recordOffset(recno), path);
            wroteRecord(recno, rec.data());
            keysPending = false;
            insertKeys(rec, recno);
            orig = rec;
            dirty = false;
            syncCursor();
            return;
        }
        if (!dirty || atEof)
            return;
        std::vector<std::pair<std::string, std::string>> keys; // old and new, per tag
        bool keyChange = false;
        if (cdx) {
            for (auto& tg : tagList) {
                keys.emplace_back(keyOf(tg, orig), keyOf(tg, rec));
                keyChange = keyChange || keys.back().first != keys.back().second;
            }
        }
        // A change the system refuses to write (the record, or its keys: a full disk) is
        // written back as it was stored and dropped: the record is as before, and an index
        // changed half-way stays marked, to be made anew.
        bool touched = false;
        try {
            if (keyChange) {
                // Marked before the record is written: a stop in between leaves an index that
                // is not trusted, never one that misses the record's new key.
                IndexChange change(*this);
                touched = true;
                pwriteAll(fd, rec.data(), rec.size(), recordOffset(recno), path);
                wroteRecord(recno, rec.data());
                onIndex([&] {
                    for (size_t i = 0; i < tagList.size(); ++i) {
                        if (keys[i].first != keys[i].second) {
                            cdx->deleteKey(tagList[i].cdxTag, keys[i].first, recno);
                            cdx->insertKey(tagList[i].cdxTag, keys[i].second, recno);
                        }
                    }
                });
                // Before the index is cleared: a stamp refused leaves the index marked, to
                // be made anew over the record written back.
                moveStamp();
            } else {
                touched = true;
                pwriteAll(fd, rec.data(), rec.size(), recordOffset(recno), path);
                wroteRecord(recno, rec.data());
                moveStamp();
            }
        } catch (...) {
            rec = orig;
            dirty = false;
            if (touched) {
                // Readers that met the record changed meanwhile read it again.
                try {
                    pwriteAll(fd, orig.data(), orig.size(), recordOffset(recno), path);
                    moveStamp();
                } catch (...) {
                }
                wroteRecord(recno, orig.data());
            }
            throw;
        }
        orig = rec;
        dirty = false;
        syncCursor();
    }

    // ---- change stamp (see Table::changeStamp) ----
    uint32_t stampsMoved = 0;  // by this open

    uint32_t readStamp()
    {
        unsigned char b[4];
        preadAll(fd, b, 4, kDbfStampOffset, path);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }

    // Shared, after a record of the file was written in place: the stamp moves on by one,
    // under its lock (the file lock, which covers that byte, when held), after the record
    // is written, so that a reader that finds the stamp unchanged read no older record.
    void moveStamp()
    {
        if (exclusive)
            return;
        const bool take = !fileLocked;
        if (take)
            lockRange(fd, lockbytes::kStamp, 1, LockKind::Write);
        const ByteLock release{fd, lockbytes::kStamp, take};
        const uint32_t n = readStamp() + 1;
        unsigned char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<unsigned char>(n >> (8 * i));
        pwriteAll(fd, b, 4, kDbfStampOffset, path);
        ++stampsMoved;
    }

    // Appends one full record; in shared mode it becomes locked. False when the append lock
    // could not be had.
    bool appendRaw(const std::string& r)
    {
        flush();
        if (cdx && !tagList.empty())
            refuseInPass(*this);
        if (bulk) {
            // Held in memory and written with the next ones; keys come when bulk writing ends.
            if (tail.size() >= kTailBytes)
                writeTail();
            const uint32_t n = count + 1;
            if (tail.empty())
                tailFirst = n;
            tail += r;
            count = n;
            rec = r;
            orig = r;
            recno = n;
            atEof = atBof = false;
            dirty = false;
            cur.reset();
            return true;
        }
        bool appendLocked = false;
        if (!exclusive && !fileLocked && !appendHeld) {
            if (!takeAppendLock())
                return false;
            appendLocked = true;
        }
        const ByteLock release{fd, lockbytes::kAppend, appendLocked};

        if (exclusive) {
            // The count is ours alone.
        } else {
            refreshCount();
        }
        const uint32_t n = count + 1;
        if (!exclusive && !fileLocked) {
            releaseRecordLocks();
            if (!tryLockRange(fd, lockbytes::kRecords + n, 1, LockKind::Write))
                return false;
            locked.insert(n);
        }
        std::string out = r;
        out.push_back(char(kDbfEof));
        // The count last: a stop or a write refused before it leaves the old count, and a
        // failed append is cut back to it. With an index, the index is marked before the
        // keys and cleared after the count, so a stop in between leaves an index that
        // counts as missing; shared, the keys come before the count, under the index lock
        // that readers of the index wait for, so a key write refused (a full disk) leaves
        // the record uncounted, never a counted record that the index lacks.
        try {
            pwriteAll(fd, out.data(), out.size(), recordOffset(n), path);
            wroteRecord(n, out.data());
            if (cdx && !tagList.empty() && exclusive) {
                IndexChange change(*this);  // marked until close
                writeCount(n);
                count = n;
                keysPending = true;
            } else if (cdx && !tagList.empty()) {
                IndexChange change(*this);
                insertKeys(r, n);
                writeCount(n);
                count = n;
            } else {
                writeCount(n);
                count = n;
            }
        } catch (...) {
            if (count != n)
                cutBack(n);
            throw;
        }
        rec = r;
        orig = r;
        recno = n;
        atEof = atBof = false;
        dirty = false;
        syncCursor();
        return true;
    }

    // After an append of record n that failed before its count was written: the file cut
    // back to its last whole record and the end-of-file mark, as it was before the append
    // (the record's first bytes took the mark's place). The count and the record lock of n
    // go too. What cannot be done is left to the next append of n, which writes over it.
    void cutBack(uint32_t n)
    {
        dropAhead();
        if (locked.erase(n)) {
            try {
                unlockRange(fd, lockbytes::kRecords + n, 1);
            } catch (...) {
            }
        }
        uint64_t size = 0;
        if (!os::fileSize(fd, size) || size <= recordOffset(n))
            return;
        // The mark's byte is kept in the file, so writing it back takes no room of the disk.
        if (size > recordOffset(n) + 1 && !os::truncateFile(fd, recordOffset(n) + 1))
            return;
        const char eof = char(kDbfEof);
        os::writeAt(fd, &eof, 1, recordOffset(n));
    }

    // Takes the append lock for a change the program's check (passGate) lets go, waiting
    // for another open's append or file lock at most the append wait; false when the check
    // refused or the lock stayed taken. A lock had only after a wait is checked again, held:
    // what kept it (a run's file lock) may have listed the table for its put-back since the
    // first check, and a record appended then would be lost to that put-back.
    bool takeAppendLock()
    {
        using namespace std::chrono;
        if (!passGate(path, true))
            return false;
        auto until = steady_clock::now() + appendWait();
        auto pause = microseconds(50);
        bool waited = false;
        while (!tryLockRange(fd, lockbytes::kAppend, 1, LockKind::Write)) {
            if (steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(pause);
            pause = std::min<microseconds>(pause * 2, milliseconds(5));
            waited = true;
        }
        if (!waited || passGate(path, true))
            return true;
        try {
            unlockRange(fd, lockbytes::kAppend, 1);
        } catch (...) {
        }
        return false;
    }

    void releaseRecordLocks()
    {
        for (uint32_t n : locked)
            unlockRange(fd, lockbytes::kRecords + n, 1);
        locked.clear();
    }

    void releaseAll()
    {
        if (exclusive || fd < 0)
            return;
        releaseRecordLocks();
        if (fileLocked) {
            unlockRange(fd, lockbytes::kFileStart, lockbytes::kFileLength);
            fileLocked = false;
        }
    }

    // ---- natural order moves ----
    void firstVisibleFrom(uint32_t n)
    {
        for (;; ++n) {
            if (n > count) {
                refreshCount();
                if (n > count) {
                    toEof();
                    return;
                }
            }
            load(n);
            if (rec[0] != '*')
                return;
        }
    }

    // False when there is none before (or at) n.
    bool lastVisibleFrom(uint32_t n)
    {
        for (; n >= 1; --n) {
            load(n);
            if (rec[0] != '*')
                return true;
        }
        return false;
    }

    const FieldDef& fieldOf(FieldRef f) const
    {
        if (f.position() > 0) {
            if (size_t(f.position()) > hdr.fields.size())
                throw XbaseError("field position " + std::to_string(f.position()) +
                                 " beyond the fields of " + path);
            return hdr.fields[size_t(f.position() - 1)];
        }
        std::string key(f.name());
        for (char& c : key)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (fieldByName.empty())
            for (size_t i = 0; i < hdr.fields.size(); ++i) {
                std::string n = hdr.fields[i].name;
                for (char& c : n)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                fieldByName.emplace(std::move(n), i);
            }
        auto it = fieldByName.find(key);
        if (it != fieldByName.end())
            return hdr.fields[it->second];
        throw XbaseError("no field " + std::string(f.name()) + " in " + path);
    }

    std::string_view bytes(const FieldDef& f) const
    {
        return std::string_view(rec).substr(size_t(f.offset), size_t(f.length));
    }

    void put(const FieldDef& f, std::string_view text)
    {
        requireWritable();
        const size_t len = size_t(f.length);
        const std::string_view v = text.substr(0, len);
        char* at = rec.data() + f.offset;
        bool same = std::memcmp(at, v.data(), v.size()) == 0;
        for (size_t i = v.size(); same && i < len; ++i)
            same = at[i] == ' ';
        if (!same) {
            std::memcpy(at, v.data(), v.size());
            std::memset(at + v.size(), ' ', len - v.size());
            dirty = true;
        }
    }

    void ensureOpen() const
    {
        if (fd < 0)
            throw XbaseError("table is closed");
    }
};

// ------------------------------------------------------------------------------------------

Table::Table(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    std::lock_guard g(registryMutex());
    registry().push_back(this);
}

Table::~Table()
{
    try {
        close();
    } catch (...) {
    }
    std::lock_guard g(registryMutex());
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void Table::create(const std::string& path, const FieldList& fields)
{
    FieldList laid = layoutFields(fields);
    std::string target = resolvePath(path);
    std::string header = buildDbfHeader(laid, 0, false);
    header.push_back(char(kDbfEof));
    int fd = os::openFile(target, os::Create::Keep);
    if (fd < 0)
        ioFail("cannot create", target);
    // Refuse to replace a table another open holds.
    if (!tryLockRange(fd, lockbytes::kOpen, 1, LockKind::Write)) {
        os::closeFile(fd);
        throw XbaseError("cannot create " + target + ": the table is in use");
    }
    try {
        if (!os::truncateFile(fd, 0))
            ioFail("cannot create", target);
        pwriteAll(fd, header.data(), header.size(), 0, target);
    } catch (...) {
        os::closeFile(fd);
        throw;
    }
    os::closeFile(fd);
    eraseIndex(target);
}

namespace {

const std::string kNewPrefix = "~new-";

std::string folderOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name no other creation uses, here or at another station.
std::string uniqueTail()
{
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = [] {
        std::random_device rd;
        return (static_cast<unsigned long long>(rd()) << 32) ^ rd();
    }();
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llx-%llx-%u", seed, static_cast<unsigned long long>(now), counter++);
    return buf;
}

// Erases the working file at `path` when no live creation holds it (its open lock).
void eraseIfAbandoned(const std::string& path)
{
    const int fd = os::openFile(path);
    if (fd < 0)
        return;
    const bool abandoned = tryLockRange(fd, lockbytes::kOpen, 1, LockKind::Write);
    // Closed before it is erased: a share's server refuses to erase an open file. A creation
    // does not take back a working file it let go, so none can start using it meanwhile.
    os::closeFile(fd);
    if (abandoned)
        os::removeFile(path);
}

} // namespace

bool Table::createNew(const std::string& path, const FieldList& fields, const std::function<void(Table&)>& fill)
{
    FieldList laid = layoutFields(fields);
    std::string header = buildDbfHeader(laid, 0, false);
    header.push_back(char(kDbfEof));
    // A working file erased by another station's clean-up between two of the steps below
    // (while it was not held) is made again under a new name.
    for (int attempt = 0;; ++attempt) {
        if (findNoCase(path))
            return false;
        if (attempt > 8)
            throw XbaseError("cannot create " + path + ": its working file was taken away");
        const std::string target = resolvePath(path);
        const std::string folder = folderOfPath(target);
        // "~new-<name>-<tail>.<extension>": its own index name too, should it be opened.
        const std::string name = target.substr(folder.size());
        const size_t dot = name.find_last_of('.');
        const std::string work = folder + kNewPrefix + name.substr(0, dot) + "-" + uniqueTail()
                               + (dot == std::string::npos ? std::string() : name.substr(dot));
        int fd = os::openFile(work, os::Create::Keep);
        if (fd < 0)
            ioFail("cannot create", work);
        struct Working {
            const std::string& path;
            int& fd;
            bool keep = false;
            ~Working()
            {
                if (fd >= 0)
                    os::closeFile(fd);
                if (!keep)
                    os::removeFile(path);
            }
        } working{work, fd};
        // Held from here until it has its name: a clean-up leaves it alone.
        if (!tryLockRange(fd, lockbytes::kOpen, 1, LockKind::Write))
            continue;
        pwriteAll(fd, header.data(), header.size(), 0, work);
        if (fill) {
            // Filled through an exclusive open of its own, which holds it meanwhile.
            os::closeFile(fd);
            fd = -1;
            OpenResult opened;
            try {
                opened = open(work, OpenMode::Exclusive);
            } catch (const XbaseError&) {
                // Erased just then by a clean-up that found it not held: made again.
                if (os::pathExists(work))
                    throw;
                continue;
            }
            if (!opened.table)
                continue;
            fill(*opened.table);
            opened.table->close();
            fd = os::openFile(work);
            if (fd < 0 || !tryLockRange(fd, lockbytes::kOpen, 1, LockKind::Write))
                continue;
        }
        if (findNoCase(path))
            return false;
        // The index file of a table erased before would be taken for this one's.
        eraseIndex(target);
        // Let go before it moves: a share's server refuses to rename an open file (and where
        // the move is a second name made and the first one dropped, the first one would
        // stay). A clean-up that erases it now, or has it open for its test, makes it again.
        os::closeFile(fd);
        fd = -1;
        if (os::renameNoReplace(work, target)) {
            working.keep = true;
            return true;
        }
        const int error = errno;
        if (error == EEXIST)
            return false;
        if (error != ENOENT && error != EBUSY && error != EACCES)
            throw IoError("cannot create " + target + ": " + std::strerror(error), error);
    }
}

void Table::eraseUnfinishedCreations(const std::string& folder)
{
    std::error_code ec;
    const std::filesystem::path dir(std::u8string(folder.begin(), folder.end()));
    std::vector<std::string> found;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::u8string u = it->path().filename().u8string();
        const std::string name(u.begin(), u.end());
        if (name.rfind(kNewPrefix, 0) == 0)
            found.push_back((folder.empty() || folder.back() == '/' ? folder : folder + "/") + name);
    }
    for (const std::string& path : found)
        eraseIfAbandoned(path);
}

OpenResult Table::open(const std::string& path, OpenMode mode)
{
    auto found = findNoCase(path);
    if (!found)
        throw XbaseError("table not found: " + path);
    if (!passGate(*found, false))
        return OpenResult{OpenStatus::InUse, nullptr};
    auto impl = std::make_unique<Impl>();
    impl->path = *found;
    impl->exclusive = mode == OpenMode::Exclusive;
    impl->fd = os::openFile(impl->path);
    if (impl->fd < 0)
        readFail(impl->path);
    struct Closer {
        Impl* i;
        ~Closer()
        {
            if (i && i->fd >= 0)
                os::closeFile(i->fd);
        }
    } closer{impl.get()};
    if (!tryLockRange(impl->fd, lockbytes::kOpen, 1,
                      impl->exclusive ? LockKind::Write : LockKind::Read))
        return OpenResult{OpenStatus::InUse, nullptr};

    try {
        unsigned char start[32];
        size_t got = readUpTo(impl->fd, start, sizeof start, impl->path);
        size_t hl = dbfHeaderLength(start, got);
        std::string h(hl, '\0');
        got = readUpTo(impl->fd, h.data(), hl, impl->path);
        impl->hdr = parseDbfHeader(reinterpret_cast<const unsigned char*>(h.data()), got);
    } catch (const ReadFailed&) {
        throw;  // a failure of the system, not a damaged table
    } catch (const XbaseError& e) {
        throw TornTable(impl->path, e.what());
    }
    impl->blank.assign(impl->hdr.recordLength, ' ');
    impl->count = impl->clampCount(impl->hdr.recordCount);
    impl->openIndex();
    closer.i = nullptr;
    std::unique_ptr<Table> t(new Table(std::move(impl)));
    t->goTop();
    return OpenResult{OpenStatus::Ok, std::move(t)};
}

std::string Table::indexPath(const std::string& tablePath)
{
    std::string p = withExtension(tablePath, ".CDX");
    if (auto f = findNoCase(p))
        return *f;
    // Written in the case of the table's extension.
    size_t slash = tablePath.find_last_of('/');
    size_t dot = tablePath.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        dot + 1 < tablePath.size() && std::islower(static_cast<unsigned char>(tablePath[dot + 1])))
        return withExtension(tablePath, ".cdx");
    return p;
}

bool Table::exists(const std::string& path) { return fileExists(path); }

bool Table::erase(const std::string& path)
{
    eraseIndex(path);
    return eraseFile(path);
}

bool Table::eraseIndex(const std::string& tablePath)
{
    return eraseFile(withExtension(tablePath, ".CDX"));
}

bool Table::indexBeingRebuilt(const std::string& path)
{
    const auto found = findNoCase(path);
    if (!found)
        return false;
    const int fd = os::openReadOnly(*found);
    if (fd < 0)
        return false;
    const bool free = tryLockRange(fd, lockbytes::kRebuild, 1, LockKind::Read);
    if (free)
        unlockRange(fd, lockbytes::kRebuild, 1);
    os::closeFile(fd);
    return !free;
}

bool Table::rename(const std::string& from, const std::string& to)
{
    if (!renameFile(from, to))
        return false;
    eraseIndex(from);
    return true;
}

void Table::setAppendWait(std::chrono::milliseconds wait)
{
    gAppendWaitMs = wait.count();
}

void setTableGate(TableGate g) { gate() = std::move(g); }

void Table::closeAll()
{
    for (Table* t : openTables())
        t->close();
}

std::vector<Table*> Table::openTables()
{
    std::vector<Table*> open;
    std::lock_guard g(registryMutex());
    for (Table* t : registry())
        if (t->isOpen())
            open.push_back(t);
    return open;
}

void Table::close()
{
    if (!d || d->fd < 0)
        return;
    std::exception_ptr err;
    // Closed in the middle of bulk writing: the records are written, the index stays marked
    // (its keys were never entered) and counts as missing at the next open.
    const bool inBulk = d->bulk;
    try {
        d->flush();
        d->leaveBulk();
    } catch (...) {
        err = std::current_exception();
    }
    d->bulk = false;
    if (d->cdx && d->markedUntilClose && !d->changeFailed && !err && !inBulk) {
        try {
            d->cdx->endUpdate();
        } catch (...) {
            err = std::current_exception();
        }
    }
    d->markedUntilClose = false;
    d->changeFailed = false;
    d->markLeftError = 0;
    d->keysPending = false;
    d->cdx.reset();
    d->tagList.clear();
    if (d->cdxFd >= 0)
        os::closeFile(d->cdxFd);
    d->cdxFd = -1;
    os::closeFile(d->fd); // releases every lock of this open
    d->fd = -1;
    d->locked.clear();
    d->fileLocked = false;
    d->appendHeld = false;
    d->rebuildMarked = false;
    if (err)
        std::rethrow_exception(err);
}

OpenStatus Table::reopen()
{
    if (isOpen())
        return OpenStatus::Ok;
    OpenResult r = open(d->path, d->exclusive ? OpenMode::Exclusive : OpenMode::Shared);
    if (!r)
        return OpenStatus::InUse;
    // The open taken over by this object; the one that made it goes with what was closed.
    std::swap(d, r.table->d);
    return OpenStatus::Ok;
}

bool Table::isOpen() const { return d->fd >= 0; }
bool Table::isExclusive() const { return d->exclusive; }
const std::string& Table::path() const { return d->path; }

const FieldList& Table::fields() const { return d->hdr.fields; }
int Table::fieldCount() const { return int(d->hdr.fields.size()); }

std::string Table::fieldName(int position) const
{
    if (position < 1 || size_t(position) > d->hdr.fields.size())
        return {};
    return d->hdr.fields[size_t(position - 1)].name;
}

int Table::fieldPos(std::string_view name) const
{
    for (size_t i = 0; i < d->hdr.fields.size(); ++i)
        if (iequals(d->hdr.fields[i].name, name))
            return int(i + 1);
    return 0;
}

const FieldDef& Table::field(FieldRef f) const { return d->fieldOf(f); }

uint32_t Table::recCount()
{
    d->ensureOpen();
    d->refreshCount();
    return d->count;
}

uint32_t Table::changeStamp()
{
    d->ensureOpen();
    return d->readStamp();
}

uint32_t Table::stampsMoved() const { return d->stampsMoved; }

uint32_t Table::recNo() const { return d->recno; }
bool Table::eof() const { return d->atEof; }
bool Table::bof() const { return d->atBof; }
bool Table::found() const { return d->wasFound; }

void Table::goTop()
{
    d->ensureOpen();
    d->flush();
    d->refreshCount();
    d->atBof = false;
    if (d->order > 0) {
        d->refuseInBulk("a move in index order");
        const bool ok = d->onIndex([&] {
            Impl::IndexGuard g(*d, LockKind::Read);
            return d->settle(d->cdx->first(d->tagList[size_t(d->order - 1)].cdxTag), true);
        });
        if (!ok) {
            d->toEof();
            d->atBof = true;
        }
        return;
    }
    d->firstVisibleFrom(1);
    if (d->atEof)
        d->atBof = true;
}

void Table::goBottom()
{
    d->ensureOpen();
    d->flush();
    d->refreshCount();
    d->atBof = false;
    if (d->order > 0) {
        d->refuseInBulk("a move in index order");
        const bool ok = d->onIndex([&] {
            Impl::IndexGuard g(*d, LockKind::Read);
            return d->settle(d->cdx->last(d->tagList[size_t(d->order - 1)].cdxTag), false);
        });
        if (!ok) {
            d->toEof();
            d->atBof = true;
        }
        return;
    }
    if (!d->lastVisibleFrom(d->count)) {
        d->toEof();
        d->atBof = true;
    }
}

void Table::skip(long n)
{
    d->ensureOpen();
    d->flush();
    d->atBof = false;
    d->wasFound = false;
    if (n == 0) {
        if (!d->atEof)
            d->load(d->recno);
        return;
    }
    if (d->order > 0) {
        d->refuseInBulk("a move in index order");
        const int tag = d->tagList[size_t(d->order - 1)].cdxTag;
        d->onIndex([&] {
            Impl::IndexGuard g(*d, LockKind::Read);
            for (; n > 0 && !d->atEof; --n) {
                if (!d->cur || !d->settle(d->cdx->next(tag, *d->cur), true, true))
                    d->toEof();
            }
            for (; n < 0; ++n) {
                std::optional<CdxEntry> e;
                if (d->atEof) {
                    d->refreshCount();
                    e = d->cdx->last(tag);
                } else if (d->cur) {
                    e = d->cdx->prev(tag, *d->cur);
                }
                if (!d->settle(e, false)) {
                    // Before the first record: stay on the first one.
                    if (!d->settle(d->cdx->first(tag), true))
                        d->toEof();
                    d->atBof = true;
                    break;
                }
            }
        });
        return;
    }
    for (; n > 0 && !d->atEof; --n)
        d->firstVisibleFrom(d->recno + 1);
    for (; n < 0; ++n) {
        uint32_t from = d->atEof ? (d->refreshCount(), d->count) : d->recno - 1;
        if (!d->lastVisibleFrom(from)) {
            d->firstVisibleFrom(1);
            d->atBof = true;
            break;
        }
    }
}

void Table::goTo(uint32_t recno)
{
    d->ensureOpen();
    d->flush();
    d->atBof = false;
    if (recno < 1 || recno > d->count)
        d->refreshCount();
    if (recno < 1 || recno > d->count) {
        d->toEof();
        return;
    }
    d->load(recno);
    d->syncCursor();
}

std::string Table::raw(FieldRef f) const
{
    return std::string(d->bytes(d->fieldOf(f)));
}

std::string Table::str(FieldRef f) const
{
    std::string_view b = d->bytes(d->fieldOf(f));
    while (!b.empty() && (b.back() == ' ' || b.back() == '\0'))
        b.remove_suffix(1);
    return std::string(b);
}

int64_t Table::scaled(FieldRef f) const
{
    const FieldDef& fd = d->fieldOf(f);
    int64_t v = 0;
    if (!parseScaled(d->bytes(fd), fd.decimals, v))
        return 0;
    return v;
}

double Table::number(FieldRef f) const
{
    std::string t = trim(d->bytes(d->fieldOf(f)));
    if (t.empty())
        return 0.0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    return end == t.c_str() ? 0.0 : v;
}

std::string Table::date(FieldRef f) const
{
    std::string v(d->bytes(d->fieldOf(f)));
    if (trim(v).empty())
        return std::string(8, ' ');
    return v;
}

bool Table::logical(FieldRef f) const
{
    std::string_view v = d->bytes(d->fieldOf(f));
    return !v.empty() && std::strchr("TtYy", v[0]) && v[0] != '\0';
}

bool Table::isDeleted() const { return !d->atEof && d->rec[0] == '*'; }

void Table::setStr(FieldRef f, std::string_view text) { d->put(d->fieldOf(f), text); }

void Table::setScaled(FieldRef f, int64_t value)
{
    const FieldDef& fd = d->fieldOf(f);
    if (fd.type != 'N' && fd.type != 'F')
        throw XbaseError("field " + fd.name + " is not a number");
    d->put(fd, formatScaled(value, fd.length, fd.decimals));
}

void Table::setNumber(FieldRef f, double value)
{
    const FieldDef& fd = d->fieldOf(f);
    if (!std::isfinite(value))
        throw XbaseError("invalid number for field " + fd.name);
    double s = std::round(value * std::pow(10.0, fd.decimals));
    if (std::fabs(s) > 9.2e18)
        throw XbaseError("number out of range for field " + fd.name);
    setScaled(f, static_cast<int64_t>(s));
}

void Table::setDate(FieldRef f, std::string_view yyyymmdd)
{
    const FieldDef& fd = d->fieldOf(f);
    std::string t = trim(yyyymmdd);
    if (!t.empty() && (t.size() != 8 || !std::all_of(t.begin(), t.end(), [](char c) {
                           return c >= '0' && c <= '9';
                       })))
        throw XbaseError("invalid date \"" + t + "\" for field " + fd.name);
    d->put(fd, t);
}

void Table::setLogical(FieldRef f, bool value) { d->put(d->fieldOf(f), value ? "T" : "F"); }

void Table::commit()
{
    d->ensureOpen();
    if (d->staged)
        throw XbaseError("a record staged for " + d->path + " is written by appendStaged()");
    d->flush();
}

bool Table::append()
{
    d->ensureOpen();
    return d->appendRaw(d->blank);
}

void Table::stageAppend()
{
    d->ensureOpen();
    d->flush();
    d->refreshCount();
    d->rec = d->blank;
    d->orig = d->blank;
    d->recno = d->count + 1;
    d->atEof = d->atBof = false;
    d->dirty = false;
    d->cur.reset();
    d->staged = true;
}

bool Table::isStaged() const { return d->staged; }

bool Table::appendStaged()
{
    d->ensureOpen();
    if (!d->staged)
        throw XbaseError("no record staged for " + d->path);
    std::string r = std::move(d->rec);
    d->staged = false;
    d->toEof();
    return d->appendRaw(r);
}

Table::AppendHold::AppendHold(Table* t, bool taken) : t_(t), taken_(taken) {}

Table::AppendHold::~AppendHold()
{
    if (!taken_ || !t_ || t_->d->fd < 0 || !t_->d->appendHeld)
        return;
    t_->d->appendHeld = false;
    try {
        unlockRange(t_->d->fd, lockbytes::kAppend, 1);
    } catch (...) {
    }
}

Table::AppendHold Table::holdAppends()
{
    d->ensureOpen();
    d->flush();
    d->refuseInBulk("an append hold");
    if (d->exclusive || d->fileLocked || d->appendHeld)
        return AppendHold(this, false);
    // Taken before any index read lock, as an append takes them: a hold inside a read pass
    // would wait for an appender that waits for the pass.
    Impl::refuseInPass(*d);
    if (!d->takeAppendLock())
        return AppendHold(nullptr, false);
    d->appendHeld = true;
    return AppendHold(this, true);
}

void Table::deleteRecord()
{
    d->requireWritable();
    if (d->rec[0] != '*') {
        d->rec[0] = '*';
        d->dirty = true;
    }
    d->flush();
}

void Table::recall()
{
    d->requireWritable();
    if (d->rec[0] != ' ') {
        d->rec[0] = ' ';
        d->dirty = true;
    }
    d->flush();
}

void Table::pack()
{
    d->ensureOpen();
    if (!d->exclusive)
        throw XbaseError("pack needs the table open exclusively: " + d->path);
    d->refuseInBulk("a pack");
    d->flush();
    d->dropAhead();
    uint32_t out = 0;
    std::string r(d->hdr.recordLength, ' ');
    for (uint32_t n = 1; n <= d->count; ++n) {
        preadAll(d->fd, r.data(), r.size(), d->recordOffset(n), d->path);
        if (r[0] == '*')
            continue;
        ++out;
        if (out != n)
            pwriteAll(d->fd, r.data(), r.size(), d->recordOffset(out), d->path);
    }
    char eofByte = char(kDbfEof);
    pwriteAll(d->fd, &eofByte, 1, d->recordOffset(out + 1), d->path);
    d->writeCount(out);
    if (!os::truncateFile(d->fd, d->recordOffset(out + 1) + 1))
        ioFail("cannot pack", d->path);
    d->count = out;
    rebuildTags();
    goTop();
}

void Table::zap()
{
    d->ensureOpen();
    if (!d->exclusive)
        throw XbaseError("zap needs the table open exclusively: " + d->path);
    d->refuseInBulk("a zap");
    d->dirty = false;
    d->dropAhead();
    char eofByte = char(kDbfEof);
    pwriteAll(d->fd, &eofByte, 1, d->recordOffset(1), d->path);
    d->writeCount(0);
    if (!os::truncateFile(d->fd, d->recordOffset(1) + 1))
        ioFail("cannot zap", d->path);
    d->count = 0;
    rebuildTags();
    goTop();
}

uint32_t Table::appendFrom(Table& source)
{
    d->ensureOpen();
    source.d->ensureOpen();
    source.d->refuseInBulk("a copy");
    source.d->flush();
    struct Map {
        const FieldDef* to;
        const FieldDef* from;
    };
    std::vector<Map> map;
    for (const auto& f : d->hdr.fields)
        for (const auto& g : source.d->hdr.fields)
            if (iequals(f.name, g.name))
                map.push_back({&f, &g});
    source.d->refreshCount();
    uint32_t appended = 0;
    std::string src(source.d->hdr.recordLength, ' ');
    for (uint32_t n = 1; n <= source.d->count; ++n) {
        preadAll(source.d->fd, src.data(), src.size(), source.d->recordOffset(n), source.d->path);
        if (src[0] == '*')
            continue;
        std::string r = d->blank;
        for (const auto& m : map) {
            std::string_view in = std::string_view(src).substr(size_t(m.from->offset),
                                                              size_t(m.from->length));
            std::string v;
            const char ft = m.from->type, tt = m.to->type;
            const bool fromNum = ft == 'N' || ft == 'F', toNum = tt == 'N' || tt == 'F';
            if (toNum) {
                int64_t s = 0;
                if ((fromNum || ft == 'C') && parseScaled(in, m.from->decimals, s) &&
                    !trim(in).empty())
                    v = formatScaled(rescale(s, m.from->decimals, m.to->decimals),
                                     m.to->length, m.to->decimals);
            } else if (tt == 'D') {
                if (ft == 'D' || ft == 'C')
                    v = std::string(in);
            } else if (tt == 'L') {
                if (ft == 'L')
                    v = std::string(in);
            } else if (tt == 'C') {
                v = fromNum ? trim(in) : std::string(in);
            }
            v.resize(size_t(m.to->length), ' ');
            r.replace(size_t(m.to->offset), size_t(m.to->length), v);
        }
        if (!d->appendRaw(r))
            throw XbaseError("cannot append to " + d->path + ": the table is locked");
        ++appended;
    }
    source.d->atEof = true; // its position was not kept
    source.goTop();
    return appended;
}

bool Table::lockRecord(uint32_t recno)
{
    d->ensureOpen();
    d->flush();
    if (recno == 0) {
        if (d->atEof)
            return false;
        recno = d->recno;
    }
    if (d->exclusive)
        return true;
    if (d->fileLocked) {
        unlockRange(d->fd, lockbytes::kFileStart, lockbytes::kFileLength);
        d->fileLocked = false;
    }
    if (d->locked.count(recno) && d->locked.size() == 1)
        return true;
    d->releaseRecordLocks();
    if (!passGate(d->path, true) || !tryLockRange(d->fd, lockbytes::kRecords + recno, 1, LockKind::Write))
        return false;
    d->locked.insert(recno);
    if (!d->atEof && d->recno == recno) {
        d->load(recno, true); // what we change from here is the stored record
        d->syncCursor();
    }
    return true;
}

bool Table::lockFile()
{
    d->ensureOpen();
    d->flush();
    if (d->exclusive || d->fileLocked)
        return true;
    if (d->appendHeld)
        throw XbaseError("the file lock of " + d->path + " is taken before an append hold, not under it");
    d->releaseRecordLocks();
    if (!passGate(d->path, true) || !tryLockRange(d->fd, lockbytes::kFileStart, lockbytes::kFileLength, LockKind::Write))
        return false;
    d->fileLocked = true;
    // What is changed from here is what the file holds now, not what was read ahead.
    d->dropAhead();
    if (!d->atEof)
        d->load(d->recno);
    return true;
}

bool Table::isLocked(uint32_t recno) const
{
    return d->fd >= 0 && d->mayWrite(recno);
}

void Table::unlock()
{
    d->ensureOpen();
    d->flush();
    d->releaseAll();
}

// ---- index ----------------------------------------------------------------------------------


Table::ReadPass::ReadPass(Table& t) : t_(&t) { t.d->beginPass(); }

Table::ReadPass::~ReadPass()
{
    if (t_)
        t_->d->endPass();
}

Table::ReadPass Table::readPass() { return ReadPass(*this); }

bool Table::hasIndex() const { return d->cdx != nullptr; }

std::vector<TagInfo> Table::tags()
{
    std::vector<TagInfo> out;
    for (const auto& t : d->tagList)
        out.push_back({t.name, t.expr, t.key.keyType(), t.key.keyLength()});
    return out;
}

int Table::tagCount() { return int(d->tagList.size()); }

namespace {

// A check of the index under the index read lock: false when there is no index or the
// check finds it damaged.
template <class Check>
bool checkIndex(Table::Impl& d, Check check)
{
    d.ensureOpen();
    if (!d.cdx)
        return false;
    try {
        d.onIndex([&] {
            Table::Impl::IndexGuard g(d, LockKind::Read);
            check();
        });
        return true;
    } catch (const CdxFormatError&) {
        return false;
    }
}

} // namespace

bool Table::indexSound()
{
    return checkIndex(*d, [&] { d->cdx->validate(); });
}

bool Table::indexSoundQuick()
{
    return checkIndex(*d, [&] {
        d->refreshCount();
        d->cdx->quickCheck(d->count);
    });
}

void Table::dropIndex()
{
    d->ensureOpen();
    if (!d->exclusive)
        throw XbaseError("dropping the index needs an exclusive open: " + d->path);
    d->refuseInBulk("dropping the index");
    d->flush();
    // Held until the close lets the file go.
    if (!d->rebuildMarked)
        d->rebuildMarked = tryLockRange(d->fd, lockbytes::kRebuild, 1, LockKind::Write);
    d->dropIndexFile();
}

void Table::createTag(std::string_view name, std::string_view keyExpr)
{
    d->ensureOpen();
    d->refuseInBulk("a tag build");
    d->flush();
    KeyExpr key(keyExpr, d->hdr.fields);
    for (const auto& t : d->tagList)
        if (iequals(t.name, name))
            throw XbaseError("tag " + std::string(name) + " already exists in " + d->path);
    // Refused before the index file is touched.
    CdxFile::checkTag(name, keyExpr, key.keyType(), key.keyLength());
    Impl::IndexGuard g(*d, LockKind::Write);
    d->refreshCount();
    CdxKeys keys(key.keyLength(), d->count);
    // Read the records in large slices: a tag build reads the whole table.
    const size_t recLen = d->hdr.recordLength;
    const uint32_t perSlice = uint32_t(std::max<size_t>(1, (1u << 20) / recLen));
    std::string buf;
    for (uint32_t n = 1; n <= d->count; n += perSlice) {
        uint32_t k = std::min(perSlice, d->count - n + 1);
        buf.resize(size_t(k) * recLen);
        preadAll(d->fd, buf.data(), buf.size(), d->recordOffset(n), d->path);
        for (uint32_t i = 0; i < k; ++i) {
            keys.add(key.evaluate(std::string_view(buf).substr(i * recLen, recLen)), n + i);
        }
    }
    d->ensureIndexFile();
    Impl::IndexChange change(*d);
    int idx = d->cdx->addTagKeys(name, keyExpr, key.keyType(), key.keyLength(), std::move(keys));
    d->addTagEntry(d->cdx->tag(idx).name, std::string(keyExpr), std::move(key), idx);
    d->order = int(d->tagList.size());
    d->syncCursor();
}

void Table::rebuildTags()
{
    if (!d->cdx)
        return;
    std::vector<std::pair<std::string, std::string>> defs;
    for (auto& t : d->tagList)
        defs.emplace_back(t.name, t.expr);
    const int keepOrder = d->order;
    d->dropIndexFile();
    createTags(defs);
    d->order = keepOrder;
    d->syncCursor();
}

void Table::beginBulk()
{
    d->ensureOpen();
    if (!d->exclusive)
        throw XbaseError("bulk writing needs the table open exclusively: " + d->path);
    if (d->bulk)
        return;
    d->flush();
    if (d->cdx && !d->tagList.empty()) {
        // Marked from here until the tags are built anew, and for good if they never are.
        Impl::IndexChange change(*d);
    }
    const size_t len = d->hdr.recordLength;
    const size_t bytes = size_t(d->count) * len;
    std::unique_ptr<char[]> image(new char[std::max<size_t>(bytes, 1)]);
    const size_t slice = std::max<size_t>(1, (size_t(8) << 20) / len) * len;
    for (size_t at = 0; at < bytes; at += slice)
        preadAll(d->fd, image.get() + at, std::min(slice, bytes - at), d->hdr.headerLength + at, d->path);
    d->image = std::move(image);
    d->imageCount = d->count;
    d->imageDirtyFrom = d->imageDirtyTo = 0;
    d->tail.clear();
    d->bulk = true;
    d->dropAhead();
    d->cur.reset();
}

void Table::endBulk()
{
    d->ensureOpen();
    if (!d->bulk)
        return;
    d->leaveBulk();
    if (d->cdx && !d->tagList.empty())
        rebuildTags();
}

bool Table::inBulk() const { return d->bulk; }

std::vector<uint32_t> Table::tagOrder(std::string_view tagName)
{
    d->ensureOpen();
    d->refuseInBulk("reading a tag");
    d->flush();
    for (size_t i = 0; i < d->tagList.size(); ++i) {
        if (!iequals(d->tagList[i].name, tagName))
            continue;
        d->refreshCount();
        std::vector<uint32_t> out;
        d->onIndex([&] {
            Impl::IndexGuard g(*d, LockKind::Read);
            out = d->cdx->recnos(d->tagList[i].cdxTag);
        });
        const uint32_t count = d->count;
        out.erase(std::remove_if(out.begin(), out.end(), [count](uint32_t r) { return r < 1 || r > count; }),
                  out.end());
        return out;
    }
    throw XbaseError("no tag " + std::string(tagName) + " in " + d->path);
}

void Table::createTags(const std::vector<std::pair<std::string, std::string>>& defs,
                       const std::function<void(size_t)>& beforeEach)
{
    d->ensureOpen();
    d->flush();
    d->ensureIndexFile();
    // Marked until every tag is there: a stop half-way leaves no index with tags missing.
    Impl::IndexChange change(*d);
    for (size_t i = 0; i < defs.size(); ++i) {
        if (beforeEach)
            beforeEach(i);
        createTag(defs[i].first, defs[i].second);
    }
}

bool Table::setOrder(int position)
{
    d->ensureOpen();
    d->flush();
    // An order of the index file the open found damaged: as one found damaged in use.
    if (position > 0 && d->tagList.empty() && !d->indexDamage.empty())
        throw IndexDamaged(d->path, d->indexDamage);
    if (position < 0 || size_t(position) > d->tagList.size())
        return false;
    d->order = position;
    d->syncCursor();
    return true;
}

bool Table::setOrder(std::string_view tagName)
{
    for (size_t i = 0; i < d->tagList.size(); ++i)
        if (iequals(d->tagList[i].name, tagName))
            return setOrder(int(i + 1));
    if (d->tagList.empty() && !d->indexDamage.empty())
        throw IndexDamaged(d->path, d->indexDamage);
    return false;
}

int Table::order() const { return d->order; }

bool Table::seek(std::string_view key, bool soft)
{
    d->ensureOpen();
    if (d->order == 0)
        throw XbaseError("seek without an index order in " + d->path);
    const auto& tg = d->tagList[size_t(d->order - 1)];
    if (tg.key.keyType() == 'N') {
        if (tg.isDate)
            return seekRaw(encodeDateKey(trim(key)), soft);
        std::string t = trim(key);
        return seekRaw(encodeNumericKey(t.empty() ? 0.0 : std::strtod(t.c_str(), nullptr)), soft);
    }
    return seekRaw(key, soft);
}

bool Table::seekNumber(double value, bool soft)
{
    d->ensureOpen();
    if (d->order == 0)
        throw XbaseError("seek without an index order in " + d->path);
    const auto& tg = d->tagList[size_t(d->order - 1)];
    if (tg.key.keyType() != 'N')
        throw XbaseError("tag " + tg.name + " is not numeric");
    return seekRaw(encodeNumericKey(value), soft);
}

bool Table::seekRaw(std::string_view key, bool soft)
{
    d->ensureOpen();
    if (d->order == 0)
        throw XbaseError("seek without an index order in " + d->path);
    const auto& tg = d->tagList[size_t(d->order - 1)];
    d->refuseInBulk("a seek");
    d->flush();
    std::string k(key.substr(0, size_t(tg.key.keyLength())));
    d->atBof = false;
    d->refreshCount();
    const bool ok = d->onIndex([&] {
        Impl::IndexGuard g(*d, LockKind::Read);
        return d->settle(d->cdx->seekGE(tg.cdxTag, k), true);
    });
    d->wasFound = ok && d->cur->key.compare(0, k.size(), k) == 0;
    if (!ok || (!d->wasFound && !soft))
        d->toEof();
    return d->wasFound;
}

std::string Table::currentKey() const
{
    if (d->order == 0 || d->atEof)
        return {};
    return d->tagList[size_t(d->order - 1)].key.evaluate(d->rec);
}


} // namespace pemk::xbase

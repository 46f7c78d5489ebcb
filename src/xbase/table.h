#pragma once
// A dBASE table with its production compound index: the engine's public interface.
//
// Positions of fields and tags are 1-based, as in xBase. Deleted records are hidden from
// every move (top, bottom, skip, seek); go to a record number still reaches it.
// Text is raw Windows-1252 bytes; callers convert.
//
// In shared mode a record must be locked (lockRecord, or the lock an append takes, or
// lockFile) before it is changed. Changes are buffered per record and written by commit()
// or by any move, lock change or close.
//
// Every change of index pages is marked in the index file while it is written. A process
// that stops in the middle (killed, crashed) leaves the mark: the next open finds the index
// missing, and a table still open elsewhere gets IndexInterrupted from its next use of that
// index instead of a wrong answer. An index file found damaged in any other way counts as
// missing too: at the open the table opens without it (an order of it asked for throws
// IndexDamaged), in use IndexDamaged names the table. An open changes nothing of a damaged
// file: it stays, with the table's index mark, until a rebuild replaces it (dropIndex, or a
// tag made anew). A read the system refuses is ReadFailed, with nothing changed.
#include "xbase/field.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemk::xbase {

enum class OpenMode { Shared, Exclusive };
enum class OpenStatus { Ok, InUse };

class Table;

struct OpenResult {
    OpenStatus status = OpenStatus::Ok;
    std::unique_ptr<Table> table;
    bool inUse() const { return status == OpenStatus::InUse; }
    explicit operator bool() const { return table != nullptr; }
};

// A field named or given by 1-based position.
class FieldRef {
public:
    FieldRef(int position) : pos_(position) {}
    FieldRef(std::string_view name) : name_(name) {}
    FieldRef(const char* name) : name_(name) {}
    FieldRef(const std::string& name) : name_(name) {}
    int position() const { return pos_; }
    std::string_view name() const { return name_; }

private:
    int pos_ = 0;
    std::string_view name_;
};

struct TagInfo {
    std::string name;
    std::string expr;
    char keyType = 'C'; // 'C' text key, 'N' number or date key (8 bytes)
    int keyLength = 0;
};

class Table {
public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // ---- files ----
    // Creates an empty table (replacing a file of the same name, whatever its case) and erases
    // its index file. Fields: C, N, D (and L). Throws XbaseError.
    static void create(const std::string& path, const FieldList& fields);
    // Creates an empty table at `path` only when no table of that name is there (whatever
    // its case), never showing another process a file half made: it is written under a
    // working name beside it ("~new-", its name and a unique tail) and moved into place in
    // one step, which a table made there meanwhile refuses. `fill`, when given, writes its
    // first records through an exclusive open before it is moved. An index file of that name
    // (a table erased before) is erased first. True when this call made the table, false
    // when one was there. Throws XbaseError (IoError) when the file cannot be written.
    static bool createNew(const std::string& path, const FieldList& fields,
                          const std::function<void(Table&)>& fill = {});
    // Erases the working files of createNew left in `folder` by a process that stopped
    // before it moved them into place; those of creations still going are left alone.
    static void eraseUnfinishedCreations(const std::string& folder);
    // Opens a table; its index file of the same base name is opened when present (an index
    // file that cannot be read is erased and counts as missing). When another open prevents
    // the mode asked for, returns status InUse and no table. Throws XbaseError when the file
    // is missing or is no readable table.
    static OpenResult open(const std::string& path, OpenMode mode = OpenMode::Shared);
    // The production index file's path for a table path (".CDX" beside it; an existing file
    // is found without regard to case).
    static std::string indexPath(const std::string& tablePath);
    static bool exists(const std::string& path);
    // Erases a table and its index file; false when the table file was missing.
    static bool erase(const std::string& path);
    static bool eraseIndex(const std::string& tablePath);
    // True when an exclusive open elsewhere has dropped the table's index to make it anew
    // (dropIndex) and is still open: the index file there is not yet the table's.
    static bool indexBeingRebuilt(const std::string& path);
    // Renames a table file (its index file is erased: it stays valid only beside its table).
    static bool rename(const std::string& from, const std::string& to);
    // How long an append waits for another process's append or file lock (default 10 s).
    static void setAppendWait(std::chrono::milliseconds wait);
    // Closes every table this process has open.
    static void closeAll();
    // The tables this process has open, in the order they were opened.
    static std::vector<Table*> openTables();

    void close();
    // Opens again, in the mode it had, the file this object had open and was closed: the
    // same object (whoever refers to it keeps it) on the file as it is now, at its first
    // record in natural order. InUse (and still closed) when another open prevents it.
    OpenStatus reopen();
    bool isOpen() const;
    bool isExclusive() const;
    const std::string& path() const;

    // ---- structure ----
    const FieldList& fields() const;
    int fieldCount() const;
    // Name of the field at 1-based position; empty beyond the last field.
    std::string fieldName(int position) const;
    // 1-based position of a field (any case); 0 when there is none.
    int fieldPos(std::string_view name) const;
    const FieldDef& field(FieldRef f) const;

    // ---- change stamp ----
    // A number kept in the file's header that moves on by one at every change of a record
    // written in place through a shared open (a change, a deletion or a recall; not an
    // append, which the record count tells). Written after the record, under a lock of its
    // own: a reader that read the stamp, then records, and later finds the stamp as it was,
    // holds no record older than the file. Other programs that change records do not move it.
    uint32_t changeStamp();
    // How many times this open moved the stamp on.
    uint32_t stampsMoved() const;

    // ---- position ----
    uint32_t recCount();  // records in the file, deleted ones included
    uint32_t recNo() const; // current record; recCount()+1 at the end
    bool eof() const;
    bool bof() const;
    bool found() const;   // result of the last seek
    void goTop();
    void goBottom();
    void skip(long n = 1);
    void goTo(uint32_t recno);

    // ---- fields of the current record ----
    std::string raw(FieldRef f) const;      // stored bytes, padded
    std::string str(FieldRef f) const;      // text without trailing blanks
    int64_t scaled(FieldRef f) const;       // N: value x 10^decimals (cents for N 19.2)
    double number(FieldRef f) const;
    std::string date(FieldRef f) const;     // D: "yyyymmdd", or 8 blanks when empty
    bool logical(FieldRef f) const;
    bool isDeleted() const;

    void setStr(FieldRef f, std::string_view text);     // truncated or blank-padded
    void setScaled(FieldRef f, int64_t value);          // value x 10^decimals of the field
    void setNumber(FieldRef f, double value);
    void setDate(FieldRef f, std::string_view yyyymmdd); // blank or empty clears
    void setLogical(FieldRef f, bool value);
    void commit();

    // Appends a blank record and makes it current; in shared mode it is locked (other
    // record locks of this table are released). False when another process kept the table
    // locked for the whole append wait (see setAppendWait).
    bool append();

    // ---- appends written whole ----
    // A record appended with its values in one write, so that no other open ever reads it
    // blank or half-filled, and a process stopped in the middle leaves nothing:
    //   t.stageAppend();  t.setStr(...); ...;  t.appendStaged();
    // stageAppend() makes the current record a blank record that is in no file yet (recNo()
    // is the record number it expects); the setters fill it without a lock. appendStaged()
    // appends it as append() does (the append lock, the record written, then the header
    // count, then its index keys) and makes it current, locked in shared mode; false, with
    // nothing written and the table at its end, when the append lock stayed taken. A move,
    // a lock change or a close before appendStaged() drops the staged record; commit()
    // refuses it (XbaseError).
    void stageAppend();
    bool appendStaged();
    bool isStaged() const;

    // Holds the append lock of a shared table from holdAppends() until the object goes (or
    // the table closes): other opens' appends wait and their file locks are refused
    // meanwhile; this table's appends go under it. A caller reads what the appends made so
    // far (the last key of an order, the header count) and appends what follows it with no
    // other append in between. Granted without a lock of its own held exclusively, under a file lock or
    // inside another hold; refused (false) when another open kept the append lock for the
    // whole append wait. Not inside a read pass (XbaseError); no file lock under it.
    class AppendHold {
    public:
        AppendHold(AppendHold&& o) noexcept : t_(o.t_), taken_(o.taken_)
        {
            o.t_ = nullptr;
            o.taken_ = false;
        }
        AppendHold& operator=(AppendHold&&) = delete;
        ~AppendHold();
        explicit operator bool() const { return t_ != nullptr; }

    private:
        friend class Table;
        AppendHold(Table* t, bool taken);
        Table* t_;
        bool taken_;
    };
    [[nodiscard]] AppendHold holdAppends();
    void deleteRecord();
    void recall();
    // Exclusive only: removes deleted records for good and rebuilds every tag.
    void pack();
    // Exclusive only: removes every record.
    void zap();
    // Appends every record of `source` that is not deleted; fields are matched by name and
    // converted (C truncated or padded, N rescaled, D copied). Returns records appended.
    uint32_t appendFrom(Table& source);

    // ---- bulk writing (exclusive only) ----
    // From beginBulk() the table's records are held in memory: moves in natural order and
    // changes work on that copy, appended records are written to the end of the file in
    // large pieces (the header count after each piece), and no index key is entered.
    // Moves in an index order, seeks and tag builds are refused meanwhile. The index file
    // is marked from beginBulk() on; endBulk() writes every record and builds every tag
    // anew from the sorted keys. A table closed (or a process stopped) before endBulk()
    // keeps its records but leaves an index that counts as missing.
    void beginBulk();
    void endBulk();
    bool inBulk() const;
    // The record numbers of a tag's entries in index order (deleted records included).
    std::vector<uint32_t> tagOrder(std::string_view tagName);

    // ---- locks (shared mode; always granted in exclusive mode) ----
    // One attempt to lock a record (default: the current one); releases the other locks of
    // this table first.
    bool lockRecord(uint32_t recno = 0);
    bool lockFile();
    bool isLocked(uint32_t recno) const;
    void unlock();

    // ---- read passes ----
    // A pass of reading, from readPass() until the object goes: shared, the index is read
    // under one lock for the whole pass (changes of the index by others wait for its end,
    // and this table refuses to change it meanwhile: XbaseError) and its pages are kept;
    // shared or exclusive, a move keeps its place in the index leaf and records read one
    // after another come from a window read ahead. Passes of one table nest.
    class ReadPass {
    public:
        ReadPass(ReadPass&& o) noexcept : t_(o.t_) { o.t_ = nullptr; }
        ReadPass& operator=(ReadPass&&) = delete;
        ~ReadPass();

    private:
        friend class Table;
        explicit ReadPass(Table& t);
        Table* t_;
    };
    [[nodiscard]] ReadPass readPass();

    // ---- index ----
    bool hasIndex() const;
    // True when the table has its index file and the file is whole: the directory and the
    // tree of every tag read back consistent (checked under the index lock). False when
    // there is no index or it is damaged; nothing is changed either way.
    bool indexSound();
    // The same with the checks whose time does not grow with the table (CdxFile::quickCheck
    // against the record count), for every open.
    bool indexSoundQuick();
    // Exclusive only: erases the index file (every tag goes; the order becomes natural).
    // Until the table is closed, indexBeingRebuilt() tells other processes so.
    void dropIndex();
    std::vector<TagInfo> tags();
    int tagCount();
    // Builds a tag over every record (ascending) and makes it the current order.
    void createTag(std::string_view name, std::string_view keyExpr);
    // Builds several tags, in order, as one change of the index file: a stop half-way
    // leaves an index that counts as missing, never one with tags missing.
    // beforeEach, when given, is called with each tag's position (0-based) before it is built.
    void createTags(const std::vector<std::pair<std::string, std::string>>& defs,
                    const std::function<void(size_t)>& beforeEach = {});
    // 0 = natural order; otherwise tag position (creation order). False when there is no such
    // tag; IndexDamaged when the open found the index file damaged (it has no tags here).
    bool setOrder(int position);
    bool setOrder(std::string_view tagName);
    int order() const;
    // Seeks in the current order: the first record whose key starts with `key` (blank-padded
    // keys match a shorter value as a prefix). Not found: end of file, or with `soft` the
    // first greater key. Returns found().
    bool seek(std::string_view key, bool soft = false);
    // On a numeric or date tag, seek() takes the number's text or the date as "yyyymmdd".
    bool seekNumber(double value, bool soft = false);
    // Seeks the key bytes as the index stores them (e.g. from currentKey()).
    bool seekRaw(std::string_view key, bool soft = false);
    // The current order's key of the current record.
    std::string currentKey() const;

    struct Impl;

private:
    explicit Table(std::unique_ptr<Impl> impl);
    // After pack and zap: the index file made anew with the same tags.
    void rebuildTags();
    std::unique_ptr<Impl> d;
};

} // namespace pemk::xbase

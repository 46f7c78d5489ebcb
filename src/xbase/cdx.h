#pragma once
// Compound index files in the FoxPro CDX layout: a tag directory (itself a small B-tree of
// tag names) and one B-tree per tag with compressed leaf keys, in 512-byte pages.
//
// The caller owns the descriptor: it opens, locks and closes it. Every call reads the pages
// it needs afresh with pread(), so other processes may change the file between calls; the
// tag list is read when the object is made and again by invalidate(). A file no other
// process can change (held exclusively) may be made private: its pages and decoded nodes
// are then kept in memory and writes go through to the file.
#include "xbase/field.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemk::xbase {

struct CdxTagInfo {
    std::string name;     // upper case, at most 10 characters
    std::string expr;     // key expression as written when the tag was made
    std::string forExpr;  // filter expression, empty when none
    char keyType = 'C';   // 'C' character key, 'N' 8-byte numeric key (numbers and dates)
    int keyLength = 0;
    uint32_t headerOffset = 0;
};

struct CdxEntry {
    std::string key;
    uint32_t recno = 0;
    bool operator==(const CdxEntry&) const = default;
};

// The keys of a tag build, added one by one in any order, each of keyLength bytes.
class CdxKeys {
public:
    explicit CdxKeys(int keyLength, size_t expected = 0);
    ~CdxKeys();
    CdxKeys(CdxKeys&&) noexcept;
    CdxKeys& operator=(CdxKeys&&) noexcept;
    int keyLength() const { return keyLength_; }
    size_t size() const;
    // XbaseError when the key is not keyLength bytes.
    void add(std::string_view key, uint32_t recno);

    struct Sorter;  // internal

private:
    friend class CdxFile;
    int keyLength_;
    std::unique_ptr<Sorter> d_;
};

class CdxFile {
public:
    static constexpr int kPageSize = 512;
    static constexpr int kMaxKeyLength = 240;
    static constexpr int kMaxTagName = 10;

    // Truncates the file to a valid compound index with no tags.
    static void createEmpty(int fd);

    // Reads and checks the header and the tag directory; CdxFormatError on anything
    // unreadable or inconsistent, or on a file a change was left half-written in.
    explicit CdxFile(int fd);
    ~CdxFile();
    CdxFile(const CdxFile&) = delete;
    CdxFile& operator=(const CdxFile&) = delete;

    // Keeps pages in memory from here on; only for a file nobody else can change.
    void setPrivate(bool on);

    // Re-reads the header and the tag directory (after another process rebuilt the file).
    void invalidate();

    // A change in progress is marked in the file header: a file found marked was left
    // half-written by a writer that stopped, and cannot be trusted. The caller marks before
    // its first page write and clears after its last one; a failed change stays marked.
    void beginUpdate();
    void endUpdate();
    bool interrupted();
    // Whether the index file at `path` is marked as being changed (false when it cannot be
    // read).
    static bool markedFile(const std::string& path);

    // Tags in creation order (position 0 = first created).
    std::vector<CdxTagInfo> tags() const { return tags_; }
    const CdxTagInfo& tag(int position) const;
    int tagCount() const { return static_cast<int>(tags_.size()); }
    // Position of a tag by name, case-insensitive; -1 when missing.
    int findTag(std::string_view name) const;

    // XbaseError when a tag of this definition cannot be made (name, key type and length,
    // expression); addTag checks the same before it writes anything.
    static void checkTag(std::string_view name, std::string_view expr, char keyType, int keyLength,
                         std::string_view forExpr = {});

    // Builds a tag from its keys (each of keyLength bytes; sorted here by key bytes, then by
    // record number), writes its tree bottom-up and enters it in the directory. Returns the
    // tag's position. XbaseError for a bad name, duplicate name, bad key length or key.
    int addTag(std::string_view name, std::string_view expr, char keyType, int keyLength,
               std::vector<CdxEntry> keys, std::string_view forExpr = {});
    // The same from keys gathered one by one.
    int addTagKeys(std::string_view name, std::string_view expr, char keyType, int keyLength, CdxKeys keys,
                   std::string_view forExpr = {});

    // Key maintenance; the key must be exactly keyLength bytes.
    void insertKey(int tag, std::string_view key, uint32_t recno);
    bool deleteKey(int tag, std::string_view key, uint32_t recno); // false when not present

    std::optional<CdxEntry> first(int tag);
    std::optional<CdxEntry> last(int tag);
    // First entry whose key, compared over the length of `key` (a shorter key seeks by
    // prefix), is >= key; among equal keys the lowest record number.
    std::optional<CdxEntry> seekGE(int tag, std::string_view key);
    // The entry after / before (cur.key, cur.recno) in index order; cur need not exist.
    std::optional<CdxEntry> next(int tag, const CdxEntry& cur);
    std::optional<CdxEntry> prev(int tag, const CdxEntry& cur);
    // The record numbers of up to `max` entries from `cur` on (itself first), in index order,
    // when the last move of the tag (next, prev, first, last, seekGE) ended on `cur` and the
    // pages are private; empty otherwise. The place of the next move stays.
    std::vector<uint32_t> recnosAhead(int tag, const CdxEntry& cur, size_t max);

    // Full structural check of the directory and every tag: CdxFormatError on any fault.
    void validate();
    // The checks that take a time independent of the number of keys: the header and the
    // directory read again, the in-progress mark, and for every tag its root (no siblings)
    // and the paths down to its first and last leaves (attributes, ends of the sibling
    // chain, key order and interior keys along them, record numbers from 1 to
    // `recordCount`). CdxFormatError on any fault.
    void quickCheck(uint32_t recordCount);

    // Every entry of a tag in index order (tests and checks).
    std::vector<CdxEntry> entries(int tag);
    // The record numbers of a tag's entries in index order.
    std::vector<uint32_t> recnos(int tag);

    struct Tree;   // internal
    struct Node;   // internal
    struct Cache;  // internal

private:
    void refreshSize();
    void loadDirectory();
    Tree treeOf(int tag);
    Tree directoryTree();
    std::vector<CdxEntry> entries(const Tree& t);

    int fd_;
    uint64_t fileSize_ = 0;
    std::vector<CdxTagInfo> tags_;
    std::unique_ptr<Cache> cache_;
};

} // namespace pemk::xbase

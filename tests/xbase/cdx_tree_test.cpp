#include "xbase/cdx.h"
#include "xbase/keyexpr.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace pemk::xbase;

namespace {

class CdxTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.str() + "/t.cdx";
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd_, 0);
        CdxFile::createEmpty(fd_);
    }
    void TearDown() override { ::close(fd_); }

    static std::string pad(std::string s, size_t n)
    {
        s.resize(n, ' ');
        return s;
    }

    pemk::test::TempDir dir_;
    std::string path_;
    int fd_ = -1;
};

using Model = std::multiset<std::pair<std::string, uint32_t>>;

std::vector<CdxEntry> toVector(const Model& m)
{
    std::vector<CdxEntry> v;
    for (const auto& [k, r] : m) {
        v.push_back({k, r});
    }
    return v;
}

// Walks the whole tag forwards with next() and backwards with prev().
void expectWalks(CdxFile& cdx, int tag, const std::vector<CdxEntry>& want)
{
    std::vector<CdxEntry> fwd, back;
    for (auto e = cdx.first(tag); e; e = cdx.next(tag, *e)) {
        fwd.push_back(*e);
        ASSERT_LE(fwd.size(), want.size());
    }
    for (auto e = cdx.last(tag); e; e = cdx.prev(tag, *e)) {
        back.push_back(*e);
        ASSERT_LE(back.size(), want.size());
    }
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(fwd, want);
    EXPECT_EQ(back, want);
}

} // namespace

TEST_F(CdxTree, EmptyFileAndTagOrder)
{
    {
        CdxFile cdx(fd_);
        EXPECT_TRUE(cdx.tags().empty());
        cdx.validate();
        EXPECT_EQ(cdx.addTag("zeta", "p_nome", 'C', 4, {{"BBBB", 2}, {"AAAA", 1}}), 0);
        EXPECT_EQ(cdx.addTag("Alpha", "p_codigo", 'C', 6, {}), 1);
        EXPECT_EQ(cdx.addTag("mid", "datala", 'N', 8, {{encodeNumericKey(5), 1}}), 2);
        EXPECT_THROW(cdx.addTag("ZETA", "x", 'C', 4, {}), XbaseError);
        EXPECT_THROW(cdx.addTag("toolongname", "x", 'C', 4, {}), XbaseError);
        EXPECT_THROW(cdx.addTag("bad", "x", 'C', 4, {{"AB", 1}}), XbaseError);
    }
    CdxFile cdx(fd_);  // read back from the file
    cdx.validate();
    auto tags = cdx.tags();
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].name, "ZETA");
    EXPECT_EQ(tags[0].expr, "p_nome");
    EXPECT_EQ(tags[1].name, "ALPHA");
    EXPECT_EQ(tags[1].keyLength, 6);
    EXPECT_EQ(tags[2].keyType, 'N');
    EXPECT_EQ(cdx.findTag("alpha"), 1);
    EXPECT_EQ(cdx.findTag("Zeta"), 0);
    EXPECT_EQ(cdx.findTag("none"), -1);
    EXPECT_FALSE(cdx.first(1).has_value());
    EXPECT_FALSE(cdx.seekGE(1, "A").has_value());
    EXPECT_EQ(cdx.first(0)->key, "AAAA");
    // An emptied tag keeps working.
    EXPECT_TRUE(cdx.deleteKey(2, encodeNumericKey(5), 1));
    EXPECT_FALSE(cdx.deleteKey(2, encodeNumericKey(5), 1));
    EXPECT_FALSE(cdx.first(2).has_value());
    cdx.insertKey(2, encodeNumericKey(-1), 9);
    EXPECT_EQ(cdx.last(2)->recno, 9u);
    cdx.validate();
}

TEST_F(CdxTree, BuildSeekAndStepWithDuplicatesAndPrefixes)
{
    // Enough keys for a three-level tree; many duplicates and shared prefixes.
    std::vector<CdxEntry> keys;
    Model model;
    std::mt19937 rng(7);
    for (uint32_t r = 1; r <= 8000; ++r) {
        std::string k = pad("CONTA " + std::to_string(rng() % 1500), 20);
        keys.push_back({k, r});
        model.insert({k, r});
    }
    CdxFile cdx(fd_);
    const int tag = cdx.addTag("plano1", "p_nome", 'C', 20, keys);
    cdx.validate();
    const auto want = toVector(model);
    EXPECT_EQ(cdx.entries(tag), want);
    expectWalks(cdx, tag, want);

    // Prefix seek: first of "CONTA 12" is the lowest key starting so, lowest record first.
    auto it = model.lower_bound({"CONTA 12", 0});
    auto e = cdx.seekGE(tag, "CONTA 12");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->key, it->first);
    EXPECT_EQ(e->recno, it->second);
    // Exact seek of a duplicated key lands on its lowest record number.
    const std::string dupKey = want[3000].key;
    e = cdx.seekGE(tag, dupKey);
    EXPECT_EQ(e->recno, model.lower_bound({dupKey, 0})->second);
    // Past the end / before the start.
    EXPECT_FALSE(cdx.seekGE(tag, "D").has_value());
    EXPECT_EQ(cdx.seekGE(tag, "")->recno, want.front().recno);
    EXPECT_FALSE(cdx.prev(tag, want.front()).has_value());
    EXPECT_FALSE(cdx.next(tag, want.back()).has_value());
    // next/prev from a position that is not in the index.
    EXPECT_EQ(*cdx.next(tag, {pad("CONTA 12", 20), 0}), *cdx.seekGE(tag, pad("CONTA 12", 20)));
}

// A tag build sorts keys of every length (those longer than the sort handles hold compare
// their remaining bytes) whether they come shuffled, grouped by their first bytes or in
// order, and the record numbers read along the leaves follow the same order.
TEST_F(CdxTree, BuildSortsKeysOfEveryLengthInAnyArrival)
{
    enum class Arrival { Shuffled, GroupedByFirstBytes, InOrder };
    std::mt19937 rng(11);
    int made = 0;
    for (const int len : {5, 14, 27, 40}) {
        for (const Arrival arrival : {Arrival::Shuffled, Arrival::GroupedByFirstBytes, Arrival::InOrder}) {
            SCOPED_TRACE("key length " + std::to_string(len) + ", arrival " + std::to_string(int(arrival)));
            std::vector<CdxEntry> keys;
            for (uint32_t r = 1; r <= 3000; ++r) {
                // Few distinct first bytes and last bytes, so that ties reach every part of a key.
                std::string k = std::to_string(rng() % 7) + "/" + std::to_string(rng() % 5);
                k = pad(k, size_t(len) - 2) + char('A' + rng() % 3) + char('a' + rng() % 2);
                keys.push_back({k.substr(0, size_t(len)), r});
            }
            std::vector<CdxEntry> want = keys;
            auto less = [](const CdxEntry& a, const CdxEntry& b) {
                return a.key != b.key ? a.key < b.key : a.recno < b.recno;
            };
            std::sort(want.begin(), want.end(), less);
            if (arrival == Arrival::InOrder) {
                keys = want;
            } else if (arrival == Arrival::GroupedByFirstBytes) {
                std::stable_sort(keys.begin(), keys.end(),
                                 [](const CdxEntry& a, const CdxEntry& b) { return a.key.substr(0, 8) < b.key.substr(0, 8); });
            }
            CdxFile cdx(fd_);
            const int tag = cdx.addTag("t" + std::to_string(++made), "x", 'C', len, keys);
            cdx.validate();
            EXPECT_EQ(cdx.entries(tag), want);
            std::vector<uint32_t> order;
            for (const CdxEntry& e : want) {
                order.push_back(e.recno);
            }
            EXPECT_EQ(cdx.recnos(tag), order);
        }
    }
}

TEST_F(CdxTree, RandomInsertDeleteAgainstModel)
{
    CdxFile cdx(fd_);
    struct Spec {
        const char* name;
        char type;
        int len;
    } specs[] = {{"codigo", 'C', 6}, {"nome", 'C', 40}, {"valor", 'N', 8}, {"wide", 'C', 240}};
    std::mt19937 rng(12345);
    auto makeKey = [&](const Spec& s) {
        if (s.type == 'N') {
            return encodeNumericKey(static_cast<double>(static_cast<int>(rng() % 2000) - 1000) / 4);
        }
        std::string k = s.len == 6 ? std::to_string(rng() % 500) : "NOME " + std::string(rng() % 5, 'X') +
                                                                       std::to_string(rng() % 300);
        if (s.len == 240) {
            k = std::string(rng() % 200, 'W') + k;
        }
        return pad(k, static_cast<size_t>(s.len));
    };
    std::vector<Model> models(std::size(specs));
    std::vector<int> tags;
    for (size_t i = 0; i < std::size(specs); ++i) {
        std::vector<CdxEntry> initial;
        for (uint32_t r = 1; r <= 300; ++r) {
            initial.push_back({makeKey(specs[i]), r});
            models[i].insert({initial.back().key, r});
        }
        tags.push_back(cdx.addTag(specs[i].name, "x", specs[i].type, specs[i].len, initial));
    }
    for (int op = 0; op < 6000; ++op) {
        const size_t i = rng() % std::size(specs);
        Model& m = models[i];
        if (rng() % 5 < 3 || m.empty()) {
            // Record numbers up to 2^24 force wider leaf entries in some nodes.
            const uint32_t r = rng() % 4 == 0 ? 1 + rng() % 16000000 : 1 + rng() % 5000;
            const std::string k = makeKey(specs[i]);
            cdx.insertKey(tags[i], k, r);
            m.insert({k, r});
        } else {
            auto it = m.begin();
            std::advance(it, static_cast<long>(rng() % m.size()));
            ASSERT_TRUE(cdx.deleteKey(tags[i], it->first, it->second));
            m.erase(it);
            EXPECT_FALSE(cdx.deleteKey(tags[i], makeKey(specs[i]), 99999999));
        }
        if (op % 1500 == 0) {
            cdx.validate();
        }
    }
    cdx.validate();
    for (size_t i = 0; i < std::size(specs); ++i) {
        SCOPED_TRACE(specs[i].name);
        const auto want = toVector(models[i]);
        EXPECT_EQ(cdx.entries(tags[i]), want);
        expectWalks(cdx, tags[i], want);
    }
    // Delete everything from one tag, then refill: freed pages come back into use.
    Model& m = models[0];
    for (const auto& [k, r] : m) {
        ASSERT_TRUE(cdx.deleteKey(tags[0], k, r));
    }
    cdx.validate();
    EXPECT_FALSE(cdx.first(tags[0]).has_value());
    struct stat st {};
    ::fstat(fd_, &st);
    const auto sizeBefore = st.st_size;
    auto it = m.begin();
    for (int n = 0; n < 150 && it != m.end(); ++n, ++it) {  // a few pages' worth
        cdx.insertKey(tags[0], it->first, it->second);
    }
    ::fstat(fd_, &st);
    EXPECT_EQ(st.st_size, sizeBefore);
    for (; it != m.end(); ++it) {
        cdx.insertKey(tags[0], it->first, it->second);
    }
    ::fstat(fd_, &st);
    EXPECT_EQ(st.st_size % 512, 0);
    cdx.validate();
    EXPECT_EQ(cdx.entries(tags[0]), toVector(m));
}

TEST_F(CdxTree, SecondHandleSeesChangesWithoutInvalidate)
{
    CdxFile a(fd_);
    const int tag = a.addTag("t", "x", 'C', 3, {{"BBB", 1}});
    int fd2 = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd2, 0);
    CdxFile b(fd2);
    for (uint32_t r = 0; r < 500; ++r) {
        a.insertKey(tag, "A" + std::to_string(r % 10) + "X", r + 2);  // splits the root
    }
    EXPECT_EQ(b.first(tag)->key, "A0X");
    EXPECT_EQ(b.entries(tag).size(), 501u);
    ::close(fd2);
}

// Held privately, a step goes on from the leaf the last move ended on; a change of the
// file in between (splits, merges, the current key itself removed) sends it back down
// from the root, so every step still finds the model's neighbour.
TEST_F(CdxTree, StepsFromTheKeptPlaceFollowEveryChange)
{
    CdxFile cdx(fd_);
    cdx.setPrivate(true);
    std::mt19937 rng(777);
    Model m;
    std::vector<CdxEntry> initial;
    uint32_t nextRec = 1;
    for (; nextRec <= 3000; ++nextRec) {
        initial.push_back({pad(std::to_string(rng() % 900), 6), nextRec});
        m.insert({initial.back().key, nextRec});
    }
    const int tag = cdx.addTag("k", "x", 'C', 6, initial);
    expectWalks(cdx, tag, toVector(m));
    std::optional<CdxEntry> cur = cdx.first(tag);
    for (int op = 0; op < 20000; ++op) {
        const auto r = rng() % 10;
        if (r == 0) {
            const std::string k = pad(std::to_string(rng() % 900), 6);
            cdx.insertKey(tag, k, nextRec);
            m.insert({k, nextRec++});
        } else if (r == 1 && !m.empty()) {
            auto it = m.begin();
            std::advance(it, static_cast<long>(rng() % m.size()));
            ASSERT_TRUE(cdx.deleteKey(tag, it->first, it->second));
            m.erase(it);
        }
        if (!cur) {
            cur = cdx.first(tag);
            continue;
        }
        const std::pair<std::string, uint32_t> at{cur->key, cur->recno};
        std::optional<CdxEntry> want;
        const bool forward = rng() % 4 != 0;
        if (forward) {
            const auto it = m.upper_bound(at);
            if (it != m.end())
                want = CdxEntry{it->first, it->second};
        } else {
            auto it = m.lower_bound(at);
            if (it != m.begin()) {
                --it;
                want = CdxEntry{it->first, it->second};
            }
        }
        cur = forward ? cdx.next(tag, *cur) : cdx.prev(tag, *cur);
        ASSERT_EQ(cur, want) << "op " << op;
    }
    cdx.validate();
}

// Damaged index files: every fault is a CdxFormatError, never a crash, hang or huge allocation.
#include "xbase/cdx.h"
#include "xbase/keyexpr.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <random>
#include <unistd.h>

using namespace pemk::xbase;

namespace {

class CdxFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.str() + "/f.cdx";
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        CdxFile::createEmpty(fd);
        CdxFile cdx(fd);
        std::vector<CdxEntry> a, b;
        for (uint32_t r = 1; r <= 1500; ++r) {
            std::string k = "NOME " + std::to_string(r % 400);
            k.resize(12, ' ');
            a.push_back({k, r});
            b.push_back({encodeNumericKey(r % 37 - 10.5), r});
        }
        cdx.addTag("nome", "nome", 'C', 12, a);
        cdx.addTag("valor", "valor", 'N', 8, b);
        cdx.validate();
        tagHeader_ = cdx.tag(0).headerOffset;
        ::close(fd);
        good_ = readFile();
    }

    std::string readFile() const
    {
        QByteArray b = pemk::test::readAll(QString::fromStdString(path_));
        return std::string(b.constData(), static_cast<size_t>(b.size()));
    }

    void writeFile(const std::string& bytes) const
    {
        int fd = ::open(path_.c_str(), O_RDWR | O_TRUNC);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    static uint32_t le32(const std::string& s, size_t at)
    {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
    }
    static void put32(std::string& s, size_t at, uint32_t v, bool bigEndian = false)
    {
        for (int i = 0; i < 4; ++i) {
            s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
        }
    }

    // Opens the file and exercises every read path; returns normally or throws.
    void exercise() const
    {
        int fd = ::open(path_.c_str(), O_RDWR);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        CdxFile cdx(fd);
        for (int t = 0; t < cdx.tagCount(); ++t) {
            int steps = 0;
            for (auto e = cdx.first(t); e && steps < 100; e = cdx.next(t, *e)) {
                ++steps;
            }
            for (auto e = cdx.last(t); e && steps < 200; e = cdx.prev(t, *e)) {
                ++steps;
            }
            cdx.seekGE(t, "NOME 2");
            cdx.entries(t);
        }
        cdx.validate();
    }

    pemk::test::TempDir dir_;
    std::string path_;
    std::string good_;
    uint32_t tagHeader_ = 0;
};

} // namespace

TEST_F(CdxFormat, HeaderAndPointerFaults)
{
    ASSERT_NO_THROW(exercise());
    const uint32_t root = le32(good_, tagHeader_);
    ASSERT_EQ(good_.substr(root, 2), std::string("\x01\x00", 2));  // an interior root
    const size_t firstChildPtr = root + 12 + 12 + 4;                 // key 12 bytes, then recno
    const uint32_t firstLeaf = [&] {
        const auto* p = reinterpret_cast<const unsigned char*>(good_.data() + firstChildPtr);
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"empty file", [](std::string& s) { s.clear(); }},
        {"header only", [](std::string& s) { s.resize(700); }},
        {"cut inside a page", [](std::string& s) { s.resize(s.size() - 100); }},
        {"cut whole pages", [](std::string& s) { s.resize(s.size() / 2 / 512 * 512); }},
        {"directory key length", [](std::string& s) { s[12] = 9; }},
        {"directory root past the end", [](std::string& s) { put32(s, 0, 0x7FFFFE00); }},
        {"directory root unaligned", [](std::string& s) { put32(s, 0, 1030); }},
        {"tag root into the header", [&](std::string& s) { put32(s, tagHeader_, 0); }},
        {"tag key length zero", [&](std::string& s) { s[tagHeader_ + 12] = 0; s[tagHeader_ + 13] = 0; }},
        {"expression pool unterminated", [&](std::string& s) { s.replace(tagHeader_ + 512, 512, 512, 'x'); }},
        {"child points at its parent", [&](std::string& s) { put32(s, firstChildPtr, root, true); }},
        {"leaf points right at itself", [&](std::string& s) { put32(s, firstLeaf + 8, firstLeaf); }},
        {"leaf key count huge", [&](std::string& s) { s[firstLeaf + 2] = '\xFF'; s[firstLeaf + 3] = '\x7F'; }},
        {"leaf bit layout", [&](std::string& s) { s[firstLeaf + 23] = 40; }},
        {"node attribute", [&](std::string& s) { s[firstLeaf] = 9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good_;
        c.damage(bytes);
        writeFile(bytes);
        EXPECT_THROW(exercise(), CdxFormatError);
    }
}

TEST_F(CdxFormat, RandomDamageNeverCrashes)
{
    std::mt19937 rng(2024);
    int rejected = 0;
    for (int round = 0; round < 200; ++round) {
        std::string bytes = good_;
        const int flips = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < flips; ++i) {
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        }
        if (rng() % 8 == 0) {
            bytes.resize(rng() % bytes.size());
        }
        writeFile(bytes);
        try {
            exercise();
        } catch (const CdxFormatError&) {
            ++rejected;
        }
    }
    EXPECT_GT(rejected, 0);
}

// The bytes of a small index file, page by page: header fields, the tag directory and a
// compressed leaf with shared leading bytes and dropped trailing blanks.
#include "xbase/cdx.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace pemk::xbase;

namespace {

struct Bytes {
    std::string b;
    explicit Bytes(size_t n) : b(n, '\0') {}
    Bytes& at(size_t off, std::initializer_list<int> v)
    {
        for (int x : v) {
            b[off++] = static_cast<char>(x);
        }
        return *this;
    }
    Bytes& at(size_t off, const std::string& s)
    {
        b.replace(off, s.size(), s);
        return *this;
    }
};

} // namespace

TEST(CdxLayout, SmallFileByteForByte)
{
    pemk::test::TempDir dir;
    const std::string path = dir.str() + "/lote.cdx";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    CdxFile::createEmpty(fd);
    {
        CdxFile cdx(fd);
        cdx.addTag("codigo", "lancam", 'C', 6, {{"000002", 2}, {"0001  ", 3}, {"000001", 1}});
    }
    ::close(fd);
    const QByteArray raw = pemk::test::readAll(QString::fromStdString(path));
    const std::string file(raw.constData(), static_cast<size_t>(raw.size()));
    ASSERT_EQ(file.size(), 3072u);

    // File header: directory root at 1024, no free pages, key length 10, compact compound.
    Bytes header(1024);
    header.at(0, {0x00, 0x04, 0x00, 0x00}).at(4, {0xFF, 0xFF, 0xFF, 0xFF}).at(12, {10, 0}).at(14, {0xE0, 0x01});
    header.at(504, {2, 0}).at(506, {1, 0}).at(510, {1, 0});
    EXPECT_EQ(file.substr(0, 1024), header.b);

    // Directory leaf (root): "CODIGO" with its four trailing blanks dropped, pointing at the
    // tag header at 1536; 3-byte entries of 16 record bits and 4 + 4 count bits.
    Bytes dirLeaf(512);
    dirLeaf.at(0, {3, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    dirLeaf.at(12, {0xDF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x0F, 16, 4, 4, 3});
    dirLeaf.at(24, {0x00, 0x06, 0x40});
    dirLeaf.at(506, "CODIGO");
    EXPECT_EQ(file.substr(1024, 512), dirLeaf.b);

    // Tag header: root at 2560, key length 6, expression pool "lancam".
    Bytes tagHeader(1024);
    tagHeader.at(0, {0x00, 0x0A, 0x00, 0x00}).at(4, {0xFF, 0xFF, 0xFF, 0xFF}).at(12, {6, 0}).at(14, {0x60, 0x01});
    tagHeader.at(500, {'C'}).at(504, {8, 0}).at(506, {1, 0}).at(510, {7, 0}).at(512, "lancam");
    EXPECT_EQ(file.substr(1536, 1024), tagHeader.b);

    // Tag leaf: keys in order 000001, 000002 (5 bytes shared), "0001  " (3 shared, 2
    // trailing blanks); 18 record bits, 3 + 3 count bits.
    Bytes leaf(512);
    leaf.at(0, {3, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    leaf.at(12, {0xD7, 0x01, 0xFF, 0xFF, 0x03, 0x00, 0x07, 0x07, 18, 3, 3, 3});
    leaf.at(24, {0x01, 0x00, 0x00, 0x02, 0x00, 0x14, 0x03, 0x00, 0x4C});
    leaf.at(504, "12000001");
    EXPECT_EQ(file.substr(2560, 512), leaf.b);
}

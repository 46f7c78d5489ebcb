// The index file of a table met failing or damaged, at the open and in use. A read the
// system refuses ends the open or the move with its reason and changes nothing on disk; an
// index found damaged counts as missing, names its table, and stays on disk, table header
// included, until a rebuild replaces it.
#include "support/filesnapshot.h"
#include "support/indexdamage.h"
#include "support/testsupport.h"
#include "xbase/cdx.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::xbase;

namespace {

// An entry-like table of `rows` records with two tags, each of several leaf pages.
void makeTable(const std::string& p, int rows)
{
    Table::create(p, {{"LANCAM", 'C', 6, 0}, {"CODCTA", 'C', 15, 0}});
    auto t = Table::open(p, OpenMode::Exclusive).table;
    for (int i = 1; i <= rows; ++i) {
        t->append();
        t->setStr("LANCAM", std::to_string(100000 + i));
        t->setStr("CODCTA", std::to_string(7919 * i % 1000));
    }
    t->createTag("lote1", "LANCAM");
    t->createTag("lote2", "CODCTA+LANCAM");
}

// Every record in the order of each tag.
void walk(Table& t)
{
    for (const char* tag : {"lote1", "lote2"}) {
        ASSERT_TRUE(t.setOrder(std::string_view(tag))) << tag;
        for (t.goTop(); !t.eof(); t.skip()) {
        }
    }
}

class IndexFaults : public ::testing::Test {
protected:
    void make(int rows)
    {
        makeTable(table, rows);
        sound = test::readAll(QString::fromStdString(cdx));
    }
    void TearDown() override
    {
        os::stopFailing();
        Table::closeAll();
    }

    // The offset of a page of the first tag's leaves that the open's quick check does not
    // read: damaged, it is found only by a walk.
    long middleLeaf()
    {
        for (long at = 1024; at + 512 <= long(sound.size()); at += 512) {
            QByteArray bytes = sound;
            bytes.replace(at, 512, QByteArray(512, '\0'));
            if (!test::putFile(QString::fromStdString(cdx), bytes))
                return -1;
            auto t = Table::open(table, OpenMode::Shared).table;
            bool walkFails = false;
            try {
                t->setOrder(std::string_view("lote1"));
                for (t->goTop(); !t->eof(); t->skip()) {
                }
            } catch (const CdxFormatError&) {
                walkFails = true;
            }
            if (t->hasIndex() && t->indexSoundQuick() && walkFails) {
                t->close();
                test::putFile(QString::fromStdString(cdx), sound);
                return at;
            }
        }
        test::putFile(QString::fromStdString(cdx), sound);
        return -1;
    }

    test::TempDir dir;
    const QString folder = dir.path();
    const std::string table = dir.str() + "/LOTE0324.DBF";
    const std::string cdx = dir.str() + "/LOTE0324.CDX";
    QByteArray sound;
};

// Each read of an open and a walk in both orders failing in turn (EIO), shared and exclusive:
// an IoError with the system's error, the index file named when it was the one, and the
// folder byte for byte as it was (no index file erased, no index mark of the table cleared).
TEST_F(IndexFaults, AReadTheSystemRefusesEndsTheOpenOrTheMoveAndChangesNothing)
{
    make(30);
    const test::Files before = test::snapshot(folder);
    for (const OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
        os::failCall(os::FaultRead, 0, 0);
        {
            auto t = Table::open(table, mode).table;
            ASSERT_TRUE(t);
            walk(*t);
        }
        const long reads = os::faultCalls();
        os::stopFailing();
        ASSERT_GT(reads, 10);
        bool indexNamed = false;
        for (long n = 1; n <= reads; ++n) {
            SCOPED_TRACE(n);
            std::string told;
            os::failCall(os::FaultRead, n, EIO);
            try {
                auto t = Table::open(table, mode).table;
                ASSERT_TRUE(t);
                walk(*t);
            } catch (const IoError& e) {
                EXPECT_EQ(e.error(), EIO);
                told = e.what();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not told as a failure of the system: " << e.what();
                told = e.what();
            }
            os::stopFailing();
            Table::closeAll();
            EXPECT_NE(told, "") << "a read that failed went unnoticed";
            indexNamed = indexNamed || told.find(cdx) != std::string::npos;
            EXPECT_EQ(test::differing(test::snapshot(folder), before), "");
        }
        EXPECT_TRUE(indexNamed);
    }
}

// Damage found at the open (cut short, a foreign header, the mark of a change left
// half-written) opens the table without its index, and an order of it asked for is refused
// as a damaged index of that table; damage found in use (a leaf page zeroed) is refused the
// same way. Either way, shared or exclusive, nothing on disk changes; a rebuild (exclusive)
// erases the file and makes the tags anew.
TEST_F(IndexFaults, ADamagedIndexCountsAsMissingAndStaysUntilARebuildReplacesIt)
{
    make(400);
    const long leaf = middleLeaf();
    ASSERT_GT(leaf, 0) << "no leaf page that only a walk reads";
    QByteArray halfWritten = sound;
    halfWritten[499] = 1;
    QByteArray foreign = sound;
    foreign.replace(0, 512, QByteArray(512, '\xFF'));
    QByteArray zeroedLeaf = sound;
    zeroedLeaf.replace(leaf, 512, QByteArray(512, '\0'));
    const struct {
        const char* what;
        QByteArray bytes;
        bool foundAtOpen;
    } cases[] = {
        {"cut short", sound.left(sound.size() / 2), true},
        {"foreign header", foreign, true},
        {"left half-written", halfWritten, true},
        {"a leaf page zeroed", zeroedLeaf, false},
    };
    for (const auto& c : cases) {
        for (const OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
            SCOPED_TRACE(std::string(c.what) + (mode == OpenMode::Shared ? ", shared" : ", exclusive"));
            ASSERT_TRUE(test::putFile(QString::fromStdString(cdx), c.bytes));
            const test::Files before = test::snapshot(folder);
            auto t = Table::open(table, mode).table;
            ASSERT_TRUE(t);
            EXPECT_EQ(t->hasIndex(), !c.foundAtOpen);
            std::string damaged;
            try {
                walk(*t);
            } catch (const IndexDamaged& e) {
                damaged = e.table();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not told as a damaged index: " << e.what();
            }
            EXPECT_EQ(damaged, table);
            t->close();
            EXPECT_EQ(test::differing(test::snapshot(folder), before), "");
            if (mode == OpenMode::Exclusive) {
                t = Table::open(table, mode).table;
                t->dropIndex();
                EXPECT_FALSE(fileExists(cdx));
                t->createTags({{"lote1", "LANCAM"}, {"lote2", "CODCTA+LANCAM"}});
                EXPECT_TRUE(t->indexSound());
                walk(*t);
                t->close();
            }
        }
    }
}

} // namespace

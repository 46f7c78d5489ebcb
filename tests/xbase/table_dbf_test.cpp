// Tables: creation, field access, moves, deletion, pack, zap, refill and damaged files.
#include "support/testsupport.h"
#include "xbase/dbf.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace pemk::xbase;
using pemk::test::TempDir;

namespace {

// Record length is one deletion-flag byte plus 6+20+19+5+8 = 59 bytes, the figure the pack test's
// expected file size uses; positions follow this order, so VALOR is field 3 and NOME field 2.
FieldList sampleFields()
{
    return {{"CODIGO", 'C', 6, 0}, {"NOME", 'C', 20, 0}, {"VALOR", 'N', 19, 2},
            {"QTD", 'N', 5, 0}, {"DATA", 'D', 8, 0}};
}

// A table reported in use only records a non-fatal failure here, and the pointer handed back is
// whatever the result holds, which the exclusive/shared test shows to be empty in that case.
std::unique_ptr<Table> openOk(const std::string& p, OpenMode m = OpenMode::Exclusive)
{
    auto r = Table::open(p, m);
    EXPECT_FALSE(r.inUse());
    return std::move(r.table);
}

// An ASSERT failure inside this void helper leaves only the helper, so the calling test goes on
// with the row missing.
void addRow(Table& t, const std::string& code, int64_t cents = 0)
{
    ASSERT_TRUE(t.append());
    t.setStr("CODIGO", code);
    t.setScaled("VALOR", cents);
    t.commit();
}

// Walks from goTop with skip in the table's current order, so the list shows exactly the records
// moves can reach (deleted ones are left out); the table is left at eof.
std::vector<std::string> codes(Table& t)
{
    std::vector<std::string> out;
    for (t.goTop(); !t.eof(); t.skip())
        out.push_back(t.str("CODIGO"));
    return out;
}

// Truncates and writes the bytes as given, so a test can plant a damaged or empty table file; an
// empty string leaves a zero-length file.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// The length is taken from the byte array, so zero bytes inside the header survive the copy into
// the string.
std::string readBytes(const std::string& path)
{
    QByteArray b = pemk::test::readAll(QString::fromStdString(path));
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

TEST(TableDbf, HeaderAndRecordBytesAreDbaseLayout)
{
    TempDir dir;
    const std::string p = dir.str() + "/T.DBF";
    // The lowercase name "cod" is stored upper-cased, which the descriptor bytes checked below
    // confirm.
    Table::create(p, {{"cod", 'C', 3, 0}, {"VAL", 'N', 6, 2}, {"DT", 'D', 8, 0}});
    {
        auto t = openOk(p);
        ASSERT_TRUE(t->append());
        t->setStr("COD", "A\xC9");  // Windows-1252 É kept as a byte
        t->setScaled("VAL", -1234);
        t->setDate("DT", "20240131");
        t->commit();
    }
    std::string b = readBytes(p);
    // A 32-byte file header, one 32-byte descriptor per field (three here) and the terminator
    // byte: 129.
    const size_t hl = 32 + 3 * 32 + 1;
    // One record of 1 + 3 + 6 + 8 = 18 bytes, then a single end-of-file byte.
    ASSERT_EQ(b.size(), hl + 18 + 1);
    EXPECT_EQ(uint8_t(b[0]), 0x03);
    EXPECT_EQ(uint8_t(b[4]), 1); // record count
    // The header length is a little-endian 16-bit value in bytes 8 and 9.
    EXPECT_EQ(uint8_t(b[8]) | uint8_t(b[9]) << 8, int(hl));
    EXPECT_EQ(uint8_t(b[10]), 18);
    EXPECT_EQ(uint8_t(b[28]), 0); // no index file
    EXPECT_EQ(uint8_t(b[29]), 0x03);
    EXPECT_EQ(b.substr(32, 4), std::string("COD\0", 4));
    EXPECT_EQ(b[32 + 11], 'C');
    EXPECT_EQ(uint8_t(b[hl - 1]), 0x0D);
    // The flag byte is blank for a live record, "A\xC9" is padded with one blank to width 3, -1234
    // cents fills N 6.2 exactly as "-12.34", and the date keeps its eight digits.
    EXPECT_EQ(b.substr(hl, 18), " A\xC9 -12.3420240131");
    EXPECT_EQ(uint8_t(b.back()), 0x1A);
}

TEST(TableDbf, FieldsByNameAndPositionAndConversions)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, sampleFields());
    auto t = openOk(p);
    EXPECT_EQ(t->fieldCount(), 5);
    EXPECT_EQ(t->fieldName(3), "VALOR");
    // Positions are 1-based and case-insensitive by name; an unknown name gives position 0, and a
    // position past the last field gives an empty name, while str() with either throws.
    EXPECT_EQ(t->fieldName(6), ""); // beyond the last field
    EXPECT_EQ(t->fieldPos("valor"), 3);
    EXPECT_EQ(t->fieldPos("NADA"), 0);
    ASSERT_TRUE(t->append());
    // A new record is blank: numbers read 0, dates 8 blanks.
    EXPECT_EQ(t->scaled("VALOR"), 0);
    EXPECT_EQ(t->date("DATA"), "        ");
    t->setStr(2, "A name longer than twenty bytes");
    // Text longer than the field is cut to its 20 bytes, not refused.
    EXPECT_EQ(t->raw("NOME"), "A name longer than t");
    t->setStr("codigo", "12");
    // raw() keeps the blank padding; str() drops the trailing blanks.
    EXPECT_EQ(t->raw(1), "12    ");
    EXPECT_EQ(t->str(1), "12");

    // VALOR is N 19.2; the last case's text is 17 digits, a point and 2 decimals, 20 characters,
    // one more than the field holds.
    struct Case { int64_t cents; const char* text; } cases[] = {
        {0, "0.00"}, {5, "0.05"}, {-5, "-0.05"}, {123456789012, "1234567890.12"},
        {-100, "-1.00"}, {9223372036854775807, "92233720368547758.07"},
    };
    for (auto& c : cases) {
        t->setScaled("VALOR", c.cents);
        std::string text = c.text;
        if (text.size() > 19) { // does not fit: asterisks
            EXPECT_EQ(t->raw("VALOR"), std::string(19, '*'));
            continue;
        }
        // Values that fit are right-aligned: 5 cents is "0.05" after 15 blanks, and reading them
        // back gives the same cents.
        EXPECT_EQ(t->raw("VALOR"), std::string(19 - text.size(), ' ') + text);
        EXPECT_EQ(t->scaled("VALOR"), c.cents);
    }
    t->setNumber("VALOR", 10.005); // half away from zero in cents
    EXPECT_EQ(t->scaled("VALOR"), 1001);
    // number() reads the stored text back, so it yields 10.01 rather than the 10.005 that was set.
    EXPECT_DOUBLE_EQ(t->number("VALOR"), 10.01);
    t->setScaled("QTD", 123456); // does not fit N 5: asterisks, read as 0
    EXPECT_EQ(t->raw("QTD"), "*****");
    // A field full of asterisks does not parse as a number and reads as 0.
    EXPECT_EQ(t->scaled("QTD"), 0);
    t->setDate("DATA", "20231231");
    EXPECT_EQ(t->date("DATA"), "20231231");
    // An empty date stores eight blanks; anything other than eight digits, such as "2023-1-1",
    // throws.
    t->setDate("DATA", "");
    EXPECT_EQ(t->date("DATA"), "        ");
    EXPECT_THROW(t->setDate("DATA", "2023-1-1"), XbaseError);
    EXPECT_THROW(t->str("NADA"), XbaseError);
    EXPECT_THROW(t->str(9), XbaseError);
    t->commit();
}

TEST(TableDbf, ScaledParsingOfForeignNumbers)
{
    int64_t v = 0;
    // Rounding is half away from zero: "-0.125" at 2 decimals is -12.5 cents, giving -13; "1.999"
    // at 0 gives 2. "5" at 19 decimals needs 5·10^19, past int64, so it fails; "...758.075" rounds
    // to one past INT64_MAX and fails too.
    struct Case { const char* text; int dec; bool ok; int64_t want; } cases[] = {
        {"   12.5", 2, true, 1250}, {"  -0.125", 2, true, -13}, {"       ", 2, true, 0},
        {"12", 2, true, 1200},      {"1.999", 0, true, 2},      {"abc", 2, false, 0},
        {"1.2.3", 2, false, 0},     {"*****", 0, false, 0},
        // Foreign descriptors may claim any number of decimals.
        {"1.0000000000000000000000000000000000000001", 40, false, 0}, {"5", 19, false, 0},
        {"9223372036854775807", 0, true, INT64_MAX}, {"9223372036854775808", 0, false, 0},
        {"92233720368547758.07", 2, true, INT64_MAX}, {"92233720368547758.075", 2, false, 0},
        {"-92233720368547758.07", 2, true, -INT64_MAX},
    };
    for (auto& c : cases) {
        // v is compared only on success, so what a failed parse leaves in it is not checked.
        EXPECT_EQ(parseScaled(c.text, c.dec, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.want) << c.text;
        }
    }
    // 1.005 at 3 decimals becomes 100.5 hundredths and rounds away from zero to 101, or -101 for
    // the negative value; going up from 0 to 2 decimals multiplies by 100.
    EXPECT_EQ(rescale(1005, 3, 2), 101);
    EXPECT_EQ(rescale(-1005, 3, 2), -101);
    EXPECT_EQ(rescale(7, 0, 2), 700);
    // Multiplying a tenth of the int64 range by 100 overflows, so rescale throws instead of
    // wrapping.
    EXPECT_THROW(rescale(INT64_MAX / 10, 0, 2), XbaseError);
    EXPECT_THROW(rescale(INT64_MIN / 10, 0, 2), XbaseError);
}

TEST(TableDbf, DeletedRecordsHiddenFromMovesUntilRecalled)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, sampleFields());
    auto t = openOk(p);
    for (const char* c : {"A", "B", "C", "D", "E"})
        addRow(*t, c);
    EXPECT_EQ(t->recCount(), 5u);
    t->goTo(1);
    t->deleteRecord();
    t->goTo(3);
    t->deleteRecord();
    t->goTo(5);
    t->deleteRecord();
    // Records 1, 3 and 5 are deleted, leaving only B and D for moves.
    EXPECT_EQ(codes(*t), (std::vector<std::string>{"B", "D"}));
    t->goBottom();
    EXPECT_EQ(t->str("CODIGO"), "D");
    t->skip(-1);
    EXPECT_EQ(t->str("CODIGO"), "B");
    t->skip(-1); // before the first visible record
    EXPECT_TRUE(t->bof());
    // A skip before the first visible record sets bof and stays on that record.
    EXPECT_EQ(t->str("CODIGO"), "B");
    t->skip(5);
    EXPECT_TRUE(t->eof());
    // Past the end the record number is one more than the count, 6 for 5 records.
    EXPECT_EQ(t->recNo(), 6u);
    EXPECT_EQ(t->str("CODIGO"), ""); // the blank record at the end
    t->goTo(3); // a record number still reaches a deleted record
    EXPECT_TRUE(t->isDeleted());
    t->recall();
    EXPECT_EQ(codes(*t), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(t->recCount(), 5u);

    // Only records 1 and 5 are still deleted after the recall, so pack keeps B, C and D.
    t->pack();
    EXPECT_EQ(t->recCount(), 3u);
    EXPECT_EQ(codes(*t), (std::vector<std::string>{"B", "C", "D"}));
    t->close();
    // Header 32 + 5·32 + 1 = 193 bytes, three 59-byte records = 177, and the end byte: 371.
    EXPECT_EQ(readBytes(p).size(), size_t(32 + 5 * 32 + 1 + 3 * 59 + 1));

    t = openOk(p);
    // On an empty table goTop sets both eof and bof.
    t->zap();
    EXPECT_EQ(t->recCount(), 0u);
    t->goTop();
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->bof());
    addRow(*t, "Z");
    EXPECT_EQ(codes(*t), std::vector<std::string>{"Z"});
}

// An exclusive table reads records met one after another in pieces; what is written while
// it walks (the record itself, one ahead of it, an appended one) is what later moves read.
TEST(TableDbf, ExclusiveWalkReadsWhatWasWrittenDuringIt)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, sampleFields());
    auto t = openOk(p);
    for (int i = 1; i <= 40; ++i)
        addRow(*t, std::to_string(i));
    std::vector<std::string> want;
    for (t->goTop(); !t->eof(); t->skip()) {
        const uint32_t at = t->recNo();
        t->setStr("NOME", "seen " + std::to_string(at)); // the current record, then a move
        // At record 5 the code jumps ahead to 20, changes and deletes it, then returns; the walk
        // must later skip 20 rather than read what it held before.
        if (at == 5) {
            t->goTo(20); // ahead of the walk
            t->setStr("CODIGO", "X20");
            t->deleteRecord();
            t->goTo(at);
        }
        // Record 41 is appended while the walk is at 30; reaching it shows the walk sees the new
        // count.
        if (at == 30) {
            addRow(*t, "41");
            t->goTo(at);
        }
    }
    for (int i = 1; i <= 41; ++i)
        if (i != 20)
            want.push_back(std::to_string(i));
    EXPECT_EQ(codes(*t), want);
    t->goTo(20);
    // A deleted record keeps its changed contents and is still reachable by number.
    EXPECT_EQ(t->str("CODIGO"), "X20");
    t->goTo(39);
    EXPECT_EQ(t->str("NOME"), "seen 39");
    t->pack();
    EXPECT_EQ(codes(*t), want);
    t->goTo(20);
    // Pack removed old record 20, so old 21, with the mark the walk wrote, is now record 20.
    EXPECT_EQ(t->str("CODIGO"), "21");
    EXPECT_EQ(t->str("NOME"), "seen 21");
}

TEST(TableDbf, PackAndZapRefuseSharedOpen)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, sampleFields());
    auto t = openOk(p, OpenMode::Shared);
    // Both rewrite the whole file, and in shared mode both throw.
    EXPECT_THROW(t->pack(), XbaseError);
    EXPECT_THROW(t->zap(), XbaseError);
}

TEST(TableDbf, SharedWritesNeedALock)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, sampleFields());
    auto a = openOk(p, OpenMode::Shared);
    auto b = openOk(p, OpenMode::Shared);
    addRow(*a, "A"); // the append locks the new record
    b->goTop();
    EXPECT_EQ(b->str("CODIGO"), "A");
    // b holds no lock on the record, so a write through it throws rather than going through.
    EXPECT_THROW(b->setStr("NOME", "x"), XbaseError);
    EXPECT_FALSE(b->lockRecord());  // a still holds it
    // A file lock is refused as long as another open holds any record lock.
    EXPECT_FALSE(b->lockFile());
    a->unlock();
    // b's goTop left it on record 1, which a has now released.
    ASSERT_TRUE(b->lockRecord());
    b->setStr("NOME", "from b");
    b->commit();
    a->goTop();
    EXPECT_EQ(a->str("NOME"), "from b"); // fresh read, no stale record
    // Locking another record releases the first (one lock per table, as the screens expect).
    addRow(*b, "B");
    // b's append locked record 2 and so gave up its lock on record 1.
    EXPECT_FALSE(b->isLocked(1));
    EXPECT_TRUE(b->isLocked(2));
    EXPECT_TRUE(a->lockRecord(1));
    // a can lock record 1 but not the whole file, since b still holds record 2; once b lets go,
    // a's own record lock does not block its file lock.
    EXPECT_FALSE(a->lockFile());
    b->unlock();
    EXPECT_TRUE(a->lockFile());
    EXPECT_FALSE(b->lockRecord(1));
    Table::setAppendWait(std::chrono::milliseconds(200));
    // The wait belongs to Table as a whole, so it is shortened to keep this refusal quick.
    EXPECT_FALSE(b->append()) << "append waits for a file lock, then gives up";
    // Set back to 10 seconds so the short wait does not carry into later tests.
    Table::setAppendWait(std::chrono::seconds(10));
}

TEST(TableDbf, ExclusiveAndSharedOpensExcludeEachOther)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, sampleFields());
    {
        auto s = openOk(p, OpenMode::Shared);
        // An exclusive open while a shared one exists reports in use and returns no table; a
        // second shared open is still allowed.
        auto r = Table::open(p, OpenMode::Exclusive);
        EXPECT_TRUE(r.inUse());
        EXPECT_FALSE(r.table);
        EXPECT_FALSE(Table::open(p, OpenMode::Shared).inUse());
    }
    auto x = openOk(p, OpenMode::Exclusive);
    EXPECT_TRUE(Table::open(p, OpenMode::Shared).inUse());
    // Creating a table over one held exclusively throws.
    EXPECT_THROW(Table::create(p, sampleFields()), XbaseError);
    x->close();
    EXPECT_FALSE(Table::open(p, OpenMode::Shared).inUse());
    // A missing file throws rather than being reported in use.
    EXPECT_THROW(Table::open(dir.str() + "/missing.dbf"), XbaseError);
}

TEST(TableDbf, CloseAllClosesEveryTable)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, sampleFields());
    auto a = openOk(p, OpenMode::Shared);
    auto b = openOk(p, OpenMode::Shared);
    addRow(*a, "A");
    a->setStr("NOME", "pending");
    // Every open table is closed, b as well as a, and a's uncommitted change is written first.
    Table::closeAll();
    EXPECT_FALSE(a->isOpen());
    EXPECT_FALSE(b->isOpen());
    EXPECT_THROW(a->goTop(), XbaseError);
    auto x = openOk(p, OpenMode::Exclusive);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->str("NOME"), "pending"); // the pending change was written on close
}

TEST(TableDbf, FileNamesMatchWithoutRegardToCase)
{
    TempDir dir;
    Table::create(dir.str() + "/Diar0324.dbf", sampleFields());
    EXPECT_TRUE(Table::exists(dir.str() + "/DIAR0324.DBF"));
    // The existing file's own spelling comes back; a name with no match comes back as given.
    EXPECT_EQ(resolvePath(dir.str() + "/DIAR0324.DBF"), dir.str() + "/Diar0324.dbf");
    EXPECT_EQ(resolvePath(dir.str() + "/NOVO.DBF"), dir.str() + "/NOVO.DBF");
    writeBytes(dir.str() + "/Sub", "");
    QDir(dir.path()).mkdir("Emp01");
    // The directory part is matched to Emp01 while the unmatched file name keeps the case it was
    // given.
    EXPECT_EQ(resolvePath(dir.str() + "/EMP01/Plano.DBF"), dir.str() + "/Emp01/Plano.DBF");
    Table::create(dir.str() + "/EMP01/PLANO.DBF", sampleFields());
    EXPECT_TRUE(QFile::exists(dir.file("Emp01/PLANO.DBF")));
    auto t = openOk(dir.str() + "/emp01/plano.dbf");
    ASSERT_TRUE(t);
    t->close();
    // Creating over an existing file of another case replaces it instead of making a twin.
    Table::create(dir.str() + "/diar0324.DBF", {{"X", 'C', 1, 0}});
    // The replaced table kept the existing file's name, so no lowercase twin was made.
    EXPECT_FALSE(QFile::exists(dir.file("diar0324.DBF")));
    EXPECT_EQ(openOk(dir.str() + "/DIAR0324.dbf")->fieldCount(), 1);
    EXPECT_TRUE(Table::rename(dir.str() + "/DIAR0324.DBF", dir.str() + "/DIAR0324.ALT"));
    EXPECT_TRUE(QFile::exists(dir.file("DIAR0324.ALT")));
    EXPECT_FALSE(Table::exists(dir.str() + "/diar0324.dbf"));
    EXPECT_TRUE(Table::erase(dir.str() + "/diar0324.alt"));
    // Erasing a file that is no longer there returns false.
    EXPECT_FALSE(Table::erase(dir.str() + "/diar0324.alt"));
}

TEST(TableDbf, AppendFromMatchesFieldsByName)
{
    TempDir dir;
    const std::string oldP = dir.str() + "/T.ALT", newP = dir.str() + "/T.DBF";
    Table::create(oldP, {{"NOME", 'C', 10, 0}, {"VALOR", 'N', 10, 3}, {"DATA", 'D', 8, 0},
                         {"SOBRA", 'C', 5, 0}, {"QTD", 'N', 4, 0}});
    {
        auto o = openOk(oldP);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(o->append());
            o->setStr("NOME", "Nome " + std::to_string(i) + " longo");
            o->setScaled("VALOR", 1005 + i);
            o->setDate("DATA", "2024010" + std::to_string(i + 1));
            o->setStr("SOBRA", "x");
            o->setScaled("QTD", 42);
        }
        // Record 2 is deleted, so appendFrom copies only old records 1 and 3.
        o->goTo(2);
        o->deleteRecord();
    }
    // NOME is narrower, VALOR has 2 decimals instead of 3, NOVO has no source, QTD changes from
    // number to character and SOBRA has no target.
    Table::create(newP, {{"NOME", 'C', 6, 0}, {"VALOR", 'N', 8, 2}, {"NOVO", 'C', 3, 0},
                         {"DATA", 'D', 8, 0}, {"QTD", 'C', 4, 0}});
    auto o = openOk(oldP, OpenMode::Shared);
    auto n = openOk(newP);
    EXPECT_EQ(n->appendFrom(*o), 2u);
    ASSERT_EQ(n->recCount(), 2u);
    n->goTo(1);
    // "Nome 0 longo" is cut to the six bytes of the new field.
    EXPECT_EQ(n->raw("NOME"), "Nome 0");
    EXPECT_EQ(n->scaled("VALOR"), 101); // 1.005 -> 1.01
    // The rescaled value is right-aligned in the 8-wide field.
    EXPECT_EQ(n->raw("VALOR"), "    1.01");
    EXPECT_EQ(n->str("NOVO"), "");
    EXPECT_EQ(n->date("DATA"), "20240101");
    // The number 42 arrives in the character field as its text, left-aligned and padded with
    // blanks.
    EXPECT_EQ(n->raw("QTD"), "42  ");
    n->goTo(2);
    // The second new record comes from old record 3, the first one after the deleted record.
    EXPECT_EQ(n->date("DATA"), "20240103");
}

TEST(TableDbf, HeaderCountFollowsTheRecordsPresent)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, {{"C", 'C', 4, 0}});
    {
        auto t = openOk(p);
        for (const char* c : {"aaaa", "bbbb", "cccc"}) {
            ASSERT_TRUE(t->append());
            t->setStr("C", c);
        }
    }
    std::string b = readBytes(p);
    // Header 32 + 32 + 1 = 65 bytes; each record is one flag byte plus 4, so 5.
    const size_t hl = 32 + 32 + 1;
    // A count smaller than the data present (the writer stopped before the header): the
    // extra record is ignored and the next append takes its place.
    std::string small = b;
    // The count byte claims two records while three are on disk.
    small[4] = 2;
    writeBytes(p, small);
    auto t = openOk(p);
    EXPECT_EQ(t->recCount(), 2u);
    ASSERT_TRUE(t->append());
    t->setStr("C", "dddd");
    t->close();
    std::string after = readBytes(p);
    // Still three records long: the append overwrote the uncounted third record instead of adding
    // a fourth.
    EXPECT_EQ(after.size(), hl + 3 * 5 + 1);
    // The third record starts at 65 + 2·5; its blank flag byte comes before "dddd".
    EXPECT_EQ(after.substr(hl + 10, 5), " dddd");
}

TEST(TableDbf, DamagedHeadersGiveClearErrors)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, sampleFields());
    const std::string good = readBytes(p);
    // Byte 10 is the record length, 5 against the real 59; the header length becomes 16; byte 16
    // of the first descriptor is its width; and the first name byte is zeroed.
    struct Case { const char* what; std::string bytes; } cases[] = {
        {"empty", ""},
        {"truncated start", good.substr(0, 20)},
        {"truncated descriptors", good.substr(0, 80)},
        {"bad version", std::string("\x42") + good.substr(1)},
        {"record length mismatch", good.substr(0, 10) + "\x05" + good.substr(11)},
        {"header length too small", good.substr(0, 8) + std::string("\x10\x00", 2) + good.substr(10)},
        {"zero-width field", good.substr(0, 32 + 16) + std::string(1, '\0') + good.substr(32 + 17)},
        {"nameless field", good.substr(0, 32) + std::string(1, '\0') + good.substr(33)},
    };
    for (auto& c : cases) {
        writeBytes(p, c.bytes);
        try {
            auto r = Table::open(p);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const XbaseError& e) {
            // Each refusal must throw XbaseError with the file name in its message.
            EXPECT_NE(std::string(e.what()).find("t.dbf"), std::string::npos) << e.what();
        }
    }
}

// A torn table (shorter than its count, or a header that does not fit its fields) is
// refused at open in either mode, naming the file, and nothing is written to it.
TEST(TableDbf, TornTablesAreRefusedAndLeftAsTheyAre)
{
    TempDir dir;
    const std::string p = dir.str() + "/LOTE0324.DBF";
    Table::create(p, {{"C", 'C', 4, 0}, {"V", 'N', 6, 2}});
    {
        auto t = openOk(p);
        for (const char* c : {"aaaa", "bbbb", "cccc", "dddd"}) {
            ASSERT_TRUE(t->append());
            t->setStr("C", c);
        }
    }
    const std::string good = readBytes(p);
    // Header 32 + 2·32 + 1 = 97 bytes; a record is 1 + 4 + 6 = 11.
    const size_t hl = 32 + 2 * 32 + 1, rl = 11;
    ASSERT_EQ(good.size(), hl + 4 * rl + 1);
    // Writes a header length into bytes 8 and 9, low byte first, leaving the rest as it is.
    auto withHeaderLength = [&](size_t len) {
        std::string b = good;
        b[8] = char(len & 0xFF);
        b[9] = char(len >> 8);
        return b;
    };
    struct Case { const char* what; std::string bytes; } cases[] = {
        {"cut to half", good.substr(0, hl + 2 * rl)},
        {"last record partial", good.substr(0, hl + 3 * rl + 5)},
        {"no record left", good.substr(0, hl)},
        {"header length short of the fields", withHeaderLength(hl - 1)},
        {"header length past the fields", withHeaderLength(hl + rl)},
        {"record length past the fields", good.substr(0, 10) + std::string("\x0C\x00", 2) + good.substr(12)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (OpenMode m : {OpenMode::Exclusive, OpenMode::Shared}) {
            // The damaged bytes are written again before each mode, so both modes see the same
            // file.
            writeBytes(p, c.bytes);
            try {
                auto r = Table::open(p, m);
                ADD_FAILURE() << "opened";
            } catch (const TornTable& e) {
                EXPECT_EQ(std::string(e.what()), "Arquivo danificado: " + p);
                EXPECT_EQ(e.file(), p);
            }
            // A refused open must leave the damaged bytes exactly as they were.
            EXPECT_EQ(readBytes(p), c.bytes) << "the file was changed";
        }
    }
    // Longer than its count (a record written before a stop that came ahead of the count):
    // read as its count says.
    std::string longer = good;
    // The count says 3 while four records are present; the fourth is ignored and goBottom stops at
    // "cccc".
    longer[4] = 3;
    writeBytes(p, longer);
    auto t = openOk(p, OpenMode::Shared);
    EXPECT_EQ(t->recCount(), 3u);
    t->goBottom();
    EXPECT_EQ(t->str("C"), "cccc");
}

// A table torn while another process has it open is refused at its next read of the count;
// an append does not write the header over it.
TEST(TableDbf, TableTornWhileOpenIsRefusedBeforeAnAppend)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    Table::create(p, {{"CODIGO", 'C', 4, 0}, {"VALOR", 'N', 19, 2}});
    {
        auto t = openOk(p);
        for (const char* c : {"aaaa", "bbbb", "cccc"})
            addRow(*t, c);
    }
    auto t = openOk(p, OpenMode::Shared);
    const std::string good = readBytes(p);
    // Records are 1 + 4 + 19 = 24 bytes after a 97-byte header, 170 bytes in all; cutting 30
    // leaves 140, short of the 169 that three records need.
    const std::string cut = good.substr(0, good.size() - 30);
    writeBytes(p, cut);
    // The append reads the count again, finds the file short and throws before writing the header.
    EXPECT_THROW(t->append(), TornTable);
    EXPECT_THROW(t->goBottom(), TornTable);
    t->close();
    EXPECT_EQ(readBytes(p), cut);
}

TEST(TableDbf, CreateRejectsBadFieldLists)
{
    TempDir dir;
    const std::string p = dir.str() + "/t.dbf";
    // Refused lists: no fields, an unknown type, zero width, 4 decimals in a width of 5, a
    // 13-character name, and two names that differ only in case.
    const FieldList bad[] = {
        {},
        {{"A", 'X', 3, 0}},
        {{"A", 'C', 0, 0}},
        {{"A", 'N', 5, 4}},
        {{"TOO_LONG_NAME", 'C', 3, 0}},
        {{"A", 'C', 3, 0}, {"a", 'C', 3, 0}},
    };
    for (const auto& f : bad)
        EXPECT_THROW(Table::create(p, f), XbaseError);
}

// A read-only open of a pipe without a writer comes back at once (it would otherwise wait
// for a writer that never comes), and the open file is told apart from a plain one.
TEST(FileLayer, AReadOnlyOpenOfAPipeDoesNotWait)
{
    TempDir dir;
    const std::string pipe = dir.str() + "/p.txt", plain = dir.str() + "/f.txt";
    // A named pipe that no process has opened for writing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    writeBytes(plain, "x");
    const int p = os::openReadOnly(pipe);
    ASSERT_GE(p, 0) << std::strerror(errno);
    // The pipe opens at once and is reported as not a regular file.
    EXPECT_FALSE(os::regularFile(p));
    os::closeFile(p);
    const int f = os::openReadOnly(plain);
    ASSERT_GE(f, 0);
    EXPECT_TRUE(os::regularFile(f));
    os::closeFile(f);
}

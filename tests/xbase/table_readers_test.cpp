// Our files read by independent xBase readers (Perl XBase, Python dbfread), and their files
// read by us.
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk::xbase;
using pemk::test::TempDir;

namespace {

const QString kPython = "/usr/bin/python3";
const QString kPerl = "/usr/bin/perl";

// Resolves a helper script kept with the test sources under xbase/readers, so the tests do not
// depend on the working folder.
QString script(const char* name) { return pemk::test::sourcePath(QString("xbase/readers/") + name); }

// Exit code 0 from importing the module means the reader is installed; the tests use this to skip
// rather than fail on machines without it.
bool havePython(const char* module)
{
    return pemk::test::runProgram(kPython, {"-c", QString("import ") + module}) == 0;
}

// Loads the module with -M and runs an empty program, so exit code 0 means the module loads.
bool havePerl(const char* module)
{
    return pemk::test::runProgram(kPerl, {QString("-M") + module, "-e", "1"}) == 0;
}

// A non-zero exit records a non-fatal failure labelled with the arguments, but the captured stdout
// is still returned so the caller's comparison shows what the script printed.
std::string run(const QString& program, const QStringList& args)
{
    QByteArray out;
    int rc = pemk::test::runProgram(program, args, &out);
    EXPECT_EQ(rc, 0) << args.join(' ').toStdString();
    return out.toStdString();
}

// Declared ahead so writeSample, which the tests call, can read first.
void fillSample(const std::string& p);

// A table with every field type, Windows-1252 text and a deleted record, whose header
// holds a change stamp (a record changed twice through a shared open, back to its values).
std::string writeSample(const TempDir& dir)
{
    const std::string p = dir.str() + "/AMOSTRA.DBF";
    fillSample(p);
    // In the shared open, record 1 is locked before it is edited; QTD goes 7 to 8 and back to 7,
    // so the foreign dumps still expect 7 while the header carries a stamp of 2, one per commit.
    auto t = Table::open(p, OpenMode::Shared).table;
    EXPECT_TRUE(t->lockRecord(1));
    t->goTo(1);
    t->setScaled("QTD", 8);
    t->commit();
    t->setScaled("QTD", 7);
    t->commit();
    EXPECT_EQ(t->changeStamp(), 2u);
    return p;
}

void fillSample(const std::string& p)
{
    Table::create(p, {{"NOME", 'C', 20, 0}, {"VALOR", 'N', 19, 2}, {"DATA", 'D', 8, 0},
                      {"QTD", 'N', 4, 0}, {"ATIVO", 'L', 1, 0}});
    auto t = Table::open(p, OpenMode::Exclusive).table;
    // VALOR has 2 decimals, so cents scale directly: 1250 is 12.50, -325 is -3.25 and 100000001 is
    // 1000000.01; Beta's empty date is what the readers print as None or undef.
    struct Row { const char* nome; int64_t cents; const char* date; int qtd; bool on; } rows[] = {
        {"A\xE7\xE3o", 1250, "20240131", 7, true},
        {"Beta", -325, "", 0, false},
        {"apagado", 100, "20240229", 1, true},
        {"Zeta", 100000001, "19990505", 9999, false},
        {"\xC9nio", 0, "20000101", -5, true},
    };
    for (const auto& r : rows) {
        t->append();
        t->setStr("NOME", r.nome);
        t->setScaled("VALOR", r.cents);
        t->setDate("DATA", r.date);
        t->setScaled("QTD", r.qtd);
        t->setLogical("ATIVO", r.on);
    }
    // Record 3 ("apagado") is the deleted one; dbfread lists it after the live records, while Perl
    // lists it in record order.
    t->goTo(3);
    t->deleteRecord();
    // Five tags in creation order; the Perl test pairs setOrder(tag) with tags()[tag - 1], relying
    // on that order.
    t->createTag("NOME", "UPPER(NOME)");
    t->createTag("VALOR", "VALOR");
    t->createTag("DATA", "DATA");
    t->createTag("DATANOME", "DTOS(DATA)+NOME");
    t->createTag("QTD", "STR(QTD,4)");
}

// The expected index order is built by sorting (key, record number) pairs, so equal keys fall back
// to ascending record number.
std::vector<uint32_t> ourOrder(Table& t, int tag)
{
    // Every record, deleted ones included: another reader does not hide them.
    std::vector<std::pair<std::string, uint32_t>> keys;
    t.setOrder(tag);
    for (uint32_t n = 1; n <= t.recCount(); ++n) {
        t.goTo(n);
        keys.emplace_back(t.currentKey(), n);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> out;
    for (auto& k : keys)
        out.push_back(k.second);
    // What the table itself walks (deleted hidden) is that order without record 3.
    std::vector<uint32_t> walked, expected;
    // goTop and skip hide the deleted record, so this walk must equal the full sorted order minus
    // record 3.
    for (t.goTop(); !t.eof(); t.skip())
        walked.push_back(t.recNo());
    for (uint32_t n : out)
        if (n != 3)
            expected.push_back(n);
    EXPECT_EQ(walked, expected) << "tag " << tag;
    return out;
}

} // namespace

TEST(TableReaders, DbfreadSeesOurFieldsValuesAndDeletedFlags)
{
    if (!havePython("dbfread"))
        GTEST_SKIP() << "python3-dbfread is not installed";
    TempDir dir;
    const std::string p = writeSample(dir);
    // dbfread decodes the Windows-1252 text, so these expected lines are written as ordinary text,
    // unlike the Perl dump's raw bytes.
    EXPECT_EQ(run(kPython, {script("dbfread_dump.py"), QString::fromStdString(p)}),
              "FIELD NOME C 20 0\n"
              "FIELD VALOR N 19 2\n"
              "FIELD DATA D 8 0\n"
              "FIELD QTD N 4 0\n"
              "FIELD ATIVO L 1 0\n"
              "COUNT 5\n"
              "LIVE Ação|12.50|20240131|7|T\n"
              "LIVE Beta|-3.25|None|0|F\n"
              "LIVE Zeta|1000000.01|19990505|9999|F\n"
              "LIVE Énio|0.00|20000101|-5|T\n"
              "DELETED apagado|1.00|20240229|1|T\n");
}

TEST(TableReaders, PerlXBaseSeesOurTableAndTagOrder)
{
    if (!havePerl("XBase") || !havePerl("XBase::Index"))
        GTEST_SKIP() << "libdbd-xbase-perl is not installed";
    TempDir dir;
    const std::string p = writeSample(dir);
    // XBase prints the raw stored bytes, logicals as 1 and 0, an empty date as undef and records
    // in file order.
    std::string dump = run(kPerl, {script("xbase_dump.pl"), QString::fromStdString(p)});
    EXPECT_EQ(dump, "FIELD NOME C 20 0\n"
                    "FIELD VALOR N 19 2\n"
                    "FIELD DATA D 8 0\n"
                    "FIELD QTD N 4 0\n"
                    "FIELD ATIVO L 1 0\n"
                    "COUNT 5\n"
                    "LIVE A\xE7\xE3o|12.50|20240131|7|1\n"
                    "LIVE Beta|-3.25|undef|0|0\n"
                    "DELETED apagado|1.00|20240229|1|1\n"
                    "LIVE Zeta|1000000.01|19990505|9999|0\n"
                    "LIVE \xC9nio|0.00|20000101|-5|1\n");

    auto t = Table::open(p, OpenMode::Shared).table;
    ASSERT_EQ(t->tagCount(), 5);
    const std::string cdx = Table::indexPath(p);
    for (int tag = 1; tag <= t->tagCount(); ++tag) {
        const TagInfo info = t->tags()[size_t(tag - 1)];
        // The key type is passed as a one-character argument, and the script prints one record
        // number per line in index order.
        std::string listed = run(kPerl, {script("xbase_index_dump.pl"), QString::fromStdString(cdx),
                                         QString::fromStdString(info.name), QString(QChar(info.keyType))});
        std::string ours;
        for (uint32_t n : ourOrder(*t, tag))
            ours += std::to_string(n) + "\n";
        EXPECT_EQ(listed, ours) << "tag " << info.name;
    }
}

TEST(TableReaders, ForeignTablesOpenAndTakeOurTags)
{
    // Each foreign writer is optional; the test runs for whichever are installed and skips only if
    // neither is.
    const bool py = havePython("dbf"), pl = havePerl("XBase");
    if (!py && !pl)
        GTEST_SKIP() << "neither python3-dbf nor libdbd-xbase-perl is installed";
    TempDir dir;
    for (int writer = 0; writer < 2; ++writer) {
        if ((writer == 0 && !py) || (writer == 1 && !pl))
            continue;
        const std::string p = dir.str() + (writer == 0 ? "/py.dbf" : "/pl.dbf");
        if (writer == 0)
            run(kPython, {script("dbf_write.py"), QString::fromStdString(p)});
        else
            run(kPerl, {script("xbase_write.pl"), QString::fromStdString(p)});
        // Labels every failure below with the file being checked, so the two writers' results can
        // be told apart.
        SCOPED_TRACE(p);
        auto t = Table::open(p, OpenMode::Exclusive).table;
        ASSERT_TRUE(t);
        ASSERT_EQ(t->fieldCount(), 4);
        EXPECT_EQ(t->fieldName(2), "VALOR");
        // The script writes four records, one of them deleted, so the walk below yields only three
        // names.
        EXPECT_EQ(t->recCount(), 4u);
        std::vector<std::string> names;
        for (t->goTop(); !t->eof(); t->skip())
            names.push_back(t->str("NOME"));
        EXPECT_EQ(names, (std::vector<std::string>{"A\xE7\xE3o", "Beta", "Zeta"}));
        t->goTo(4);
        EXPECT_EQ(t->scaled("VALOR"), 100000001);
        EXPECT_EQ(t->date("DATA"), "19990505");
        EXPECT_EQ(t->scaled("QTD"), 9999);
        t->goTo(2);
        EXPECT_EQ(t->scaled("VALOR"), -325);

        t->createTag("NOME", "UPPER(NOME)");
        t->createTag("DATA", "DATA");
        t->createTag("VALOR", "VALOR");
        // Tags are numbered in the order just created: NOME is 1, DATA is 2, VALOR is 3.
        ASSERT_TRUE(t->setOrder("NOME"));
        EXPECT_TRUE(t->seek("ZETA"));
        EXPECT_EQ(t->recNo(), 4u);
        // UPPER(NOME) makes "BE" a prefix of BETA's key.
        EXPECT_TRUE(t->seek("BE")); // prefix
        EXPECT_EQ(t->recNo(), 2u);
        EXPECT_FALSE(t->seek("APAGADO")) << "deleted records are not found";
        EXPECT_TRUE(t->eof());
        ASSERT_TRUE(t->setOrder(2));
        EXPECT_TRUE(t->seek("20231201"));
        EXPECT_EQ(t->recNo(), 2u);
        ASSERT_TRUE(t->setOrder(3));
        EXPECT_TRUE(t->seekNumber(12.5));
        EXPECT_EQ(t->recNo(), 1u);
        // The table is closed before dbfread opens the same file.
        t->close();
        // A table with our index is still theirs to read.
        if (havePython("dbfread")) {
            std::string dump = run(kPython, {script("dbfread_dump.py"), QString::fromStdString(p)});
            // Foreign tables have no ATIVO field, so the expected line ends after QTD.
            EXPECT_NE(dump.find("LIVE Zeta|1000000.01|19990505|9999\n"), std::string::npos) << dump;
        }
    }
}

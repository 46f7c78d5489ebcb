// Table creation, structure repair and index maintenance against a real data root.
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/recovery.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/filesnapshot.h"
#include "support/sharerules.h"
#include "support/testsupport.h"
#include "xbase/cdx.h"
#include "xbase/lock.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace pemk;
using namespace pemk::core;
using pemk::test::HelperProcess;
using pemk::test::TempDir;

namespace {

// Fixture for tests that run the table creators and index checks against a temporary data root;
// the helpers below add scripting of the message back-end and external dumps of the files.
class DataRoot : public test::CompanyRoot {
protected:
    // Turns off the base fixture's makeCompanyFolder flag, so the company folder is not laid out
    // in advance.
    DataRoot() { makeCompanyFolder = false; }

    // Joins a name to the data root, e.g. "ARQ_STRU.DBF" gives that file directly under the
    // temporary root.
    QString root(const QString& name) const { return dir.file(name); }
    std::string rootStd(const QString& name) const { return root(name).toStdString(); }

    // Runs fn under the scripted back-end; returns the message boxes it showed.
    template <class F> std::vector<kit::Record> scripted(F fn, kit::ScriptBackend* script = nullptr)
    {
        // Used only when the caller passes no back-end; a caller that passes one can still read
        // its messages after fn throws, which the returned vector cannot carry.
        kit::ScriptBackend local;
        kit::ScriptBackend& b = script ? *script : local;
        // Installs the chosen back-end for the rest of this call, so every message box fn shows is
        // recorded rather than displayed.
        kit::ScopedBackend scope(b);
        fn();
        return b.messages();
    }

    // A company whose chart holds three accounts out of order, the last one deleted.
    void companyWithThreeAccountsOneDeleted()
    {
        // Builds the company tables and their index before any records go in.
        scripted([] { CRIADBFF(); CRIACDXEMP(); });
        {
            // The table handle lives only in this block, so it is closed before CLOSEALL and the
            // tests below start from a closed table.
            auto p = USE(PLANO(), true);
            for (const char* code : {"000029", "000010", "000037"}) {
                p->append();
                p->setStr("P_CODIGO", code);
            }
            // Record 3 holds "000037", so the deleted account is the highest code; after a pack
            // two records remain and "000010" sorts first.
            p->goTo(3);
            p->deleteRecord();
        }
        CLOSEALL();
    }

    // Runs fn, which must end the program (code 0) after exactly one message box.
    template <class F> void expectEndAfterOneMessage(F fn, const char* kind, const QString& title, const QString& text)
    {
        // The back-end is owned here so its messages can still be read after ProgramExit unwinds
        // through scripted.
        kit::ScriptBackend b;
        // Starts at -1 so a call that returns without throwing ProgramExit fails the check on
        // code.
        int code = -1;
        try {
            scripted(fn, &b);
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 0);
        const auto msgs = b.messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].kind, kind);
        EXPECT_EQ(msgs[0].title, title);
        EXPECT_EQ(msgs[0].text, text);
    }

    // Dumps a table through the external Perl reader, giving an independent view of the file's
    // header.
    QString perlDump(const QString& dbf)
    {
        QByteArray out;
        const int rc = test::runProgram("perl", {test::sourcePath("xbase/readers/xbase_dump.pl"), dbf}, &out);
        EXPECT_EQ(rc, 0);
        // Latin-1 maps every byte to one character, so no byte of the dump is lost or rejected.
        return QString::fromLatin1(out);
    }

};

// Renders a definition's fields in definition order as "FIELD name type length decimals", e.g. a
// character field X of length 10 with no decimals gives "FIELD X C 10 0", matching the start of
// the Perl dump.
QStringList fieldLines(const TableDef& def)
{
    QStringList l;
    for (const auto& f : def.fields)
        l << QStringLiteral("FIELD %1 %2 %3 %4")
                 .arg(QString::fromStdString(f.name))
                 .arg(QChar::fromLatin1(f.type))
                 .arg(f.length)
                 .arg(f.decimals);
    return l;
}

// True only when perl runs and can load its XBase module; without it the dump comparison is
// skipped rather than failed.
bool perlAvailable()
{
    return test::runProgram("perl", {"-MXBase", "-e", "1"}) == 0;
}

} // namespace

TEST_F(DataRoot, EmptyRootGetsSharedTablesIndexesAndCompanyTables)
{
    // The four creators run in this order on a root with nothing in it, and none of them may show
    // a message.
    auto msgs = scripted([] {
        CRIADBFE();
        CRIACDX();
        CRIADBFF();
        CRIACDXEMP();
    });
    EXPECT_TRUE(msgs.empty());

    for (const auto* def : sharedTables()) {
        const QString dbf = root(QString::fromStdString(def->dbfName()));
        ASSERT_TRUE(QFileInfo::exists(dbf)) << dbf.toStdString();
        EXPECT_TRUE(xbase::fileExists(indexPath(*def))) << def->file;
        auto t = USE(*def, false);
        ASSERT_TRUE(t);
        ASSERT_EQ(t->fieldCount(), static_cast<int>(def->fields.size()));
        // Tag names are compared position by position and case-insensitively, so both the count
        // and the order of the tags must match the definition.
        const auto tags = t->tags();
        ASSERT_EQ(tags.size(), def->tags.size()) << def->file;
        for (size_t i = 0; i < tags.size(); ++i)
            EXPECT_EQ(QString::fromStdString(tags[i].name).toUpper(),
                      QString::fromStdString(def->tags[i].name).toUpper());
        if (perlAvailable()) {
            const QString dump = perlDump(dbf);
            EXPECT_TRUE(dump.startsWith(fieldLines(*def).join('\n') + '\n')) << dump.toStdString();
        }
    }
    // The empty register gets exactly one initial company record, "01", with a blank password
    // field.
    auto emp = USE(SEMPRE09(), false);
    ASSERT_EQ(emp->recCount(), 1u);
    emp->goTop();
    EXPECT_EQ(emp->str("NUMREMP"), "01");
    EXPECT_EQ(emp->str("RASOEMP"), "EMPRESA DEMONSTRACAO");
    EXPECT_EQ(emp->str("SENHAEM"), "");

    const QString company = root("EMP01");
    // The company folder EMP01 must hold its three tables and the chart's index; resolvePath finds
    // each file whatever the case of its name on disk.
    for (const char* name : {"CONTROLE.DBF", "DADOSENC.DBF", "PLANO.DBF", "plano.cdx"})
        EXPECT_TRUE(xbase::fileExists(xbase::resolvePath((company + "/" + name).toStdString()))) << name;
    auto ctl = USE(CONTROLE(), false);
    ASSERT_EQ(ctl->recCount(), 1u);
    ctl->goTop();
    EXPECT_EQ(ctl->number("C_NDI"), 12);
    EXPECT_EQ(ctl->str("C_GRAUS"), "02040709");
    EXPECT_EQ(USE(DADOSENC(), false)->recCount(), 0u);
    // No structure table may be left behind in the root by the creators.
    EXPECT_FALSE(QFileInfo::exists(root("ARQ_STRU.DBF")));
}

TEST_F(DataRoot, MissingIndexRebuildsAllSharedIndexesWithPack)
{
    scripted([] { CRIADBFE(); CRIACDX(); });
    {
        // Three history records out of order, the second ("001") then deleted, so a pack leaves
        // "002" and "003".
        auto h = USE(HISTOR(), true);
        for (const char* code : {"002", "001", "003"}) {
            h->append();
            h->setStr("H_CODIGO", code);
        }
        h->goTo(2);
        h->deleteRecord();
    }
    CLOSEALL();
    // Only MUNICIP's index is erased, yet the check below must rebuild every shared index and pack
    // HISTOR on the way.
    ASSERT_TRUE(xbase::eraseFile(indexPath(MUNICIP())));
    scripted([] { CRIACDX(); });
    for (const auto* def : sharedTables())
        EXPECT_TRUE(xbase::fileExists(indexPath(*def))) << def->file;
    auto h = USE(HISTOR(), false);
    EXPECT_EQ(h->recCount(), 2u);  // packed: the deleted record is gone
    // Under order 1 the packed records come back ascending, "002" before "003", with the deleted
    // "001" gone.
    h->setOrder(1);
    h->goTop();
    EXPECT_EQ(h->str("H_CODIGO"), "002");
    h->skip();
    EXPECT_EQ(h->str("H_CODIGO"), "003");
}

// Also on a share whose server refuses to erase or rename an open file: the table is let go
// before it is moved aside.
TEST_F(DataRoot, RenamedFieldIsRepairedThroughAlt)
{
    // Each case runs twice, locally and with share rules in force; the optional keeps those rules
    // alive for one pass only.
    for (const bool share : {false, true}) {
        SCOPED_TRACE(share ? "on a share" : "local");
        std::optional<test::ShareRules> rules;
        if (share)
            rules.emplace();
        scripted([] { CRIADBFE(); });
        // An older MUNICIP whose fourth field has another name, with two records.
        const std::string path = tablePath(MUNICIP());
        // Replaces the table made by the creator with one whose field list differs from MUNICIP's
        // definition only in its fourth field's name.
        xbase::Table::erase(path);
        xbase::FieldList old = MUNICIP().fields;
        old[3].name = "CODANTIG";
        xbase::Table::create(path, old);
        {
            auto t = USE(path, true);
            for (const char* c : {"3550308", "3304557"}) {
                t->append();
                t->setStr("CODIBGE", c);
                t->setStr("MUNICIP", "CIDADE");
                t->setStr("CODANTIG", "9999");
            }
        }
        // Everything is closed before the repair so the creator may move the table aside.
        CLOSEALL();
        scripted([] { CRIADBFE(); });
        auto t = USE(path, false);
        ASSERT_TRUE(t);
        // Field numbers here count from 1, so field 4 is old[3], now under the definition's name.
        EXPECT_EQ(t->fieldName(4), "CODFEDE");
        ASSERT_EQ(t->recCount(), 2u);
        t->goTop();
        EXPECT_EQ(t->str("CODIBGE"), "3550308");
        EXPECT_EQ(t->str("CODFEDE"), "");  // not carried: the old field had another name
        EXPECT_FALSE(t->hasIndex());
        // The handle is let go before checking that the ".ALT" copy is gone.
        t.reset();
        EXPECT_FALSE(xbase::fileExists(xbase::resolvePath(xbase::withExtension(path, ".ALT"))));
        // The next index check rebuilds the missing index.
        scripted([] { CRIACDX(); });
        EXPECT_TRUE(xbase::fileExists(indexPath(MUNICIP())));
    }
}

TEST_F(DataRoot, ExtraTrailingFieldIsLeftAlone)
{
    // HISTOR's definition has three fields: the extra one is kept as the fourth and the table is
    // not rebuilt.
    const std::string path = tablePath(HISTOR());
    xbase::FieldList more = HISTOR().fields;
    more.push_back({"EXTRA", 'C', 5, 0, 0});
    xbase::Table::create(path, more);
    scripted([] { CRIADBFE(); });
    auto t = USE(path, false);
    EXPECT_EQ(t->fieldCount(), 4);
    EXPECT_EQ(t->fieldName(4), "EXTRA");
}

TEST_F(DataRoot, RepairKilledBetweenMoveAndRefillResumes)
{
    // State left by a run that moved the table to ".ALT" and ended.
    const std::string path = tablePath(HISTOR());
    const std::string alt = xbase::withExtension(path, ".ALT");
    // Only the ".ALT" copy exists with three records; no table lies at path, so the creator must
    // make it and refill it from the copy.
    xbase::Table::create(alt, HISTOR().fields);
    {
        auto t = USE(alt, true);
        for (const char* c : {"001", "002", "003"}) {
            t->append();
            t->setStr("H_CODIGO", c);
        }
    }
    CLOSEALL();
    scripted([] { CRIADBFE(); });
    auto t = USE(path, false);
    EXPECT_EQ(t->recCount(), 3u);
    EXPECT_FALSE(xbase::fileExists(xbase::resolvePath(alt)));
}

// A creation killed before its table took its name leaves a working file, and an earlier
// run's structure table may lie there too: the next creator run in the folder erases both,
// and leaves alone the working file of a creation still going at another station.
TEST_F(DataRoot, CreationKilledHalfWayLeavesNothingTheNextRunKeeps)
{
    scripted([] { CRIADBFE(); });
    // Creates a table with HISTOR's fields under the given name in the root and returns its path.
    const auto lay = [&](const QString& name) {
        xbase::Table::create(rootStd(name), HISTOR().fields);
        return rootStd(name);
    };
    lay(QStringLiteral("ARQ_STRU.DBF"));
    const std::string dead = lay(QStringLiteral("~new-CONTADOR-1.DBF"));
    const std::string alive = lay(QStringLiteral("~new-CONTADOR-2.DBF"));
    // The open-byte write lock on the second working file stands for a creation still going
    // elsewhere; it is held across the creator run and freed after it.
    const int holder = xbase::os::openFile(alive);
    ASSERT_TRUE(xbase::tryLockRange(holder, xbase::lockbytes::kOpen, 1, xbase::LockKind::Write));
    // Erasing CONTADOR makes the next creator run create a table in this folder, which is when the
    // leftovers are swept.
    xbase::Table::erase(tablePath(CONTADOR()));
    scripted([] { CRIADBFE(); });
    xbase::os::closeFile(holder);
    EXPECT_FALSE(QFileInfo::exists(root("ARQ_STRU.DBF")));
    EXPECT_FALSE(xbase::os::pathExists(dead));
    EXPECT_TRUE(xbase::os::pathExists(alive));
    EXPECT_EQ(USE(CONTADOR(), false)->recCount(), 0u);
}

TEST_F(DataRoot, AltBesideAGoodTableIsRefilledWithTheMissingRecords)
{
    // A run that created the new table, copied one record and ended.
    const std::string path = tablePath(HISTOR());
    const std::string alt = xbase::withExtension(path, ".ALT");
    xbase::Table::create(alt, HISTOR().fields);
    // The table at path already has the new structure and holds "001"; the copy has "001" to
    // "003".
    xbase::Table::create(path, HISTOR().fields);
    {
        auto a = USE(alt, true);
        for (const char* c : {"001", "002", "003"}) {
            a->append();
            a->setStr("H_CODIGO", c);
        }
        auto t = USE(path, true);
        t->append();
        t->setStr("H_CODIGO", "001");
    }
    CLOSEALL();
    scripted([] { CRIADBFE(); });
    auto t = USE(path, false);
    // Three records, not four: the refill adds only what is missing, so "001" is not copied twice
    // and the order stays as in the copy.
    ASSERT_EQ(t->recCount(), 3u);
    std::vector<std::string> codes;
    for (t->goTop(); !t->eof(); t->skip())
        codes.push_back(t->str("H_CODIGO"));
    EXPECT_EQ(codes, (std::vector<std::string>{"001", "002", "003"}));
    EXPECT_FALSE(xbase::fileExists(xbase::resolvePath(alt)));
}

TEST_F(DataRoot, IndexCheckEndsProgramWhenAnotherProcessHoldsATable)
{
    scripted([] { CRIADBFE(); CRIACDX(); });
    CLOSEALL();
    // Erasing CONTADOR's index gives the check work to do, so it must try to rebuild while MUNICIP
    // is held.
    ASSERT_TRUE(xbase::eraseFile(indexPath(CONTADOR())));
    // Another process holds MUNICIP open exclusively; "ready" from it means the lock is taken
    // before the check starts.
    HelperProcess h("xbase_locker", {QString::fromStdString(tablePath(MUNICIP())), "exclusive"});
    ASSERT_EQ(h.line(), "ready");
    expectEndAfterOneMessage([] { CRIACDX(); }, "alert", QStringLiteral("Atenção "),
                             QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! "));
    // Nothing was erased by the refused check.
    EXPECT_TRUE(xbase::fileExists(indexPath(MUNICIP())));
    // The helper must end with code 0 once released.
    EXPECT_EQ(h.release(), 0);
}

TEST_F(DataRoot, StructureCheckPassesOverATableHeldExclusively)
{
    scripted([] { CRIADBFE(); });
    CLOSEALL();
    // SEMPRE09 is held exclusively elsewhere, yet a structure check that has nothing to change
    // must pass over it without a message.
    HelperProcess h("xbase_locker", {QString::fromStdString(tablePath(SEMPRE09())), "exclusive"});
    ASSERT_EQ(h.line(), "ready");
    const auto msgs = scripted([] { CRIADBFE(); });
    EXPECT_TRUE(msgs.empty());
    EXPECT_EQ(h.release(), 0);
}

TEST_F(DataRoot, RepairRefusedWhileAnotherProcessHasTheTableOpen)
{
    scripted([] { CRIADBFE(); });
    const std::string path = tablePath(CONTADOR());
    xbase::Table::erase(path);
    xbase::FieldList old = CONTADOR().fields;
    // The fifth field (index 4) gets another name, so the creator finds a structure to repair.
    old[4].name = "CONTANT";
    xbase::Table::create(path, old);
    CLOSEALL();
    // A shared open elsewhere is enough to refuse the repair.
    HelperProcess h("xbase_locker", {QString::fromStdString(path), "shared"});
    ASSERT_EQ(h.line(), "ready");
    expectEndAfterOneMessage([] { CRIADBFE(); }, "info", QStringLiteral("INFORMAÇÃO 08"),
                             QStringLiteral("Arquivo Aberto na Rede , Feche e Execute novamente"));
    // Left untouched: no ".ALT", the old field list.
    EXPECT_FALSE(xbase::fileExists(xbase::resolvePath(xbase::withExtension(path, ".ALT"))));
    EXPECT_EQ(h.release(), 0);
    auto t = USE(path, false);
    ASSERT_TRUE(t);
    // Field 5 still has the old name: nothing was rewritten.
    EXPECT_EQ(t->fieldName(5), "CONTANT");
}

TEST_F(DataRoot, CompanyRebuildTestsBeforeErasingAndPacksTheChart)
{
    companyWithThreeAccountsOneDeleted();

    // The chart open at another station: the alert, and the index file stays.
    {
        // The helper's shared open of the chart must stop INDEXAREMP before it erases anything;
        // the alert text here ends in "01", unlike CRIACDX's.
        HelperProcess h("xbase_locker", {QString::fromStdString(tablePath(PLANO())), "shared"});
        ASSERT_EQ(h.line(), "ready");
        expectEndAfterOneMessage([] { INDEXAREMP(); }, "alert", QStringLiteral("Atenção "),
                                 QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! 01"));
        EXPECT_TRUE(xbase::fileExists(indexPath(PLANO())));
        EXPECT_EQ(h.release(), 0);
    }

    // With the index file present the check leaves it; the rebuild packs anyway.
    EXPECT_TRUE(scripted([] { CRIACDXEMP(); }).empty());
    EXPECT_EQ(USE(PLANO(), false)->recCount(), 3u);
    CLOSEALL();
    scripted([] { INDEXAREMP(); });
    // After the rebuild the application's EXCLUSIVE flag is expected to be set.
    EXPECT_TRUE(App::get().EXCLUSIVE);
    auto p = USE(PLANO(), false);
    EXPECT_EQ(p->recCount(), 2u);
    ASSERT_EQ(p->tagCount(), 3);
    // Order 2 finds "000010" first, so the rebuilt index sorts by code and the packed chart no
    // longer holds "000037".
    p->setOrder(2);
    p->goTop();
    EXPECT_EQ(p->str("P_CODIGO"), "000010");
}

// A rebuild stopped after the chart was packed (before its index was made) is put back
// from the recovery copy: the deleted record is there again and no record file is left.
TEST_F(DataRoot, CompanyRebuildStoppedAfterThePackPutsTheChartBack)
{
    companyWithThreeAccountsOneDeleted();
    // The chart's bytes before the rebuild, compared after the stopped run.
    const QByteArray before = test::readAll(QString::fromStdString(tablePath(PLANO())));
    // The recovery hook is called at named moments; throwing at "packed" stops the rebuild after
    // the pack and before the index is made.
    engine::Recovery::checkpoint() = [](const char* moment) {
        if (std::string(moment) == "packed")
            throw std::runtime_error("stopped");
    };
    EXPECT_THROW(scripted([] { INDEXAREMP(); }), std::runtime_error);
    // The hook is cleared so later tests run without it.
    engine::Recovery::checkpoint() = {};
    CLOSEALL();
    EXPECT_EQ(test::readAll(QString::fromStdString(tablePath(PLANO()))), before);
    // The folder must keep no hidden ".pemk-recovery*" file once the chart is put back.
    EXPECT_TRUE(QDir(tableFolder(PLANO()))
                    .entryList({".pemk-recovery*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    auto p = USE(PLANO(), false);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->recCount(), 3u);
}

// A rebuild whose recovery record, or whose files, cannot be written says so with the runs'
// messages, leaves the chart and its index as they were and gives false; the program goes on.
TEST_F(DataRoot, CompanyRebuildThatCannotWriteSaysSoAndLeavesTheChart)
{
    companyWithThreeAccountsOneDeleted();
    const QString folder = tableFolder(PLANO());
    // The folder's files before any rebuild; each failing case below must leave them exactly so.
    const test::Files before = test::snapshot(folder);
    long flushes = 0;
    {
        // The first run arms the flush fault with call 0 and error 0 and reads faultCalls
        // afterwards; that count gives the later case flushes - 1, the flush before last.
        xbase::os::failCall(xbase::os::FaultFlush, 0, 0);
        scripted([] { INDEXAREMP(); });
        flushes = xbase::os::faultCalls();
        xbase::os::stopFailing();
        CLOSEALL();
        // That run did rebuild the chart, so the files are laid back as they were before the
        // failing cases.
        ASSERT_TRUE(test::layFiles(folder, before));
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
    // Call 1 fails the first flush, expected to be the recovery record's; flushes - 1 fails a
    // flush of the files late in the run, each with its own message.
    for (const auto& [call, told] :
         {std::pair<long, QString>{1, "stop \"Atenção\" \"Não foi possível gravar o arquivo de recuperação (" + reason
                                          + "); nada foi alterado.\""},
          {flushes - 1, "stop \"Atenção\" \"Não foi possível gravar os arquivos (" + reason + "); nada foi alterado.\""}}) {
        SCOPED_TRACE(call);
        // Starts true so the check proves INDEXAREMP itself returned false.
        bool done = true;
        xbase::os::failCall(xbase::os::FaultFlush, call, EIO);
        const auto msgs = scripted([&] { done = INDEXAREMP(); });
        xbase::os::stopFailing();
        CLOSEALL();
        EXPECT_FALSE(done);
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].toLine(), told);
        // An empty difference means every file in the folder is as in the first snapshot.
        EXPECT_EQ(test::differing(test::snapshot(folder), before), "");
    }
}

namespace {

// Reads four bytes little-endian from offset at, e.g. bytes 01 02 03 04 give 0x04030201; s must
// hold at least at + 4 bytes.
uint32_t le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + size_t(i)]);
    return v;
}

// Damaged forms of an index file: empty, random bytes, and one whose first tag's root
// page points at itself as its right sibling (it opens, then loops).
std::vector<std::pair<const char*, std::string>> damagedIndexes(const std::string& cdxPath)
{
    const QByteArray b = test::readAll(QString::fromStdString(cdxPath));
    // The good index's bytes, from which the looping form is made.
    std::string good(b.constData(), size_t(b.size()));
    uint32_t tagHeader = 0;
    {
        const int fd = ::open(cdxPath.c_str(), O_RDONLY);
        // Opens the index only to learn where the first tag's header lies.
        xbase::CdxFile cdx(fd);
        tagHeader = cdx.tag(0).headerOffset;
        ::close(fd);
    }
    std::string looping = good;
    // The first four bytes of the tag header give the root page's offset.
    const uint32_t root = le32(good, tagHeader);
    for (int i = 0; i < 4; ++i)
        looping[root + 8 + size_t(i)] = char(root >> (8 * i));
    std::string random(good.size(), '\0');
    // A fixed seed makes the random bytes the same in every run; each byte is taken from bits
    // above the low 16 of the generator's state.
    uint32_t x = 12345;
    for (char& c : random)
        c = char((x = x * 1103515245u + 12345u) >> 16);
    return {{"empty", ""}, {"random", random}, {"looping", looping}};
}

// Replaces the file's whole contents with bytes; an empty string leaves an empty file.
void writeBytes(const std::string& path, const std::string& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
}

} // namespace

// A damaged index counts as missing: the company's check rebuilds it like a missing one.
TEST_F(DataRoot, DamagedChartIndexIsRebuiltByTheCheck)
{
    scripted([] { CRIADBFF(); CRIACDXEMP(); });
    {
        auto p = USE(PLANO(), true);
        for (const char* code : {"000029", "000010", "000037"}) {
            p->append();
            p->setStr("P_CODIGO", code);
        }
    }
    CLOSEALL();
    const std::string cdx = xbase::resolvePath(indexPath(PLANO()));
    for (const auto& [what, bytes] : damagedIndexes(cdx)) {
        SCOPED_TRACE(what);
        // Each damaged form replaces the index before the check runs.
        writeBytes(cdx, bytes);
        kit::ScriptBackend sb;
        scripted([] { CRIACDXEMP(); }, &sb);
        // The first record the back-end saw must be the index reorganising dialog, i.e. the check
        // treated the damaged index as missing.
        EXPECT_EQ(sb.records().at(0).toLine(), "dialog \"Reorganizar Indices\" \"\"");
        // Opened directly, not through USE, which would itself make a missing or damaged index
        // anew and hide what the check did.
        auto p = xbase::Table::open(tablePath(PLANO()), xbase::OpenMode::Shared).table;
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->indexSound());
        p->setOrder(2);
        // Record 3 holds "000037", so the seek through order 2 proves the rebuilt index is sound.
        EXPECT_TRUE(p->seek("000037"));
        EXPECT_EQ(p->recNo(), 3u);
    }
}

// Nothing seeks without its index: an open of a table of the program makes a missing or
// damaged index anew, or is refused as in use when another process has the table open.
TEST_F(DataRoot, OpenMakesAMissingOrDamagedIndexOrIsRefused)
{
    scripted([] { CRIADBFF(); CRIACDXEMP(); });
    {
        auto p = USE(PLANO(), true);
        for (const char* code : {"000029", "000010"}) {
            p->append();
            p->setStr("P_CODIGO", code);
        }
    }
    CLOSEALL();
    const std::string cdx = xbase::resolvePath(indexPath(PLANO()));
    auto cases = damagedIndexes(cdx);
    // Added to the damaged forms; an empty bytes value marks that the index file is erased rather
    // than overwritten.
    cases.push_back({"missing", {}});
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        if (std::string(what) == "missing")
            xbase::eraseFile(cdx);
        else
            writeBytes(cdx, bytes);
        auto p = USE(PLANO(), false);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->tagCount(), 3);
        p->setOrder(2);
        // "000010" is record 2, found through the index USE made.
        EXPECT_TRUE(p->seek("000010"));
        EXPECT_EQ(p->recNo(), 2u);
        p.reset();
        // Everything is closed so the next case starts from a closed table.
        CLOSEALL();
    }

    // An index that cannot be written: said with the system's reason, the open refused and
    // the table left as it was, whichever write fails.
    xbase::eraseFile(cdx);
    const QString folder = tableFolder(PLANO());
    const test::Files before = test::snapshot(folder);
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Calls 1, 2 and 5 fail different writes; whichever one fails, the open must give no table and
    // one message.
    for (long call : {1L, 2L, 5L}) {
        SCOPED_TRACE(call);
        xbase::os::failCall(xbase::os::FaultWrite, call, ENOSPC);
        TablePtr p;
        const auto msgs = scripted([&] { EXPECT_NO_THROW(p = USE(PLANO(), false)); });
        xbase::os::stopFailing();
        EXPECT_FALSE(p);
        ASSERT_EQ(msgs.size(), 1u);
        // Either message is accepted, since which write fails decides whether the recovery record
        // or the files could not be written.
        EXPECT_TRUE(msgs[0].toLine() == "stop \"Atenção\" \"Não foi possível gravar o arquivo de recuperação ("
                                            + reason + "); nada foi alterado.\""
                    || msgs[0].toLine() == "stop \"Atenção\" \"Não foi possível gravar os arquivos (" + reason
                                               + "); nada foi alterado.\"")
            << msgs[0].toLine().toStdString();
        p.reset();
        CLOSEALL();
        // The folder must match the snapshot taken before the failing opens.
        EXPECT_EQ(test::differing(test::snapshot(folder), before), "");
    }

    HelperProcess h("xbase_locker", {QString::fromStdString(tablePath(PLANO())), "shared"});
    ASSERT_EQ(h.line(), "ready");
    // With the chart open elsewhere and its index missing, the open is refused and no index is
    // written.
    EXPECT_FALSE(USE(PLANO(), false));
    EXPECT_FALSE(xbase::fileExists(cdx));
    EXPECT_EQ(h.release(), 0);
}

TEST_F(DataRoot, RegisterOfTheEarlierFormGetsThePasswordHashField)
{
    // A companies register with the 31 fields of the earlier form and two companies.
    const std::string path = tablePath(SEMPRE09());
    xbase::FieldList old = SEMPRE09().fields;
    // Drops the definition's last field, giving the 31-field form; the creator must add SENHAHS as
    // field 32.
    old.pop_back();
    xbase::Table::create(path, old);
    {
        auto t = USE(path, true);
        for (const char* n : {"01", "02"}) {
            t->append();
            t->setStr("NUMREMP", n);
            t->setStr("SENHAEM", "abc");
        }
    }
    CLOSEALL();
    EXPECT_TRUE(scripted([] { CRIADBFE(); }).empty());
    auto t = USE(path, false);
    ASSERT_EQ(t->fieldCount(), 32);
    EXPECT_EQ(t->fieldName(32), "SENHAHS");
    // The records are kept as they were, with the new field blank.
    ASSERT_EQ(t->recCount(), 2u);  // the old records, no initial record added
    t->goTo(2);
    EXPECT_EQ(t->str("NUMREMP"), "02");
    EXPECT_EQ(t->str("SENHAEM"), "abc");
    EXPECT_EQ(t->str("SENHAHS"), "");
}

TEST_F(DataRoot, RefusedAppendLockGivesFalseQuietly)
{
    scripted([] { CRIADBFE(); CRIACDX(); });
    CLOSEALL();
    // The helper holds the file lock on HISTOR, so an append cannot get its lock.
    HelperProcess h("xbase_locker", {QString::fromStdString(tablePath(HISTOR())), "shared", "file"});
    ASSERT_EQ(h.line(), "ready");
    // A 50 ms wait keeps the refused append quick; the usual 10000 ms is set back at the end.
    xbase::Table::setAppendWait(std::chrono::milliseconds(50));
    auto t = USE(HISTOR(), false);
    ASSERT_TRUE(t);
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    // The refused lock gives false with no record added, and, as the last check shows, no message.
    EXPECT_FALSE(appendRecord(*t));
    EXPECT_EQ(t->recCount(), 0u);
    EXPECT_EQ(h.release(), 0);
    // Once the helper is released the same append succeeds.
    EXPECT_TRUE(appendRecord(*t));
    EXPECT_TRUE(b.messages().empty());
    xbase::Table::setAppendWait(std::chrono::milliseconds(10000));
}

TEST_F(DataRoot, RepairKeepsTheRecordsOfAnAltStillWaitingForItsRefill)
{
    // A table of an older list beside a ".ALT" copy whose refill never finished.
    const std::string path = tablePath(HISTOR());
    const std::string alt = xbase::withExtension(path, ".ALT");
    xbase::FieldList old = HISTOR().fields;
    // Both the copy and the table carry the older name ALTERA02 in field 3; the repair must give
    // field 3 the definition's name ALTERA01.
    old[2].name = "ALTERA02";
    xbase::Table::create(alt, old);
    xbase::Table::create(path, old);
    {
        auto a = USE(alt, true);
        for (const char* c : {"001", "002"}) {
            a->append();
            a->setStr("H_CODIGO", c);
        }
        auto t = USE(path, true);
        t->append();
        t->setStr("H_CODIGO", "001");
    }
    CLOSEALL();
    EXPECT_TRUE(scripted([] { CRIADBFE(); }).empty());
    auto t = USE(path, false);
    EXPECT_EQ(t->fieldName(3), "ALTERA01");
    std::vector<std::string> codes;
    for (t->goTop(); !t->eof(); t->skip())
        codes.push_back(t->str("H_CODIGO"));
    // The copy's two records are kept once each: the table's own "001" is not duplicated and the
    // copy's "002" is not lost.
    EXPECT_EQ(codes, (std::vector<std::string>{"001", "002"}));
    EXPECT_FALSE(xbase::fileExists(xbase::resolvePath(alt)));
}

// The import of another product's text export as one guarded run, through the test driver's
// IMPORTARALTERDATA on company 01's March 2024: a posted month takes nothing, neither does
// a month another station holds, a killed import is put back whole by the next opening,
// and the old end-of-file mark ends the file.
#include "bookkeeping/entries_extras.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "kit/operations.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/faultsweep.h"
#include "support/filesnapshot.h"
#include "support/killplan.h"
#include "support/runbooks.h"
#include "support/scriptlog.h"
#include "support/testsupport.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace pemk;

namespace {

const QString kDone = QStringLiteral("Informação Concluido: Atenção importação Finalizada!");

QByteArray exportLine(int n, const char* date = "20/03/2024")
{
    return "\"" + QByteArray::number(n) + "\",\"43\",\"51\",\"" + date + "\",\"" + QByteArray::number(n) +
           ",00\",\"x\",\"LINHA " + QByteArray::number(n) + "\"";
}

class AlterdataImport : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::CRIADBFE();
        core::CRIADBFF();
        core::CLOSEALL();
        core::CRIACDX();
        core::CRIACDXEMP();
        core::CLOSEALL();
        // March keyed with two entries, its index beside it.
        const core::TableDef def = core::LOTE("03", "24");
        xbase::Table::create(core::tablePath(def), def.fields);
        {
            auto x = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Exclusive).table;
            for (const char* number : {"000001", "000002"}) {
                x->append();
                x->setStr("LANCAM", number);
                x->setDate("DATALA", "20240304");
                x->setStr("CONTAD", "000043");
                x->setScaled("VALORD", 100);
            }
            for (const auto& tag : def.tags)
                x->createTag(tag.name, tag.expr);
        }
        xbase::Table::closeAll();
    }

    QString writeExport(const QByteArray& bytes)
    {
        const QString path = dir.file("arquivo.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // The import as the test driver runs it; `during` runs at the recovery's first moment.
    std::vector<QString> runImport(const QString& file, const std::function<void()>& during = {})
    {
        bookkeeping::registerEntryExtrasOperations();
        const kit::Operation* op = kit::findOperation(QStringLiteral("IMPORTARALTERDATA"));
        EXPECT_NE(op, nullptr);
        bool once = false;
        engine::Recovery::checkpoint() = [&](const char*) {
            if (!once && during) {
                once = true;
                during();
            }
        };
        kit::ScriptBackend sb;
        sb.answerYes().answer(file);
        {
            kit::ScopedBackend use(sb);
            (*op)(kit::OperationContext{dir.path(), {"01", "03", "24"}, sb});
        }
        engine::Recovery::checkpoint() = {};
        xbase::Table::closeAll();
        std::vector<QString> shown = test::shownMessages(sb);
        shown.erase(shown.begin());  // "Deseja Importar ?"
        return shown;
    }

    // The complements of the month's entries in number order, each after its number.
    static QStringList march()
    {
        auto t = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Shared).table;
        QStringList out;
        t->setOrder(std::string_view("lote1"));
        for (t->goTop(); !t->eof(); t->skip())
            out << QString::fromStdString(t->str("LANCAM") + " " + t->str("COMPLE"));
        return out;
    }
};

// The end-of-file mark (Ctrl-Z) ends the file wherever it stands: after the last line end or
// right after the last line, and whatever follows it (a line, the NUL padding old copy tools
// leave, bytes of no code page) is not read.
TEST_F(AlterdataImport, TheEndOfFileMarkEndsTheFile)
{
    const QByteArray lines = exportLine(1) + "\r\n" + exportLine(2);
    const QByteArray nuls(300, '\0');
    for (const QByteArray& file :
         {lines + "\r\n\x1a", lines + "\x1a", lines + "\r\n\x1a\r\n", lines + "\n\x1a\x1a",
          lines + "\r\n\x1a" + exportLine(3) + "\r\n", lines + "\x1a\r\n" + exportLine(3),
          lines + "\r\n\x1a" + nuls, lines + "\x1a" + nuls + "\x1a", lines + "\r\n\x1a\xff\x81\r\n\"x\",\"y\"\r\n"}) {
        SCOPED_TRACE(file.mid(lines.size()).left(12).toHex().toStdString());
        test::Files before = test::snapshot(dir.path() + "/EMP01");
        EXPECT_EQ(runImport(writeExport(file)), std::vector<QString>{kDone});
        EXPECT_EQ(march(), (QStringList{"000001 ", "000002 ", "000003 LINHA 1", "000004 LINHA 2"}));
        ASSERT_TRUE(test::layFiles(dir.path() + "/EMP01", before));
    }
}

// A posted month takes no line, whether its journal was there before the import or came
// while the import opened the entry file (its index made anew, a posting finishing at
// another station meanwhile): the posted-month message, the entry file as it was, and no
// recovery record left.
TEST_F(AlterdataImport, APostedMonthTakesNothing)
{
    const QString file = writeExport(exportLine(1) + "\r\n" + exportLine(2) + "\r\n");
    const core::TableDef diar = core::DIAR("03", "24");
    const auto post = [&] { xbase::Table::create(core::tablePath(diar), diar.fields); };
    const QString refused = QStringLiteral("Informação: Será necessário restaurar o mês");
    {
        SCOPED_TRACE("posted before");
        post();
        const test::Files before = test::snapshot(dir.path());
        EXPECT_EQ(runImport(file), std::vector<QString>{refused});
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
        ASSERT_TRUE(xbase::eraseFile(core::tablePath(diar)));
    }
    {
        SCOPED_TRACE("posted while the entry file is opened");
        ASSERT_TRUE(xbase::eraseFile(core::indexPath(core::LOTE("03", "24"))));
        const QByteArray entries = test::readAll(QString::fromStdString(core::tablePath(core::LOTE("03", "24"))));
        EXPECT_EQ(runImport(file, post), std::vector<QString>{refused});
        EXPECT_TRUE(xbase::Table::exists(core::tablePath(diar)));
        EXPECT_EQ(test::readAll(QString::fromStdString(core::tablePath(core::LOTE("03", "24")))).mid(32),
                  entries.mid(32));
        EXPECT_EQ(test::leftovers(dir.path()), "");
    }
}

// The month's entry file held by another station (an entry screen open on it): the import
// takes no line and says so; the station's hold is never shared with the import.
TEST_F(AlterdataImport, AMonthHeldElsewhereTakesNothing)
{
    const QString file = writeExport(exportLine(1) + "\r\n");
    test::HelperProcess station(QStringLiteral("xbase_locker"),
                                {QString::fromStdString(core::tablePath(core::LOTE("03", "24"))), QStringLiteral("shared")});
    ASSERT_TRUE(station.started());
    ASSERT_EQ(station.line(), "ready");
    const test::Files before = test::snapshot(dir.path());
    EXPECT_EQ(runImport(file),
              std::vector<QString>{"Informação: Arquivo de lançamentos em uso na rede, nada foi importado."});
    EXPECT_EQ(station.release(), 0);
    EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
}

// A file that cannot be read is a failure as every other one: a stop titled "Atenção";
// nothing is imported.
TEST_F(AlterdataImport, AFileThatCannotBeReadIsAFailure)
{
    const QString folder = dir.file("pasta.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    const test::Files before = test::snapshot(dir.path());
    for (const QString& file : {dir.file("nenhum.txt"), folder}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(runImport(file), std::vector<QString>{"Atenção: Não foi possível ler o arquivo " + file
                                                        + ", nada foi importado."});
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
    }
}

// An import killed at any step, from its recovery record to its last line, is put back
// whole by the next opening of the company: the month holds every line of the file or none.
TEST_F(AlterdataImport, AKilledImportIsPutBackWhole)
{
    QByteArray bytes;
    for (int n = 1; n <= 40; ++n)
        bytes += exportLine(n) + "\r\n";
    const QString file = writeExport(bytes);
    const test::Files before = test::snapshot(dir.path());
    const QStringList args{dir.path(), file};
    const test::KillPlan plan = test::planKills(QStringLiteral("bookkeeping_killable"), args);
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    ASSERT_TRUE(plan.output.contains("NOTICE Atenção importação Finalizada!")) << plan.output.toStdString();
    ASSERT_GE(plan.count, 40);
    const test::Files after = test::snapshot(dir.path());
    ASSERT_EQ(march().size(), 42);
    for (long k : plan.stops) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(plan.count));
        ASSERT_TRUE(test::layFiles(dir.path(), before));
        ASSERT_TRUE(test::killAtStep(QStringLiteral("bookkeeping_killable"), args, k));
        engine::RecordingNotices notices;
        EXPECT_TRUE(engine::putBackInterrupted(core::App::get().session(), notices));
        const test::Files now = test::snapshot(dir.path());
        EXPECT_TRUE(test::differing(now, before).empty() || test::differing(now, after).empty())
            << "differs from the month before in" << test::differing(now, before) << " and from a whole import in"
            << test::differing(now, after);
        const qsizetype lines = march().size();
        EXPECT_TRUE(lines == 2 || lines == 42) << lines;
    }
}

// The import against the month posting in a second process (tests/helpers/engine_pausable.cpp)
// held still before it starts, at each of its moments and at steps spread over it, and after
// its end: the import either goes in whole before the posting takes the month (and the
// journal then holds every imported line), or is refused with the posted-month message or as
// in use, taking nothing. Never a line stored in a posted month outside its journal.
class AlterdataImportWhilePosting : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        session.root = dir.path();
        session.company = QStringLiteral("EMP01");
        session.number = QStringLiteral("01");
        test::makeRunBooks(session, 8, kEntries);
        xbase::Table::closeAll();
        QByteArray bytes;
        for (int n = 1; n <= 5; ++n)
            bytes += "\"" + QByteArray::number(n) + "\",\"100\",\"101\",\"15/03/2024\",\"" + QByteArray::number(n) +
                     ",00\",\"x\",\"IMPORTADO " + QByteArray::number(n) + "\"\r\n";
        file = dir.path() + QStringLiteral("/../alterdata-") + QFileInfo(dir.path()).fileName() + QStringLiteral(".txt");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        keyed = test::snapshot(dir.path());
    }
    void TearDown() override
    {
        QFile::remove(file);
        CompanyRoot::TearDown();
    }

    // The complements of a table's lines that hold one.
    static std::set<std::string> complements(const core::TableDef& def)
    {
        std::set<std::string> out;
        auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared).table;
        for (t->goTop(); !t->eof(); t->skip())
            if (!t->str("COMPLE").empty())
                out.insert(t->str("COMPLE"));
        return out;
    }

    static constexpr int kEntries = 12;
    engine::Session session;
    test::Files keyed;
    QString file;
};

TEST_F(AlterdataImportWhilePosting, NeverALineOutsideThePostedMonthsJournal)
{
    const test::KillPlan plan =
        test::planKills(QStringLiteral("engine_killable"), {QStringLiteral("post"), dir.path()});
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    std::set<long> stops = plan.stops;
    stops.insert(0);
    for (const auto& [k, name] : plan.moments)
        stops.insert(k);
    std::vector<long> at(stops.begin(), stops.end());
    at.push_back(-1);  // after the posting's end
    const std::set<std::string> imported{"IMPORTADO 1", "IMPORTADO 2", "IMPORTADO 3", "IMPORTADO 4", "IMPORTADO 5"};
    bookkeeping::registerEntryExtrasOperations();
    const kit::Operation* op = kit::findOperation(QStringLiteral("IMPORTARALTERDATA"));
    ASSERT_NE(op, nullptr);
    int importedFirst = 0, refused = 0;
    for (long k : at) {
        SCOPED_TRACE(k < 0 ? std::string("after the posting") : "posting held at step " + std::to_string(k));
        ASSERT_TRUE(test::layFiles(dir.path(), keyed));
        QStringList args{QStringLiteral("post"), dir.path()};
        if (k >= 0)
            args << QString::number(k);
        test::HelperProcess posting(QStringLiteral("engine_pausable"), args);
        ASSERT_TRUE(posting.started());
        if (k >= 0) {
            ASSERT_EQ(posting.line(), "PAUSED " + std::to_string(k));
        } else {
            posting.release();
        }
        kit::ScriptBackend sb;
        sb.answerYes().answer(file);
        {
            kit::ScopedBackend use(sb);
            (*op)(kit::OperationContext{dir.path(), {"01", "03", "24"}, sb});
        }
        xbase::Table::closeAll();
        if (k >= 0)
            posting.release();
        const std::vector<QString> shown = test::shownMessages(sb);
        const bool done = shown.back() == kDone;
        const std::set<std::string> inMonth = complements(core::LOTE("03", "24"));
        if (done) {
            ++importedFirst;
            EXPECT_EQ(inMonth, imported);
        } else {
            ++refused;
            EXPECT_TRUE(shown.back() == "Informação: Será necessário restaurar o mês"
                        || shown.back() == "Informação: Arquivo de lançamentos em uso na rede, nada foi importado.")
                << shown.back().toStdString();
            EXPECT_TRUE(inMonth.empty());
        }
        if (xbase::Table::exists(core::tablePath(core::DIAR("03", "24")))) {
            const std::set<std::string> journal = complements(core::DIAR("03", "24"));
            for (const std::string& c : inMonth)
                EXPECT_TRUE(journal.count(c)) << "\"" << c << "\" stored in the posted month outside its journal";
        }
        xbase::Table::closeAll();
    }
    EXPECT_GT(importedFirst, 0);
    EXPECT_GT(refused, 0);
}

} // namespace

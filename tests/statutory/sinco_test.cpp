// The SINCO export: the seven fixed-width files of a tiny closed year, byte for byte,
// its refusals, and a run that fails half-way leaving the former set in place.
#include "base/settings.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/accountmask.h"
#include "engine/filehandover.h"
#include "engine/monthrun.h"
#include "engine/sinco.h"
#include "kit/scripted.h"
#include "statutory/sinco.h"
#include "support/callwatch.h"
#include "support/faultsweep.h"
#include "support/filesnapshot.h"
#include "support/indexdamage.h"
#include "support/killplan.h"
#include "support/postingfixture.h"
#include "support/scriptlog.h"
#include "support/sharerules.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;

namespace {

std::string pad(const std::string& s, size_t w)
{
    std::string out = s.substr(0, std::min(s.size(), w));
    out.resize(w, ' ');
    return out;
}

std::string join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

struct JournalLine {
    const char* lancam;
    const char* contas;
    const char* codcta;
    const char* contra;
    int64_t debit, credit;
    const char* histor;
    const char* date;
    std::string comple;
};

class Sinco : public test::PostingRoot {
protected:
    void SetUp() override
    {
        PostingRoot::SetUp();
        qputenv("PEMK_CONFIG_DIR", QFile::encodeName(config.path()));
        base::Settings(base::Settings::defaultPath()).setValue(QStringLiteral("drives/C"), drive.path());
        target = drive.path() + QStringLiteral("/Sinco");

        make(core::HISTOR());
        auto his = xbase::Table::open(core::tablePath(core::HISTOR()), xbase::OpenMode::Exclusive).table;
        his->append();
        his->setStr("H_CODIGO", "001");
        his->setStr("H_DESCRI", "VENDA A VISTA");
        his->commit();
        his.reset();

        make(core::CONTROyy("25"));
        auto con = xbase::Table::open(core::tablePath(core::CONTROyy("25")), xbase::OpenMode::Exclusive).table;
        con->append();
        con->setScaled("C_NDI", 12);
        con->setStr("C_GRAUS", "02040709");
        con->commit();
        con.reset();

        make(core::PLANOyy("25"));
        auto pla = xbase::Table::open(core::tablePath(core::PLANOyy("25")), xbase::OpenMode::Exclusive).table;
        // Stored out of code order: the files follow the classified code.
        account(*pla, "000078", "31010001", "4", "VEN\tDAS", {{"P01SI", -1000}, {"P01CR", 123456}, {"P01SF", -124456}});
        account(*pla, "000019", "1", "0", "ATIVO", {});
        account(*pla, "000027", "11", "1", "CIRCULANTE", {});
        account(*pla, "000035", "1101", "2", "DISPONIVEL", {});
        account(*pla, "000043", "11010", "3", "CAIXA GERAL", {});
        account(*pla, "000051", "11010001", "4", "CAIXA",
                {{"P01DE", 124456}, {"P01SF", 124456}, {"P02SI", 124456}, {"P02CR", 500}, {"P02SF", 123956}});
        account(*pla, "000060", "3", "0", "RECEITAS", {});
        pla.reset();

        journal("01", {{"000001", "000051", "11010001", "000078", 123456, 0, "001", "20250115", "NF 10"},
                       {"000002", "000051", "11010002", "", 1000, 0, "001", "20250120", ""},
                       {"000001", "000078", "31010001", "000051", 0, 123456, "009", "20250115", "NF\n10"}});
        journal("02", {{"000001", "000051", "11010001", "", 0, 500, "001", "20250203", "X"}});
        for (int m = 3; m <= 12; ++m)
            journal(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')).toStdString(), {});
        core::CLOSEALL();
    }
    void TearDown() override
    {
        PostingRoot::TearDown();
        qunsetenv("PEMK_CONFIG_DIR");
    }

    static void account(xbase::Table& t, const char* codigo, const char* codcta, const char* grau, const char* nome,
                        const std::vector<std::pair<const char*, int64_t>>& figures)
    {
        t.append();
        t.setStr("P_CODIGO", codigo);
        t.setStr("P_CODCTA", codcta);
        t.setStr("P_GRAU", grau);
        t.setStr("P_NOME", nome);
        for (const auto& [name, cents] : figures)
            t.setScaled(name, cents);
        t.commit();
    }

    void journal(const std::string& mm, const std::vector<JournalLine>& lines)
    {
        make(core::DIAR(mm, "25"));
        auto t = xbase::Table::open(core::tablePath(core::DIAR(mm, "25")), xbase::OpenMode::Exclusive).table;
        for (const auto& l : lines) {
            t->append();
            t->setStr("LANCAM", l.lancam);
            t->setStr("CONTAS", l.contas);
            t->setStr("CODCTA", l.codcta);
            t->setStr("CONTRA", l.contra);
            t->setScaled("VALORD", l.debit);
            t->setScaled("VALORC", l.credit);
            t->setStr("HISTOR", l.histor);
            t->setDate("DATADI", l.date);
            t->setStr("COMPLE", l.comple);
            t->commit();
        }
    }

    // Runs the screen with the year and the folder typed; what it showed.
    std::vector<QString> run(const QString& year, const QString& folder)
    {
        kit::ScriptBackend sb;
        sb.type("Ano", year).press("&Ok").type("Pasta Gravação:", folder).press("&Ok");
        kit::ScopedBackend use(sb);
        statutory::EXPOSINC1();
        return test::shownMessages(sb);
    }

    // Every file of a folder with its bytes.
    static std::map<QString, QByteArray> contents(const QString& folder)
    {
        std::map<QString, QByteArray> out;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            out[name] = test::readAll(folder + QLatin1Char('/') + name);
        return out;
    }

    test::TempDir config, drive;
    QString target;
};

TEST(SincoMask, ParentCodesFollowTheMask)
{
    struct Case {
        const char* graus;
        const char* code;
        const char* parent;
    } cases[] = {
        {"02040709", "11010001", "11010"},
        {"02040709", "11010", "1101"},  // level 3: the first four digits
        {"02040709", "11", "1"},
        {"02040709", "1", ""},
        {"020406", "1110001", "111"},   // 9.9.9.9...: the fixed five-digit rule would name 11100
        {"02040710", "11101001", "111010"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::parentCode(c.code, {12, c.graus}), c.parent) << c.graus << " " << c.code;
}

TEST_F(Sinco, SevenFilesOfATinyCompany)
{
    const auto shown = run("25", "c:\\Sinco");
    EXPECT_EQ(shown, (std::vector<QString>{
                         "Atenção: Atenção o codigo da Conta contábil não e igual ao codigo da conta do plano de "
                         "Contas 11010002        e plano 11010001        Dia:20/01/2025",
                         "Fim: Fim do processamento dos registros"}));
    EXPECT_EQ(core::App::get().TMES, "12");

    const std::string d = "01012025";
    const std::string f1 = join({
        d + pad("1", 28) + "S" + pad("", 28) + pad("ATIVO", 45),
        d + pad("11", 28) + "S" + pad("1", 28) + pad("CIRCULANTE", 45),
        d + pad("1101", 28) + "S" + pad("11", 28) + pad("DISPONIVEL", 45),
        d + pad("11010", 28) + "S" + pad("1101", 28) + pad("CAIXA GERAL", 45),
        d + pad("11010001", 28) + "A" + pad("11010", 28) + pad("CAIXA", 45),
        d + pad("3", 28) + "S" + pad("", 28) + pad("RECEITAS", 45),
        d + pad("31010001", 28) + "A" + pad("31010", 28) + pad("VEN DAS", 45),
    });
    const std::string f2 = join({
        d + pad("11010001000051", 28) + "A" + pad("11010001", 28) + pad("CAIXA", 45),
        d + pad("31010001000078", 28) + "A" + pad("31010001", 28) + pad("VEN DAS", 45),
    });
    const std::string f3 = join({d + pad("1", 28) + pad("ATIVO", 45), d + pad("3", 28) + pad("RECEITAS", 45)});
    const std::string f4 = join({
        "15012025" + pad("11010001", 28) + pad("1", 28) + pad("31010001", 28) + "00000000000123456D"
            + "000000000001000000000001" + pad("VENDA A VISTA NF 10", 150),
        "15012025" + pad("31010001", 28) + pad("3", 28) + pad("11010001", 28) + "00000000000123456C"
            + "000000000001000000000002" + pad("Diversos NF 10", 150),
        "20012025" + pad("11010002", 28) + pad("1", 28) + pad("", 28) + "00000000000001000D"
            + "000000000002000000000003" + pad("VENDA A VISTA ", 150),
        "03022025" + pad("11010001", 28) + pad("1", 28) + pad("", 28) + "00000000000000500C"
            + "000000000001000000000001" + pad("VENDA A VISTA X", 150),
    });
    const std::string f5 = join({
        "15012025" + pad("11010001000051", 28) + pad("1", 28) + pad("31010001000078", 28) + "00000000000123456D"
            + "000000000001000000000001" + pad("VENDA A VISTA NF 10", 150),
        "15012025" + pad("31010001000078", 28) + pad("3", 28) + pad("11010001000051", 28) + "00000000000123456C"
            + "000000000001000000000002" + pad("Diversos NF 10", 150),
        "20012025" + pad("11010002000051", 28) + pad("1", 28) + pad("", 28) + "00000000000001000D"
            + "000000000002000000000003" + pad("VENDA A VISTA ", 150),
        "03022025" + pad("11010001000051", 28) + pad("1", 28) + pad("", 28) + "00000000000000500C"
            + "000000000001000000000001" + pad("VENDA A VISTA X", 150),
    });
    const std::string caixaJan = "00000000000000000D0000000000012445600000000000000000" "00000000000124456D";
    const std::string vendasJan = "00000000000001000C0000000000000000000000000000123456" "00000000000124456C";
    const std::string caixaFeb = "00000000000124456D0000000000000000000000000000000500" "00000000000123956D";
    const std::string f6 = join({"01012025" + pad("11010001", 28) + caixaJan, "01012025" + pad("31010001", 28) + vendasJan,
                                 "01022025" + pad("11010001", 28) + caixaFeb});
    const std::string f7 = join({"01012025" + pad("11010001000051", 28) + caixaJan,
                                 "01012025" + pad("31010001000078", 28) + vendasJan,
                                 "01022025" + pad("11010001000051", 28) + caixaFeb});

    const std::vector<std::pair<std::string, size_t>> expected = {{f1, 110}, {f2, 110}, {f3, 81}, {f4, 284},
                                                                  {f5, 284}, {f6, 106}, {f7, 106}};
    const QStringList names = engine::sinco::fileNames("25");
    ASSERT_EQ(contents(target).size(), 7u);  // the seven files and nothing else
    for (int i = 0; i < 7; ++i) {
        const QByteArray got = test::readAll(target + QLatin1Char('/') + names[i]);
        EXPECT_EQ(got.toStdString(), expected[size_t(i)].first) << names[i].toStdString();
        for (const QByteArray& line : got.split('\n')) {
            if (!line.isEmpty()) {
                EXPECT_EQ(size_t(line.size()), expected[size_t(i)].second + 1) << names[i].toStdString();
            }
        }
    }
    EXPECT_EQ(names[3], QStringLiteral("04 Lançamentos Diario Geral 25.txt"));
}

TEST_F(Sinco, ANewFolderIsMadeAndOnlyTheListedFormerFilesGo)
{
    const QString folder = drive.path() + QStringLiteral("/novo/pasta");
    run("25", folder);
    EXPECT_EQ(contents(folder).size(), 7u);

    // A second run replaces the set, erases the former names and leaves other files.
    for (const char* name : {"Plano25.txt", "DIAR_A25.TXT", "notas.txt", "plano24.txt"})
        QFile(folder + "/" + name).open(QIODevice::WriteOnly);
    QFile old(folder + "/" + engine::sinco::fileNames("25")[0]);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.close();
    EXPECT_EQ(run("25", folder).back(), "Fim: Fim do processamento dos registros");
    const auto after = contents(folder);
    EXPECT_EQ(after.size(), 9u);
    EXPECT_TRUE(after.count("notas.txt") && after.count("plano24.txt"));
    EXPECT_EQ(after.at(engine::sinco::fileNames("25")[0]).size(), 7 * 112);
}

TEST_F(Sinco, RefusalsWriteNothing)
{
    struct Case {
        std::function<void()> arrange;
        QString year;
        QString message;
    } cases[] = {
        {[] {}, "24", "Informação: Este ano não foi encerrado."},
        {[] { xbase::Table::erase(core::tablePath(core::DIAR("12", "25"))); }, "25",
         "Informação Validação: O Mês 12,do ano25, não foi processado ainda por isso não pode ser gerado arquivo"},
    };
    for (auto& c : cases) {
        c.arrange();
        kit::ScriptBackend sb;
        sb.type("Ano", c.year).press("&Ok");
        if (c.year == "25")
            sb.type("Pasta Gravação:", target + "/x").press("&Ok");
        kit::ScopedBackend use(sb);
        statutory::EXPOSINC1();
        EXPECT_EQ(test::shownMessages(sb), std::vector<QString>{c.message});
        // The open year is refused before the default folder is made; nothing is written.
        EXPECT_EQ(QDir(target).exists(), c.year == "25");
        EXPECT_FALSE(QDir(target + "/x").exists());
        EXPECT_TRUE(contents(target).empty());
    }
}

TEST_F(Sinco, AFailureInTheFourthFileLeavesThePreviousSet)
{
    ASSERT_EQ(run("25", target).back(), "Fim: Fim do processamento dos registros");
    QFile(target + "/plano25.txt").open(QIODevice::WriteOnly);
    const auto before = contents(target);

    // March's journal is held exclusively at another station while the export reads it.
    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(core::tablePath(core::DIAR("03", "25"))), "exclusive"});
    ASSERT_EQ(other.line(), "ready");
    EXPECT_EQ(run("25", target).back(), "Informação: Arquivo está em uso em modo exclusivo");
    other.release();
    EXPECT_EQ(contents(target), before);
}

// Only another station holding a table is "in use". With each open of the run failing in
// turn, none is told so; an index file that cannot be opened (the standard texts', the
// chart's, a journal's) is told with the system's reason, and the former set stays.
TEST_F(Sinco, AnIndexThatCannotBeOpenedIsToldWithItsReason)
{
    const QString done = "Fim: Fim do processamento dos registros";
    ASSERT_EQ(run("25", target).back(), done);
    const auto former = contents(target);
    const test::Files books = test::snapshot(dir.path());
    xbase::os::failCall(xbase::os::FaultOpen, 0, 0);
    ASSERT_EQ(run("25", target).back(), done);
    const long opens = xbase::os::faultCalls();
    xbase::os::stopFailing();
    std::set<QString> told;
    for (long n = 1; n <= opens; ++n) {
        SCOPED_TRACE("open " + std::to_string(n));
        ASSERT_TRUE(test::layFiles(dir.path(), books));
        xbase::os::failCall(xbase::os::FaultOpen, n, EIO);
        QString last = "(thrown)";
        try {
            const std::vector<QString> shown = run("25", target);
            last = shown.empty() ? QString() : shown.back();
        } catch (const xbase::IoError&) {
        }
        xbase::os::stopFailing();
        core::CLOSEALL();
        EXPECT_NE(last, "Informação: Arquivo está em uso em modo exclusivo");
        if (last != done) {
            EXPECT_EQ(contents(target), former);
        }
        told.insert(last);
    }
    const QString unopened = "Atenção: Não foi possível abrir o arquivo %1 (" + QString::fromLocal8Bit(std::strerror(EIO))
                             + "); nenhum arquivo foi gerado.";
    for (const char* index : {"HISTOR.CDX", "PLANO25.CDX", "DIAR0125.CDX", "DIAR1225.CDX"})
        EXPECT_TRUE(told.count(unopened.arg(index))) << index;
}

// The seven files take their names together or not at all: the fifth name is held by a
// folder, so its rename fails after four files were put in place.
TEST_F(Sinco, AFailedRenameInTheHandOverPutsTheFormerSetBack)
{
    ASSERT_EQ(run("25", target).back(), "Fim: Fim do processamento dos registros");
    const QStringList names = engine::sinco::fileNames("25");
    for (const QString& name : names) {
        QFile f(target + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("former " + name.toUtf8());
    }
    QFile(target + "/Plano25.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::remove(target + "/" + names[4]));
    ASSERT_TRUE(QDir().mkpath(target + "/" + names[4] + "/inside"));
    const auto before = contents(target);
    ASSERT_EQ(before.size(), 7u);

    EXPECT_EQ(run("25", target).back(), "Atenção: Erro na gravação do arquivo " + target + "/" + names[4]);
    EXPECT_EQ(contents(target), before);
    EXPECT_TRUE(QFileInfo(target + "/" + names[4] + "/inside").isDir());
}

// Each of the seven files is on the disk before it takes its name. With each call of the
// file layer failing in turn, the export either says it failed and leaves the former set as
// it was and no temporary of its own, or says it is done with the set of a clean run.
TEST_F(Sinco, TheFilesReachTheDiskWholeOrNotAtAll)
{
    const QString done = QStringLiteral("Fim: Fim do processamento dos registros");
    {
        test::CallWatch watch;
        ASSERT_EQ(run("25", target).back(), done);
        for (const QString& name : engine::sinco::fileNames("25"))
            EXPECT_EQ(watch.reachedDisk(target + "/" + name), "") << name.toStdString();
    }
    test::Files former;
    for (const QString& name : engine::sinco::fileNames("25"))
        former[name] = "former " + name.toUtf8();
    former[QStringLiteral("plano25.txt")] = "older name";
    test::FaultRun sweep;
    sweep.name = "SINCO";
    sweep.root = target;
    sweep.lay = [&] { ASSERT_TRUE(test::layFiles(target, former)); };
    sweep.run = [&](QString& said) {
        const std::vector<QString> shown = run("25", target);
        for (const QString& s : shown)
            said += s + QLatin1Char('\n');
        return shown.back() == done;
    };
    sweep.next = [] {};
    // A former file that could not be erased once the new set stands is no failure of the
    // export: the removals are left out.
    sweep.kinds = xbase::os::FaultWrite | xbase::os::FaultFlush | xbase::os::FaultRename;
    test::sweepFaults(sweep);
}

// The set of a year's files as a former export left it (the third file new to the set, an
// older name of the set beside it) and as the hand-over of the helper makes it.
struct SetOfFiles {
    test::Files former, fresh;
    SetOfFiles()
    {
        const QStringList names = engine::sinco::fileNames("25");
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i != 2)
                former[names[i]] = "former " + names[i].toUtf8();
            fresh[names[i]] = "new " + names[i].toUtf8();
        }
        former[QStringLiteral("plano25.txt")] = "older name";
    }
};

// The hand-over of the seven files killed at each call of the file layer it makes: the next
// hand-over in the folder first finds the former set whole, or finishes the new one, and
// nothing else is left in the folder.
TEST(SetHandOver, AKillAtAnyStepLeavesTheFormerSetOrTheNewOneWhole)
{
    test::TempDir dir;
    const QString folder = dir.path() + "/Sinco";
    const SetOfFiles set;
    ASSERT_TRUE(test::layFiles(folder, set.former));
    const test::KillPlan plan = test::planKills("engine_handover", {folder});
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    ASSERT_EQ(test::snapshot(folder), set.fresh);
    ASSERT_GE(plan.count, 14);
    int back = 0, forward = 0;
    for (long k = 1; k <= plan.count; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        ASSERT_TRUE(test::layFiles(folder, set.former));
        ASSERT_TRUE(test::killAtStep("engine_handover", {folder}, k));
        EXPECT_TRUE(engine::settleHandOvers(folder));
        const test::Files after = test::snapshot(folder);
        if (after == set.former)
            ++back;
        else if (after == set.fresh)
            ++forward;
        else
        {
            std::string seen;
            for (const auto& [name, bytes] : after)
                seen += "\n" + name.toStdString() + ": " + bytes.toStdString();
            ADD_FAILURE() << "neither set:" << seen;
        }
    }
    EXPECT_GT(back, 0);
    EXPECT_GT(forward, 0);

    // The settling itself killed at each of its steps, after a hand-over killed at its
    // eighth rename (put back) or at its first erasure of a former file (finished): the
    // next settling still finds one set whole.
    long eighthRename = 0, firstErasure = 0;
    int renames = 0;
    for (const auto& [k, kind] : plan.moments) {
        if (kind == "rename" && ++renames == 8)
            eighthRename = k;
        if (kind == "unlink" && renames == 14 && firstErasure == 0)
            firstErasure = k;
    }
    ASSERT_GT(eighthRename, 0);
    ASSERT_GT(firstErasure, 0);
    for (const auto& [first, expected] : {std::pair{eighthRename, set.former}, std::pair{firstErasure, set.fresh}}) {
        ASSERT_TRUE(test::layFiles(folder, set.former));
        ASSERT_TRUE(test::killAtStep("engine_handover", {folder}, first));
        const test::Files killed = test::snapshot(folder);
        const test::KillPlan settling = test::planKills("engine_handover", {"settle", folder});
        ASSERT_EQ(settling.outcome, 0) << settling.output.toStdString();
        ASSERT_EQ(test::snapshot(folder), expected);
        for (long k = 1; k <= settling.count; ++k) {
            SCOPED_TRACE("hand-over killed at step " + std::to_string(first) + ", its settling at step "
                         + std::to_string(k));
            ASSERT_TRUE(test::layFiles(folder, killed));
            ASSERT_TRUE(test::killAtStep("engine_handover", {"settle", folder}, k));
            EXPECT_TRUE(engine::settleHandOvers(folder));
            EXPECT_EQ(test::snapshot(folder), expected);
        }
    }
}

// Every erasure of a set's note refused while it lives, as where the note is held open as it
// is erased.
struct NoteErasuresFail {
    NoteErasuresFail() { xbase::os::watchCalls(&refuse); }
    ~NoteErasuresFail()
    {
        xbase::os::watchCalls(nullptr);
        xbase::os::stopFailing();
    }
    static void refuse(const xbase::os::Call& call)
    {
        if (call.kind == xbase::os::FaultUnlink && QFileInfo(QString::fromStdString(call.path)).fileName().startsWith(".pemk-set-"))
            xbase::os::failCall(xbase::os::FaultUnlink, 1, EBUSY);
    }
};

// A hand-over killed with a file new to the set in place is put back; its note, which could
// not be erased, never acts again: a set handed over later stays whole.
TEST(SetHandOver, ANoteThatCouldNotBeErasedLeavesALaterSetAlone)
{
    test::TempDir dir;
    const QString folder = dir.path() + "/Sinco";
    const SetOfFiles set;
    ASSERT_TRUE(test::layFiles(folder, set.former));
    const test::KillPlan plan = test::planKills("engine_handover", {folder});
    long tenth = 0;  // the third new file, which had no former one, in place
    int renames = 0;
    for (const auto& [k, kind] : plan.moments)
        if (kind == "rename" && ++renames == 10)
            tenth = k;
    ASSERT_GT(tenth, 0) << plan.output.toStdString();
    ASSERT_TRUE(test::layFiles(folder, set.former));
    ASSERT_TRUE(test::killAtStep("engine_handover", {folder}, tenth));

    test::Files later;
    {
        NoteErasuresFail refused;
        ASSERT_TRUE(engine::settleHandOvers(folder));
        std::vector<std::unique_ptr<engine::FileHandover>> files;
        std::vector<engine::SetMove> moves;
        for (const QString& name : engine::sinco::fileNames("25")) {
            auto f = engine::FileHandover::begin(folder, name, nullptr);
            later[name] = "later " + name.toUtf8();
            ASSERT_TRUE(f && f->write(later[name].constData(), size_t(later[name].size())) && f->finish());
            moves.push_back({f->tempPath(), f->finalPath()});
            files.push_back(std::move(f));
        }
        QString failed;
        ASSERT_TRUE(engine::handOverSet(folder, moves, {"plano25.txt"}, &failed)) << failed.toStdString();
        for (auto& f : files)
            f->placed();
    }
    EXPECT_TRUE(engine::settleHandOvers(folder));
    const test::Files after = test::snapshot(folder);
    EXPECT_TRUE(after == later) << "differing:" << test::differing(after, later);
}

// A set handed over into the folder while another hand-over there goes on (stopped still
// between its renames, then killed): the second is refused and changes nothing, so that no
// set told placed is undone or mixed with another.
TEST(SetHandOver, ASecondHandOverWhileOneGoesOnIsRefused)
{
    test::TempDir dir;
    const QString folder = dir.path() + "/Sinco";
    const SetOfFiles set;
    ASSERT_TRUE(test::layFiles(folder, set.former));
    const test::KillPlan plan = test::planKills("engine_handover", {folder});
    long tenth = 0;
    int renames = 0;
    for (const auto& [k, kind] : plan.moments)
        if (kind == "rename" && ++renames == 10)
            tenth = k;
    ASSERT_GT(tenth, 0) << plan.output.toStdString();
    ASSERT_TRUE(test::layFiles(folder, set.former));
    test::HelperProcess first("engine_handover", {folder, QString::number(tenth)});
    ASSERT_EQ(first.line(), "PAUSED");

    bool placed = false;
    {
        std::vector<std::unique_ptr<engine::FileHandover>> files;
        std::vector<engine::SetMove> moves;
        for (const QString& name : engine::sinco::fileNames("25")) {
            auto f = engine::FileHandover::begin(folder, name, nullptr);
            const QByteArray bytes = "second " + name.toUtf8();
            ASSERT_TRUE(f && f->write(bytes.constData(), size_t(bytes.size())) && f->finish());
            moves.push_back({f->tempPath(), f->finalPath()});
            files.push_back(std::move(f));
        }
        QString failed;
        placed = engine::handOverSet(folder, moves, {"plano25.txt"}, &failed);
        if (placed)
            for (auto& f : files)
                f->placed();
    }
    first.kill();
    first.finish(10000);
    EXPECT_FALSE(placed);
    EXPECT_TRUE(engine::settleHandOvers(folder));
    const test::Files after = test::snapshot(folder);
    EXPECT_TRUE(after == set.former) << "differing:" << test::differing(after, set.former);
}

// The folder as a killed hand-over left it, laid at the first call of the file layer a
// hand-over makes once its own files are written (the writing of its note): that one was
// killed just after the settling of the other.
struct KilledMeanwhile {
    static inline QString folder;
    static inline test::Files killed;
    static inline QStringList own;  // the files of the hand-over going on
    KilledMeanwhile() { xbase::os::watchCalls(&lay); }
    ~KilledMeanwhile() { xbase::os::watchCalls(nullptr); }
    static void lay(const xbase::os::Call&)
    {
        xbase::os::watchCalls(nullptr);
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            if (!own.contains(name) && !name.startsWith(".pemk-set-"))
                QFile::remove(dir.filePath(name));
        for (const auto& [name, bytes] : killed) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
    }
};

// A hand-over killed between its renames just after a second one in the folder settled what
// was left there: the second puts it back before its own first rename and then changes
// nothing, as its note was taken from a folder without those files.
TEST(SetHandOver, AHandOverKilledJustAfterAnothersSettlingIsPutBackByIt)
{
    test::TempDir dir;
    const QString folder = dir.path() + "/Sinco";
    test::Files former;  // the seven files, nothing under an older name
    for (const QString& name : engine::sinco::fileNames("25"))
        former[name] = "former " + name.toUtf8();
    ASSERT_TRUE(test::layFiles(folder, former));
    const test::KillPlan plan = test::planKills("engine_handover", {folder});
    // Killed once every file of its set took its name, before it marked that so.
    long renamed = 0;
    int renames = 0;
    for (const auto& [k, kind] : plan.moments)
        if (kind == "rename" && ++renames == 14)
            renamed = k + 1;
    ASSERT_GT(renamed, 0) << plan.output.toStdString();
    ASSERT_TRUE(test::layFiles(folder, former));
    ASSERT_TRUE(test::killAtStep("engine_handover", {folder}, renamed));
    KilledMeanwhile::folder = folder;
    KilledMeanwhile::killed = test::snapshot(folder);
    ASSERT_TRUE(test::layFiles(folder, former));

    bool placed = false;
    {
        std::vector<std::unique_ptr<engine::FileHandover>> files;
        std::vector<engine::SetMove> moves;
        KilledMeanwhile::own.clear();
        for (const QString& name : engine::sinco::fileNames("25")) {
            auto f = engine::FileHandover::begin(folder, name, nullptr);
            const QByteArray bytes = "second " + name.toUtf8();
            ASSERT_TRUE(f && f->write(bytes.constData(), size_t(bytes.size())) && f->finish());
            moves.push_back({f->tempPath(), f->finalPath()});
            KilledMeanwhile::own << QFileInfo(f->tempPath()).fileName();
            files.push_back(std::move(f));
        }
        KilledMeanwhile killed;
        QString failed;
        placed = engine::handOverSet(folder, moves, {}, &failed);
        if (placed)
            for (auto& f : files)
                f->placed();
    }
    EXPECT_FALSE(placed);
    EXPECT_TRUE(engine::settleHandOvers(folder));
    const test::Files after = test::snapshot(folder);
    EXPECT_TRUE(after == former) << "differing:" << test::differing(after, former);
}

// In a folder where a file held open can be neither renamed nor erased (a Windows server's
// share): a hand-over killed between its renames, or once its set stood, is settled by the
// next one whole, and leaves nothing behind; the files of a hand-over going on in another
// process, written and let go before their renames, stay through a settling meanwhile.
TEST(SetHandOver, OnAShareKilledOnesAreSettledAndALiveOnesFilesStay)
{
    test::TempDir dir;
    const QString folder = dir.path() + "/Sinco";
    const SetOfFiles set;
    ASSERT_TRUE(test::layFiles(folder, set.former));
    const test::KillPlan plan = test::planKills("engine_handover", {folder});
    long eighthRename = 0, firstErasure = 0;
    int renames = 0;
    for (const auto& [k, kind] : plan.moments) {
        if (kind == "rename" && ++renames == 8)
            eighthRename = k;
        if (kind == "unlink" && renames == 14 && firstErasure == 0)
            firstErasure = k;
    }
    ASSERT_GT(eighthRename, 0) << plan.output.toStdString();
    ASSERT_GT(firstErasure, 0) << plan.output.toStdString();
    for (const auto& [step, expected] : {std::pair{eighthRename, set.former}, std::pair{firstErasure, set.fresh}}) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_TRUE(test::layFiles(folder, set.former));
        ASSERT_TRUE(test::killAtStep("engine_handover", {folder}, step));
        test::ShareRules share;
        EXPECT_TRUE(engine::settleHandOvers(folder));
        const test::Files after = test::snapshot(folder);
        EXPECT_TRUE(after == expected) << "differing:" << test::differing(after, expected);
    }

    ASSERT_TRUE(test::layFiles(folder, set.former));
    test::ShareRules share;
    {
        test::HelperProcess live("engine_handover", {folder, QStringLiteral("1")});
        ASSERT_EQ(live.line(), "PAUSED");
        const QStringList temps = QDir(folder).entryList({".pemk-*.tmp"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(temps.size(), 7);
        EXPECT_TRUE(engine::settleHandOvers(folder));
        EXPECT_EQ(QDir(folder).entryList({".pemk-*.tmp"}, QDir::Files | QDir::Hidden), temps);
        live.kill();
        live.finish(10000);
    }
    EXPECT_TRUE(engine::settleHandOvers(folder));
    const test::Files after = test::snapshot(folder);
    EXPECT_TRUE(after == set.former) << "differing:" << test::differing(after, set.former);
}

// A note that names a file by a path of either system (a separator, a drive) is none of
// a hand-over's: settling the folder leaves the files of such names alone.
TEST(SetHandOver, ANoteNamingAPathIsNoneOfOurs)
{
    test::TempDir dir;
    const QString folder = dir.path() + "/Sinco";
    for (const QString name : {QStringLiteral("..\\kept.txt"), QStringLiteral("C:kept.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const test::Files laid{{name, "kept"},
                               {".pemk-set-0123456789abcdef", "P\t" + name.toUtf8() + "\tplano25.txt\n"}};
        ASSERT_TRUE(test::layFiles(folder, laid));
        EXPECT_TRUE(engine::settleHandOvers(folder));
        EXPECT_EQ(test::readAll(folder + "/" + name), "kept");
    }
}

// An export killed between its renames: the next export puts the former set back before
// it refuses for a journal held at another station.
TEST_F(Sinco, TheNextExportPutsBackASetKilledBetweenItsRenames)
{
    const SetOfFiles set;
    ASSERT_TRUE(test::layFiles(target, set.former));
    // Killed at its eighth rename: the former files aside, one new file in place.
    const test::KillPlan plan = test::planKills("engine_handover", {target});
    long eighth = 0;
    int renames = 0;
    for (const auto& [k, kind] : plan.moments)
        if (kind == "rename" && ++renames == 8)
            eighth = k;
    ASSERT_GT(eighth, 0) << plan.output.toStdString();
    ASSERT_TRUE(test::layFiles(target, set.former));
    ASSERT_TRUE(test::killAtStep("engine_handover", {target}, eighth));
    ASSERT_NE(test::snapshot(target), set.former);

    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(core::tablePath(core::DIAR("03", "25"))), "exclusive"});
    ASSERT_EQ(other.line(), "ready");
    EXPECT_EQ(run("25", target).back(), "Informação: Arquivo está em uso em modo exclusivo");
    other.release();
    EXPECT_EQ(test::snapshot(target), set.former);

    // Killed as it began to note the set, its seven files written: the next export leaves
    // none of them behind.
    ASSERT_TRUE(test::killAtStep("engine_handover", {target}, plan.moments.front().first));
    EXPECT_EQ(run("25", target).back(), "Fim: Fim do processamento dos registros");
    EXPECT_EQ(contents(target).size(), 7u);  // the seven files and nothing else
}

// An export over an earlier set in a folder where a file held open can be neither renamed
// nor erased (a Windows server's share): the new set takes its place, nothing else stays.
TEST_F(Sinco, AnExportOverAnEarlierSetOnAShareThatRefusesOpenFiles)
{
    const SetOfFiles set;
    ASSERT_TRUE(test::layFiles(target, set.former));
    test::ShareRules share;
    EXPECT_EQ(run("25", target).back(), "Fim: Fim do processamento dos registros");
    const auto after = contents(target);
    EXPECT_EQ(after.size(), 7u);  // the seven files and nothing else
    for (const auto& [name, bytes] : after)
        EXPECT_FALSE(bytes.startsWith("former")) << name.toStdString();
}

// A former file whose erasure failed once the new set stood is no failure of the export,
// and the next hand-over in the folder erases it: no hidden copy stays.
TEST_F(Sinco, AFormerFileThatCouldNotBeErasedGoesWithTheNextExport)
{
    const QString done = QStringLiteral("Fim: Fim do processamento dos registros");
    const SetOfFiles set;
    ASSERT_TRUE(test::layFiles(target, set.former));
    xbase::os::failCall(xbase::os::FaultUnlink, 0, 0);
    ASSERT_EQ(run("25", target).back(), done);
    const long calls = xbase::os::faultCalls();
    xbase::os::stopFailing();
    const auto clean = contents(target);
    ASSERT_EQ(clean.size(), 7u);
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("erasure " + std::to_string(n) + " of " + std::to_string(calls) + " fails");
        ASSERT_TRUE(test::layFiles(target, set.former));
        xbase::os::failCall(xbase::os::FaultUnlink, n, EIO);
        const QString said = run("25", target).back();
        xbase::os::stopFailing();
        EXPECT_EQ(said, done);
        EXPECT_TRUE(engine::settleHandOvers(target));
        EXPECT_EQ(contents(target), clean);
    }
}

// A journal line whose account is not in the year's chart refuses the export.
TEST_F(Sinco, ALineOfAnAccountNotInTheChartIsRefused)
{
    journal("03", {{"000007", "000099", "11010009", "", 2500, 0, "001", "20250310", "CONTA APAGADA"}});
    core::CLOSEALL();
    EXPECT_EQ(run("25", target).back(),
              "Atenção: O codigo reduzido da conta não foi localizado 000099 Lançamento:000007 Mês:03 , nenhum "
              "arquivo foi gerado");
    EXPECT_TRUE(contents(target).empty());
}

TEST_F(Sinco, AnAmountWiderThanItsFieldIsRefusedAndThePreviousSetStays)
{
    ASSERT_EQ(run("25", target).back(), "Fim: Fim do processamento dos registros");
    const auto before = contents(target);

    // 1.000.000.000.000.000,00 has 16 integer digits: the field has 15.
    auto pla = xbase::Table::open(core::tablePath(core::PLANOyy("25")), xbase::OpenMode::Exclusive).table;
    pla->setOrder("plano2");
    ASSERT_TRUE(pla->seek("000051"));
    pla->setScaled("P03SI", 100000000000000000LL);
    pla->commit();
    pla.reset();
    EXPECT_EQ(run("25", target).back(),
              "Atenção: Atenção valor maior que os 15 dígitos inteiros do campo do arquivo: 1000000000000000,00 "
              "Conta:11010001 , nenhum arquivo foi gerado");
    EXPECT_EQ(contents(target), before);

    // The widest figure that fits is written whole.
    pla = xbase::Table::open(core::tablePath(core::PLANOyy("25")), xbase::OpenMode::Exclusive).table;
    pla->setOrder("plano2");
    ASSERT_TRUE(pla->seek("000051"));
    pla->setScaled("P03SI", -99999999999999999LL);
    pla->commit();
    pla.reset();
    EXPECT_EQ(run("25", target).back(), "Fim: Fim do processamento dos registros");
    const QByteArray balances = test::readAll(target + QLatin1Char('/') + engine::sinco::fileNames("25")[5]);
    EXPECT_TRUE(balances.contains("01032025" + QByteArray(pad("11010001", 28).c_str()) + "99999999999999999C"));
}

} // namespace

// The standard texts are sought by their index: one missing, another table's or cut short
// is made anew and the files are the same; while another station holds the table so that
// it cannot be, the export refuses as for the table in use.
TEST_F(Sinco, ADamagedStandardTextIndexIsMadeAnewOrTheExportRefused)
{
    ASSERT_EQ(run("25", target).back(), "Fim: Fim do processamento dos registros");
    const auto sound = contents(target);
    const QString index = QString::fromStdString(core::indexPath(core::HISTOR()));
    const QByteArray soundIndex = test::readAll(index);
    const QByteArray another = test::readAll(QString::fromStdString(core::indexPath(core::PLANOyy("25"))));
    for (const auto& [what, damage] : test::indexDamages(index, soundIndex, another)) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(test::putFile(index, soundIndex));
        ASSERT_TRUE(damage());
        std::vector<QString> shown;
        EXPECT_NO_THROW(shown = run("25", target));
        EXPECT_EQ(shown.empty() ? QString() : shown.back(), "Fim: Fim do processamento dos registros");
        EXPECT_EQ(contents(target), sound);
        auto t = xbase::Table::open(core::tablePath(core::HISTOR()), xbase::OpenMode::Shared).table;
        EXPECT_TRUE(engine::indexUsable(*t, core::HISTOR(), true));
    }
    ASSERT_TRUE(test::putFile(index, soundIndex));
    ASSERT_TRUE(QFile::remove(index));
    test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(core::HISTOR())), "shared"});
    ASSERT_EQ(other.line(), "ready");
    std::vector<QString> shown;
    EXPECT_NO_THROW(shown = run("25", target));
    EXPECT_EQ(shown, std::vector<QString>{"Informação: Arquivo está em uso em modo exclusivo"});
    other.release();
    EXPECT_EQ(contents(target), sound);
}

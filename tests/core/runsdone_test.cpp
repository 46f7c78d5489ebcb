// Every run that keeps a recovery record, with the erasure of files failing from one call
// on (a disk gone bad, EIO; another station holding the file open on a server that then
// refuses its erasure, EBUSY): the run may say it is done only when the next opening keeps
// what it did; otherwise it says it failed and the next opening finds the books as they were.
#include "bookkeeping/entries_extras.h"
#include "core/accents.h"
#include "core/creators.h"
#include "core/schema.h"
#include "engine/baseyear.h"
#include "engine/chartcopy.h"
#include "engine/runguard.h"
#include "exchange/backup.h"
#include "exchange/entryimport.h"
#include "kit/messages.h"
#include "registers/chartimport.h"
#include "registers/histrepair.h"
#include "support/importrecords.h"
#include "support/killableruns.h"
#include "support/runbooks.h"
#include "support/screensweep.h"
#include "support/tablefixture.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

class RunsDone : public test::ScreenSweepRoot {
protected:
    engine::Session session() const { return core::App::get().session(); }

    // The books laid anew by `make`, as they stand after it.
    test::Files books(const std::function<void()>& make)
    {
        EXPECT_TRUE(test::layFiles(root, {}));
        QDir().mkpath(root + QStringLiteral("/EMP01"));
        make();
        core::CLOSEALL();
        xbase::Table::closeAll();
        return test::snapshot(root);
    }

    // An engine run by name: done when its outcome is 0.
    static bool engineRun(const std::function<int(engine::Notices&)>& run, QString& said,
                          const std::deque<bool>& answers = {})
    {
        engine::RecordingNotices notices;
        notices.answers = answers;
        const int outcome = run(notices);
        said = notices.lines().join('\n');
        return outcome == 0;
    }

    // A routine of the screens on a scripted back-end set by `script`: done when it showed
    // `success` (or, for an empty `success`, when it showed nothing).
    static bool screenRun(const std::function<void(kit::ScriptBackend&)>& script, const std::function<void()>& routine,
                          const QString& success, QString& said, const QStringList& always = {})
    {
        kit::ScriptBackend sb;
        script(sb);
        const bool shown = runScreen(sb, routine, success.isEmpty() ? QStringLiteral("\x01") : success, always, said);
        return success.isEmpty() ? said.isEmpty() : shown;
    }
};

TEST_F(RunsDone, NoRunToldDoneIsUndoneWhenItsRecordCannotBeErased)
{
    core::App::get().TEMP = QStringLiteral("EMP01");
    const engine::Session s = session();
    const engine::Period march(3, 24);

    // The books the runs start from.
    const test::Files keyed = books([&] { test::makeRunBooks(s, 12, 20); });
    const auto cleanOf = [&](const test::Files& from, const std::function<int(engine::Notices&)>& run) {
        EXPECT_TRUE(test::layFiles(root, from));
        engine::RecordingNotices notices;
        EXPECT_EQ(run(notices), 0) << notices.lines().join('\n').toStdString();
        xbase::Table::closeAll();
        return test::snapshot(root);
    };
    engine::NoProgress progress;
    const auto named = [&](const char* name) {
        return [&, name](engine::Notices& notices) { return test::runByName(name, s, progress, notices); };
    };
    const test::Files posted = cleanOf(keyed, named("post"));
    const test::Files closed = cleanOf(posted, named("yearclose"));
    // March's entry file without its index, for the rebuild to make.
    test::Files unindexed = keyed;
    ASSERT_EQ(unindexed.erase(QStringLiteral("EMP01/LOTE0324.CDX")), 1u);
    const test::Files chartOnly = books([&] {
        test::makeTableIn(s, engine::CONTROLE());
        test::makeTableIn(s, engine::PLANO());
    });
    const test::Files twoCompanies = books([&] {
        ASSERT_TRUE(test::layFiles(root, keyed));
        const engine::Session other = engine::companySession(s, QStringLiteral("02"));
        QDir().mkpath(other.companyPath());
        test::makeTableIn(other, engine::CONTROLE())->append();
        auto t = test::makeTableIn(other, engine::PLANO());
        engine::ChartRecord pla(*t);
        for (const char* code : {"000501", "000502"}) {
            t->append();
            pla.setRaw(engine::Chart::P_CODIGO, code);
            pla.setRaw(engine::Chart::P_CODCTA, std::string("1.5.") + code);
            pla.setRaw(engine::Chart::P_GRAU, "4");
            t->commit();
        }
    });
    const test::Files accented = books([&] {
        makeBooks({"000011", "000022"});
        core::TablePtr plano = core::USE(core::PLANO(), true);
        ASSERT_TRUE(plano);
        for (plano->goTop(); !plano->eof(); plano->skip()) {
            plano->setStr("P_NOME", "MANUTEN\xC7\xC3O");
            plano->commit();
        }
        core::TablePtr histor = core::USE(core::HISTOR(), true);
        ASSERT_TRUE(histor);
        ASSERT_TRUE(core::appendRecord(*histor));
        histor->setStr("H_DESCRI", "Pagto sal\xE1rio");
        histor->commit();
    });
    const std::string cashBook = root.toStdString() + "/EMP01/livcaixa.dbf";
    const test::Files cash = books([&] {
        xbase::Table::create(cashBook, {{"HISTOR1", 'C', 40, 0, 0}, {"HISTOR2", 'C', 40, 0, 0}});
        auto c = xbase::Table::open(cashBook, xbase::OpenMode::Exclusive).table;
        for (int i = 0; i < 3; ++i) {
            c->append();
            c->setStr("HISTOR1", "Pagto n\x87\xC6o " + std::to_string(i));
            c->commit();
        }
        c->createTags({{"HIST1", "UPPER(HISTOR1)"}});
        xbase::Table::create(root.toStdString() + "/historic.dbf", {{"NOMEHIS", 'C', 40, 0, 0}});
    });
    const QString otherExport = dir.path() + QStringLiteral("/arquivo.txt");
    {
        QFile f(otherExport);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\"1\",\"100\",\"101\",\"15/03/2024\",\"1,50\",\"x\",\"IMPORTADO\"\r\n");
    }
    const test::Files twoEntries = books([&] { test::makeRunBooks(s, 2, 2); });
    const QString chartFile = dir.path() + QStringLiteral("/plano.txt");
    {
        QFile f(chartFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("P_CODCTA;P_CODIGO;P_GRAU;P_NOME;P_CODREF;P_CODECF;P_TIPO\r\n"
                "1;000019;1;ATIVO;1;1;S\r\n"
                "11001;000035;3;CAIXA;1.01.01;1.01.01.01;A\r\n");
    }
    const QString refFile = dir.path() + QStringLiteral("/referencial.txt");
    {
        QFile f(refFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("versao=3.0;;;;\r\n1.01;Ativo Circulante;01012015;31122015;S\r\n");
    }
    const test::Files chart = books([&] {
        makeBooks({"000011", "000022"});
        core::TablePtr ref = core::USE(core::PLANOREF(), true);
        ASSERT_TRUE(ref);
        ASSERT_TRUE(core::appendRecord(*ref));
        ref->setStr("P_CODCTA", "9.01");
        ref->commit();
    });
    const test::Files toImport = books([&] {
        makeBooks({"000011", "000022"});
        test::makeTable(core::LOTE("02", "24"));
        test::makeTable(core::LOTE("03", "24"));
        QFile f(root + QStringLiteral("/imp.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::importRecord("2024", "03", "05", "000011", "", "12.34", "PAGTO")
                + test::importRecord("2024", "03", "06", "", "000022", "10.00", "RECEBIMENTO") + "\r\n");
    });
    const auto importScript = [](kit::ScriptBackend& sb) {
        sb.type(QStringLiteral("Mês"), QStringLiteral("03")).type(QStringLiteral("Ano"), QStringLiteral("24"));
        sb.press(QStringLiteral("&Ok"));
        sb.type(QStringLiteral("Pasta e Nome da Origem 1ª"), QStringLiteral("imp.txt")).press(QStringLiteral("&Ok"));
    };
    const QString imported = QStringLiteral("Importação de registros efetuada com sucesso");
    test::Files importedBooks;
    {
        ASSERT_TRUE(test::layFiles(root, toImport));
        QString said;
        ASSERT_TRUE(screenRun(importScript, &exchange::IMPOR0011, imported, said)) << said.toStdString();
        importedBooks = test::snapshot(root);
    }
    const test::Files twoMonths = books([&] {
        makeBooks({"000011"});
        for (const char* mm : {"01", "02"}) {
            test::makeTable(core::LOTE(mm, "24"));
            core::TablePtr t = core::USE(core::tablePath(core::LOTE(mm, "24")), false);
            ASSERT_TRUE(t);
            ASSERT_TRUE(core::appendRecord(*t));
            core::setFieldText(*t, "LANCAM", QStringLiteral("000001"));
            core::setFieldText(*t, "COMPLE", QStringLiteral("PAGTO FORNECEDOR"));
            t->commit();
            t->unlock();
        }
    });
    // The company's tables, one of them of an older structure (its first field named
    // otherwise), for the structure check to repair.
    const test::Files oldStructure = books([&] {
        makeBooks({"000011"});
        const std::string path = core::tablePath(core::DADOSENC());
        xbase::Table::erase(path);
        xbase::FieldList old = core::DADOSENC().fields;
        old.front().name = "OUTRO";
        xbase::Table::create(path, old);
    });

    // A backup of every company, on drive D:, of books that then changed.
    const QString drive = dir.path() + QStringLiteral("/pen");
    QDir().mkpath(drive);
    QDir().mkpath(dir.path() + QStringLiteral("/config"));
    {
        QFile conf(dir.path() + QStringLiteral("/config/pemk.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QByteArray("[drives]\nD = ") + QFile::encodeName(drive) + "\n");
    }
    qputenv("PEMK_CONFIG_DIR", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    exchange::setRemovableMediaLister([] { return QStringList(); });
    struct Settled {
        ~Settled()
        {
            exchange::setRemovableMediaLister({});
            qunsetenv("PEMK_CONFIG_DIR");
        }
    } settled;
    const auto onDriveD = [](kit::ScriptBackend& sb) {
        sb.choose(QStringLiteral("Unidade"), QStringLiteral("D:")).press(QStringLiteral("&Ok"));
    };
    const test::Files changedSinceBackup = books([&] {
        makeBooks({"000011"});
        test::makeTable(core::SEMPRE09());
        {
            core::TablePtr emp = core::USE(core::SEMPRE09(), true);
            ASSERT_TRUE(emp);
            ASSERT_TRUE(core::appendRecord(*emp));
            core::setFieldText(*emp, "NUMREMP", QStringLiteral("01"));
        }
        core::CLOSEALL();
        QString said;
        screenRun(onDriveD, &exchange::COPIASEG1, {}, said);
        ASSERT_TRUE(QFile::exists(drive + QStringLiteral("/contab.zip"))) << said.toStdString();
        core::TablePtr plano = core::USE(core::PLANO(), true);
        ASSERT_TRUE(plano);
        ASSERT_TRUE(core::appendRecord(*plano));
        plano->setStr("P_CODIGO", "000033");
        plano->commit();
    });

    struct Case {
        std::string name;
        const test::Files& books;
        std::function<bool(QString& said)> run;  // true when it told the run done
    };
    const std::vector<Case> cases{
        {"posting", keyed, [&](QString& said) { return engineRun(named("post"), said); }},
        {"undo of a posting", posted, [&](QString& said) { return engineRun(named("undo"), said); }},
        {"closing of result accounts", posted, [&](QString& said) { return engineRun(named("close"), said); }},
        {"year-end", posted, [&](QString& said) { return engineRun(named("yearclose"), said); }},
        {"undo of a year-end", closed, [&](QString& said) { return engineRun(named("yearundo"), said); }},
        {"index rebuild", unindexed, [&](QString& said) { return engineRun(named("rebuild"), said); }},
        {"base year", chartOnly,
         [&](QString& said) {
             return engineRun([&](engine::Notices& n) { return int(engine::setUpBaseYear(s, engine::Period(12, 23), n)); },
                              said);
         }},
        {"chart copy", twoCompanies,
         [&](QString& said) {
             return engineRun([&](engine::Notices& n) { return int(engine::copyChart(s, QStringLiteral("02"), n)); },
                              said, {true, true, false});
         }},
        {"accent conversion", accented,
         [&](QString& said) {
             return screenRun([](kit::ScriptBackend& sb) { sb.answerOk().answerOk().answerOk(); }, &core::TROCCHAR1,
                              QStringLiteral("Concluído Processamento"), said);
         }},
        {"cash-book accent tool", cash,
         [&](QString& said) {
             return screenRun([](kit::ScriptBackend& sb) { sb.press(" &Ok ").answerOk().answerOk(); }, &core::CONVCARA1,
                              {}, said);
         }},
        {"import of another product's export", twoEntries,
         [&](QString& said) {
             return screenRun([&](kit::ScriptBackend& sb) { sb.answerYes().answer(otherExport); },
                              [&] { bookkeeping::IMPORTARALTERDATA(march); }, QStringLiteral("Atenção importação Finalizada!"),
                              said, {QStringLiteral("Deseja Importar ?")});
         }},
        {"company chart import", chart,
         [&](QString& said) {
             return screenRun([&](kit::ScriptBackend& sb) { sb.answerYes().answer(chartFile); },
                              [] { registers::IMPORTARPLANODECONTAS(); }, registers::kImportDone, said);
         }},
        {"referential chart import", chart,
         [&](QString& said) {
             return screenRun([&](kit::ScriptBackend& sb) { sb.answerYes().answer(refFile); },
                              [] { registers::IMPORTARPLANOREFERENCIAL(); }, registers::kImportDone, said);
         }},
        {"entry import", toImport,
         [&](QString& said) { return screenRun(importScript, &exchange::IMPOR0011, imported, said); }},
        {"deletion of imported entries", importedBooks,
         [&](QString& said) {
             return screenRun(
                 [](kit::ScriptBackend& sb) {
                     sb.type(QStringLiteral("Mês"), QStringLiteral("03")).type(QStringLiteral("Ano"), QStringLiteral("24"));
                     sb.press(QStringLiteral("&Ok"));
                     sb.type(QStringLiteral("Período de"), QStringLiteral("01/03/2024"))
                         .type(QStringLiteral("Até"), QStringLiteral("31/03/2024"))
                         .press(QStringLiteral("&Ok"));
                 },
                 &exchange::IMPOE0011, QStringLiteral("Exclusão de importação executada com sucesso"), said);
         }},
        {"standard-text repair", twoMonths,
         [&](QString& said) {
             const std::vector<registers::HistMatch> table = {{"040", "PAGTO"}};
             return screenRun([](kit::ScriptBackend& sb) { sb.answerOk().answerOk(); },
                              [&] {
                                  kit::MsgRun(QStringLiteral("w"), QString(), [&](kit::WaitBox& box) {
                                      registers::CORRIGIRHISTORICO(box, s, [] { return engine::Period(12, 24); }, table);
                                  });
                              },
                              {}, said);
         }},
        {"structure repair", oldStructure,
         [&](QString& said) { return screenRun([](kit::ScriptBackend&) {}, &core::CRIADBFF, {}, said); }},
        {"restore of a backup", changedSinceBackup,
         [&](QString& said) {
             return screenRun(onDriveD, &exchange::COPIARES1, QStringLiteral("Restauração Completada Com Exito"), said,
                              {QStringLiteral("Atenção \r\nVerifique se Existe Alguma Estação em Uso Com o Modulo "
                                              "Contabil \r\n, Será Necessario Encerrar a Aplicação.\r\nEste Processo "
                                              "pode Demorar Alguns Minutos."),
                               QStringLiteral("Processo Finalizado .")});
         }},
    };

    const auto opening = [&] {
        engine::RecordingNotices next;
        EXPECT_TRUE(engine::putBackInterrupted(s, next)) << next.lines().join('\n').toStdString();
        xbase::Table::closeAll();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::layFiles(root, c.books));
        QString said;
        xbase::os::failCallsFrom(xbase::os::FaultUnlink, 0, 0);
        const bool cleanOk = c.run(said);
        const long erasures = xbase::os::faultCalls();
        xbase::os::stopFailing();
        ASSERT_TRUE(cleanOk) << said.toStdString();
        opening();
        const test::Files done = test::snapshot(root);
        ASSERT_NE(test::differing(done, c.books), "");
        ASSERT_GT(erasures, 0);
        for (long n = 1; n <= erasures; ++n) {
            const int error = n % 2 ? EBUSY : EIO;
            SCOPED_TRACE("erasures " + std::to_string(n) + ".." + std::to_string(erasures) + " fail with "
                         + std::strerror(error));
            ASSERT_TRUE(test::layFiles(root, c.books));
            said.clear();
            bool ok = false;
            xbase::os::failCallsFrom(xbase::os::FaultUnlink, n, error);
            try {
                ok = c.run(said);
            } catch (const std::exception& e) {
                said += QStringLiteral("\nended by ") + QString::fromUtf8(e.what());
            }
            xbase::os::stopFailing();
            core::CLOSEALL();
            xbase::Table::closeAll();
            opening();
            const test::Files now = test::snapshot(root);
            if (ok) {
                EXPECT_EQ(test::differing(now, done), "") << "told done: " << said.toStdString();
            } else {
                EXPECT_EQ(test::differing(now, c.books), "") << "told: " << said.toStdString();
                EXPECT_FALSE(said.isEmpty());
            }
        }
    }
}

} // namespace

/*
 * Undoes a year-end closing by copying the year's archived chart and control records back into the
 * working tables and then erasing the archive files. chainAllows decides whether the undo may
 * start. undoYearClose then opens every table and takes the file locks, and records each table
 * with run.willChange before anything is written. Inside run.attempt, reopen rewrites the working
 * tables and the archives are closed and erased. Every stop maps to one YearUndoOutcome, and only
 * a successful commit keeps the changes.
 */
#include "engine/yearundo.h"

#include "engine/errors.h"
#include "engine/monthrun.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "xbase/path.h"
#include "xbase/table.h"

namespace pemk::engine {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kInformacoes = QStringLiteral("Informações");

QString twoDigits(int y) { return QStringLiteral("%1").arg(y, 2, 10, QLatin1Char('0')); }

// Returns Undone only when the archive of yy exists, no month of the next year has a journal, and
// the next year has no archive; otherwise it shows a notice and returns the reason.
YearUndoOutcome chainAllows(const Session& s, const std::string& yy, const QString& next, Notices& notices)
{
    if (!tableExists(s, PLANOyy(yy))) {
        notices.info(QStringLiteral("Este ano não foi gerado."), kInformacao);
        return YearUndoOutcome::NotClosed;
    }
    // The scan runs from December down, so the notice names the latest journaled month of the next
    // year, and the first one found stops the check.
    for (int m = 12; m >= 1; --m) {
        const QString mm = twoDigits(m);
        if (tableExists(s, DIAR(mm.toStdString(), next.toStdString()))) {
            notices.info(QStringLiteral("Atenção o mes de ") + mm + QLatin1Char('/') + next
                             + QStringLiteral(", está gerado para você Restaurar o Ano, é necessário restaurar todos "
                                              "os meses do ano de:")
                             + next
                             + QStringLiteral(", Após esse procedimento volte aqui e continue o processo de "
                                              "restauração do ano"),
                         kInformacoes);
            return YearUndoOutcome::NextPosted;
        }
    }
    if (tableExists(s, PLANOyy(next.toStdString()))) {
        notices.info(QStringLiteral("Não e Possivel Restaurar Ano , Pois existe Encerramento Anual do Ano Posterior "
                                    "ano de:")
                         + next
                         + QStringLiteral(", Verifique a necessidade de Restauração do ano e volte a Restaurar "
                                          "novamente"),
                     kInformacoes);
        return YearUndoOutcome::NextClosed;
    }
    return YearUndoOutcome::Undone;
}

void zeroBalances(ChartRecord& pla)
{
    for (int m = 1; m <= 12; ++m)
        for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
            pla.setBalance(m, k, {});
}

// With every table open and locked: the chart and the control record take the archive.
void reopen(xbase::Table& con, xbase::Table& plaTable, xbase::Table& anoTable, xbase::Table& contano,
            const std::function<void(const char*)>& step)
{
    ChartRecord pla(plaTable);
    ChartRecord ano(anoTable);
    step("zero");
    // Emptying the control table first means it ends up holding exactly the archive's control
    // records, which the "controls" step appends.
    con.zap();
    // Every chart balance is zeroed before the restore, so an account missing from the archive is
    // left with zero balances in all months.
    plaTable.setOrder(0);
    for (plaTable.goTop(); !plaTable.eof(); plaTable.skip()) {
        zeroBalances(pla);
        plaTable.commit();
    }

    step("restore");
    const CarriedFields carried(kCarriedChartFields, anoTable, plaTable);
    anoTable.setOrder(0);
    for (anoTable.goTop(); !anoTable.eof(); anoTable.skip()) {
        // The chart is sought by the archive record's P_CODIGO in the "plano2" order, which is set
        // again before each seek.
        plaTable.setOrder(std::string_view("plano2"));
        if (!plaTable.seek(ano.raw(Chart::P_CODIGO))) {
            // A refused append throws, which fails run.attempt, so the guard puts the tables back.
            if (!plaTable.append())
                throw AppendRefused("cannot append to the chart");
            carried.copy();
        }
        // All twelve months and all four balance kinds are taken from the archive record,
        // replacing the zeros.
        for (int m = 1; m <= 12; ++m)
            for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
                pla.setBalance(m, k, ano.balance(m, k));
        plaTable.commit();
    }

    step("controls");
    contano.setOrder(0);
    for (contano.goTop(); !contano.eof(); contano.skip()) {
        con.append();
        // Fields are matched by the names of the control table's fields: 'N' fields are copied as
        // scaled values and all others as raw text.
        for (const auto& field : con.fields()) {
            if (field.type == 'N')
                con.setScaled(field.name, contano.scaled(field.name));
            else
                con.setStr(field.name, contano.raw(field.name));
        }
        con.commit();
    }
    plaTable.commit();
}

} // namespace

YearUndoOutcome undoYearClose(const Session& s, int year, Notices& notices,
                              const std::function<void(const char*)>& stepHook)
{
    auto step = [&](const char* name) {
        if (stepHook)
            stepHook(name);
    };
    // An interrupted earlier run is put back before any check; if that fails, the undo stops as
    // InUse.
    if (!putBackInterrupted(s, notices))
        return YearUndoOutcome::InUse;
    // The following year wraps around: year 99 gives (99+1)%100 = 0, so next is "00".
    const QString next = twoDigits((year + 1) % 100);
    const std::string yy = twoDigits(year).toStdString();
    const YearUndoOutcome chain = chainAllows(s, yy, next, notices);
    if (chain != YearUndoOutcome::Undone)
        return chain;
    const TableDef chartDef = PLANOyy(yy);
    const TableDef controlDef = CONTROyy(yy);
    const QString inUse = QStringLiteral("Arquivo está em uso em modo exclusivo");

    RunGuard run(s);
    // Every table and every lock before anything changes.
    xbase::Table* con = run.open(CONTROLE(), xbase::OpenMode::Exclusive);
    if (!con) {
        if (tellEndedByOpen(notices, run, kNothingChanged))
            return run.unrecorded() ? YearUndoOutcome::NotRecorded : YearUndoOutcome::NotWritten;
        notices.info(inUse, kInformacao);
        return YearUndoOutcome::InUse;
    }
    xbase::Table* pla = run.open(PLANO(), xbase::OpenMode::Shared);
    xbase::Table* planoano = pla ? run.open(chartDef, xbase::OpenMode::Shared) : nullptr;
    // The control archive is opened only when its table exists; without it the run stops the same
    // way as any other failed open.
    xbase::Table* contano = planoano && tableExists(s, controlDef) ? run.open(controlDef, xbase::OpenMode::Shared)
                                                                   : nullptr;
    if (!pla || !planoano || !contano) {
        if (tellEndedByOpen(notices, run, kNothingChanged))
            return run.unrecorded() ? YearUndoOutcome::NotRecorded : YearUndoOutcome::NotWritten;
        notices.info(inUse, kInformacao);
        return YearUndoOutcome::InUse;
    }
    // The control table needs no file lock here because its exclusive open already holds it.
    if (!run.lockFile(*pla) || !run.lockFile(*planoano) || !run.lockFile(*contano)) {
        notices.stop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
        return YearUndoOutcome::Locked;
    }

    // The archives are erased at the end. A failure half-way: the guard puts every table back.
    if (!run.willChange(*pla) || !run.willChange(*con) || !run.willChange(*planoano) || !run.willChange(*contano)) {
        refuseUnrecorded(notices, run, kNothingChanged);
        return YearUndoOutcome::NotRecorded;
    }
    // The chart archive's path is taken before the attempt, so it can still be erased after the
    // table is closed.
    const std::string chartDbf = s.tablePath(chartDef);
    bool erased = true;
    const bool written = run.attempt([&] {
        reopen(*con, *pla, *planoano, *contano, step);
        // The chart archive is the closed state: it goes first, and only once the working
        // tables are complete.
        step("erase");
        // Both archives are closed before their files are erased.
        planoano->close();
        contano->close();
        // After one erase fails and the file remains, the later files are skipped; a file that is
        // already gone counts as erased.
        for (const std::string& f : {chartDbf, s.indexPath(chartDef), s.tablePath(controlDef), s.indexPath(controlDef)})
            if (erased && !xbase::eraseFile(f) && xbase::fileExists(f))
                erased = false;
    });
    // If the tables were rewritten but an archive file could not be erased, everything is rolled
    // back, so the year stays closed and the working tables keep their contents.
    if (written && !erased) {
        run.rollback();
        notices.stop(QStringLiteral("Não foi possível apagar o Plano do ano. O ano não foi restaurado."),
                     QStringLiteral("Atenção"));
        return YearUndoOutcome::NotErased;
    }
    if (!written || !run.commit()) {
        tellNotWritten(notices, run);
        return YearUndoOutcome::NotWritten;
    }
    // The success notice is shown only once the chart archive, which marks the year as closed, is
    // really gone.
    if (!tableExists(s, chartDef))
        notices.refuse(QStringLiteral("Este ano foi restaurado com sucesso."), kInformacao);
    return YearUndoOutcome::Undone;
}

} // namespace pemk::engine

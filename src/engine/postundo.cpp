/*
 * Undoes a posted month. undoRun first walks the period chain: year not closed, previous month
 * keyed and posted, next month not posted, this month posted, entry file present, indexes present.
 * It then opens the month's files through a RunGuard, locks the journal and the chart whole, and
 * inside one attempt marks every journal record deleted and clears the month's chart figures
 * before erasing the journal's table and index files. undoPosting wraps it so that a table error
 * caused by the journal vanishing at another station is told as the month not being posted.
 * afterRecord, when set, runs after each record the passes change.
 */
#include "engine/postundo.h"

#include "engine/records.h"
#include "engine/runguard.h"
#include "xbase/table.h"

namespace pemk::engine {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kAtencao = QStringLiteral("Atenção");
const QString kPreparing = QStringLiteral("Preparando...");

// Walks the journal in record order and marks each live record deleted, committing it at once so
// every line passes through the run's guard. Records already deleted are stepped over but still
// counted, so the progress position ends at recCount.
void deleteJournal(xbase::Table& dia, Progress& progress, const std::function<void()>& touched)
{
    progress.setText(QStringLiteral("Aguarde restaurando lançamentos.."));
    progress.setTotal(int(dia.recCount()));
    dia.setOrder(0);
    dia.goTop();
    int pos = 0;
    while (!dia.eof()) {
        if (!dia.isDeleted()) {
            dia.deleteRecord();
            dia.commit();
            if (touched)
                touched();
        }
        progress.setPosition(++pos);
        dia.skip();
    }
}

// Sets the month's debits, credits and closing balance of each chart record to zero, undoing what
// the posting's balance pass added and computed. In December the next month's opening balance is
// left as it is, matching the posting, which carries nothing forward then.
void zeroMonth(xbase::Table& t, const Period& period, Progress& progress, const std::function<void()>& touched)
{
    progress.setText(QStringLiteral("Aguarde restaurando saldos.."));
    ChartRecord pla(t);
    const int mm = period.month(), next = period.next().month();
    const bool december = period.isDecember();
    progress.setTotal(int(t.recCount()));
    t.setOrder(0);
    t.goTop();
    int pos = 0;
    while (!t.eof()) {
        pla.setBalance(mm, Balance::DE, {});
        pla.setBalance(mm, Balance::CR, {});
        pla.setBalance(mm, Balance::SF, {});
        if (!december)
            pla.setBalance(next, Balance::SI, {});
        t.commit();
        if (touched)
            touched();
        progress.setPosition(++pos);
        t.skip();
    }
}

// Every check below returns before any table is opened, so a refusal here changes nothing on disk.
UndoOutcome undoRun(const Session& s, const Period& period, Progress& progress, Notices& notices,
                    const RunSteps& steps, const std::function<void()>& afterRecord)
{
    if (!putBackInterrupted(s, notices))
        return UndoOutcome::InUse;
    const std::string mm = period.mmStd(), yy = period.yyStd();
    const Period prev = period.previous(), next = period.next();
    const TableDef loteDef = LOTE(mm, yy);
    const TableDef diarDef = DIAR(mm, yy);
    // A year archive for the month's year means the year was closed; that closing must be undone
    // before any of its months can be.
    if (tableExists(s, PLANOyy(yy))) {
        notices.message({NoticeKind::Info, kAtencao,
                         QStringLiteral("Atenção o ano, já foi finalizado, se você deseja restaurar o mês é necessário "
                                        "restaurar o encerramento anual."),
                         Sound::Beep});
        return UndoOutcome::YearClosed;
    }
    if (!tableExists(s, LOTE(prev.mmStd(), prev.yyStd()))) {
        notices.refuse(QStringLiteral("O mês anterior não foi digitado."), kInformacao);
        return UndoOutcome::PreviousNotKeyed;
    }
    if (!tableExists(s, DIAR(prev.mmStd(), prev.yyStd()))) {
        notices.refuse(QStringLiteral("O mês anterior não foi Gerado."), kInformacao);
        return UndoOutcome::PreviousNotPosted;
    }
    if (tableExists(s, DIAR(next.mmStd(), next.yyStd()))) {
        notices.refuse(QStringLiteral("O mês posterior já foi Gerado."), kInformacao);
        return UndoOutcome::NextPosted;
    }
    if (!tableExists(s, diarDef)) {
        notices.refuse(QStringLiteral("O mês não foi Gerado."), kInformacao);
        return UndoOutcome::NotPosted;
    }
    // A posted month whose entry file is gone: the undo needs it, as the closing does.
    if (!tableExists(s, loteDef)) {
        notices.refuse(QStringLiteral("Será necessário criar o arquivo de lançamentos"), kInformacao);
        return UndoOutcome::NoEntries;
    }
    // Both the entry file's and the journal's indexes must exist. A missing one is rebuilt through
    // the step, and a failed rebuild ends the run with nothing changed.
    for (const TableDef& def : {loteDef, diarDef})
        if (!indexExists(s, def) && !rebuildIndexStep(steps, s, def, notices))
            return UndoOutcome::IndexNotRebuilt;

    const QString inUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
    {
        // This guard lives only inside the block, so its shared hold on the entry file is released
        // before the run's own guard opens the files again.
        RunGuard check(s);
        xbase::Table* lote = check.open(loteDef, xbase::OpenMode::Shared);
        if (!lote) {
            if (tellEndedByOpen(notices, check, kNoEntryChanged))
                return check.unrecorded() ? UndoOutcome::NotRecorded : UndoOutcome::NotWritten;
            notices.refuse(inUse, kInformacao);
            return UndoOutcome::InUse;
        }
        dayCheckStep(steps, *lote);  // shown only: a month whose days differ can be undone
    }
    RunGuard run(s);
    // The opens form a chain, each tried only when the one before it succeeded, so a null dia
    // stands for a failure at any of the five.
    xbase::Table* lote = run.open(loteDef, xbase::OpenMode::Shared);
    xbase::Table* con = lote ? run.open(CONTROLE(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* pla = con ? run.open(PLANO(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* his = pla ? run.open(HISTOR(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* dia = his ? run.open(diarDef, xbase::OpenMode::Shared) : nullptr;
    if (!dia) {
        if (tellEndedByOpen(notices, run, kNoEntryChanged))
            return run.unrecorded() ? UndoOutcome::NotRecorded : UndoOutcome::NotWritten;
        notices.info(inUse, kInformacao);
        return UndoOutcome::InUse;
    }
    // Both files are taken whole before anything changes.
    if (!run.lockFile(*dia) || !run.lockFile(*pla)) {
        notices.stop(QStringLiteral("Registro em Uso Na Rede"), kAtencao);
        notices.info(QStringLiteral("Registro Bloqueado , Aguarde Liberação"), kInformacao);
        return UndoOutcome::Locked;
    }

    // If either file cannot be marked for change, no recovery record stands behind the run, so it
    // stops before the first write.
    if (!run.willChange(*dia) || !run.willChange(*pla)) {
        refuseUnrecorded(notices, run, kNoEntryChanged);
        return UndoOutcome::NotRecorded;
    }
    // The path is taken here because the journal table is closed inside the attempt before its
    // files are erased.
    const std::string diaPath = s.tablePath(diarDef);
    // Starts true so that a failure before the erase is handled as not written rather than as not
    // erased.
    bool erased = true;
    const bool written = run.attempt([&] {
        progress.phase(QStringLiteral("Restaurando Lançamentos"), kPreparing,
                       [&] { deleteJournal(*dia, progress, afterRecord); });
        progress.phase(QStringLiteral("Restaurando Saldos"), kPreparing,
                       [&] { zeroMonth(*pla, period, progress, afterRecord); });
        // The chart is committed and the journal closed before the journal's files are erased.
        pla->commit();
        dia->close();
        // The table file is the mark of a posted month: it goes first.
        erased = xbase::Table::erase(diaPath);
        if (erased)
            xbase::Table::eraseIndex(diaPath);
    });
    // The passes succeeded but the journal file is still there: the roll-back puts every journal
    // line and chart field back, so the month stays posted as it was.
    if (written && !erased) {
        // The journal could not be erased: the month stays posted, as it was.
        run.rollback();
        notices.stop(QStringLiteral("Não foi possível apagar o Diário do mês. O mês não foi restaurado."), kAtencao);
        return UndoOutcome::NotErased;
    }
    // Either the attempt threw or the guard could not commit; both are told as files that could
    // not be written.
    if (!written || !run.commit()) {
        tellNotWritten(notices, run);
        return UndoOutcome::NotWritten;
    }
    notices.info(QStringLiteral("Mês restaurado com sucesso"), kInformacao);
    return UndoOutcome::Undone;
}

} // namespace

// Runs the undo and sorts its table errors. An IoError passes through unchanged. Any other table
// error counts as the month not posted only when its journal is gone by now; otherwise it is
// rethrown.
UndoOutcome undoPosting(const Session& s, const Period& period, Progress& progress, Notices& notices,
                        const RunSteps& steps, const std::function<void()>& afterRecord)
{
    try {
        return undoRun(s, period, progress, notices, steps, afterRecord);
    } catch (const xbase::IoError&) {
        throw;  // a file that could not be read or written is told as such
    } catch (const xbase::XbaseError&) {
        // Undone at another station after the checks found the month posted: its journal
        // was gone by the time this run opened it.
        if (tableExists(s, DIAR(period.mmStd(), period.yyStd())))
            throw;
        notices.refuse(QStringLiteral("O mês não foi Gerado."), kInformacao);
        return UndoOutcome::NotPosted;
    }
}

} // namespace pemk::engine

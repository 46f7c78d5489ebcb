/*
 * Closes a month's result accounts in the chart. Every nonzero closing balance of the expense
 * group, then of the revenue group, is moved into the result account, and the result account's
 * balance then goes into the loss or the profit account. Each move writes two numbered lines, each
 * to both the entry file (LOTE) and the journal (DIAR). It then updates the month's debit, credit
 * and closing balances and the next month's opening balance. checkResultClose tests whether the
 * month's files allow a close. closeResultAccounts locks the files it changes and records them
 * through RunGuard, does every write inside one attempt, and either commits or rolls back.
 */
#include "engine/resultclose.h"

#include "base/text.h"
#include "engine/errors.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "xbase/table.h"


namespace pemk::engine {

namespace {

// Titles of the notices: kInformacao for plain information and refusals, kAtencao for stops.
const QString kInformacao = QStringLiteral("Informação");
const QString kAtencao = QStringLiteral("Atenção");

// A 100-character complement: the text, blanks up to position 97, then the marker.
std::string complement(const QString& text)
{
    // The length is counted in bytes after textToDisk. For example, "ABC" gives "ABC", 94 blanks
    // and "#E#". An empty text gives 97 blanks and the marker.
    std::string s = textToDisk(text.trimmed());
    if (s.size() > 97)
        s.resize(97);
    s.append(97 - s.size(), ' ');
    return s + "#E#";
}

// The tables of one closing run.
struct ClosingRun {
    xbase::Table& plaTable;
    xbase::Table& loteTable;
    xbase::Table& diaTable;
    ChartRecord pla;
    EntryRecord lote;
    JournalRecord dia;
    const ClosingSettings& s;
    const Period& period;
    // The posting date of every line of the run, as YYYYMMDD.
    std::string date;
    // Held by reference, so the caller's function must outlive the run.
    const std::function<void()>& afterLine;
    // Starts from highestNumber of the entry file; writeLine raises it before each line.
    int lastNumber = 0;

    ClosingRun(xbase::Table& p, xbase::Table& l, xbase::Table& d, const ClosingSettings& settings,
               const Period& per, const std::function<void()>& observer)
        : plaTable(p), loteTable(l), diaTable(d), pla(p), lote(l), dia(d), s(settings), period(per),
          date(lastDayOfMonth(per)), afterLine(observer)
    {
    }
    int mm() const { return period.month(); }
    // Month of the following period, whose opening balance receives the carry.
    int next() const { return period.next().month(); }
};

// Every record is visited and only the maximum is kept, so the order set here does not change the
// result. Deleted records and numbers that do not parse are skipped; an empty file gives 0.
int highestNumber(xbase::Table& t)
{
    EntryRecord lote(t);
    int best = 0;
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip()) {
        if (t.isDeleted())
            continue;
        bool ok = false;
        const int n = QString::fromStdString(lote.str(Entry::LANCAM)).trimmed().toInt(&ok);
        if (ok && n > best)
            best = n;
    }
    return best;
}

// Writes one closing line to the entry file and the journal.
void writeLine(ClosingRun& run, const std::string& account, const std::string& codcta, bool debit, base::Money amount,
               const QString& histor, const std::string& comple)
{
    // For example, when the last number is 41 the line gets "000042". The entry and its journal
    // line share that number.
    const std::string number = base::strZero(++run.lastNumber, 6).toStdString();
    const std::string hist = textToDisk(histor);
    // The entry is appended whole: a station reading the month meanwhile never meets it blank.
    run.loteTable.stageAppend();
    run.lote.setRaw(Entry::LANCAM, number);
    run.lote.setDtos(Entry::DATALA, run.date);
    run.lote.setRaw(debit ? Entry::CONTAD : Entry::CONTAC, account);
    run.lote.setMoney(debit ? Entry::VALORD : Entry::VALORC, amount);
    run.lote.setRaw(Entry::HISTOR, hist);
    run.lote.setRaw(Entry::COMPLE, comple);
    if (!run.loteTable.appendStaged())
        throw AppendRefused("cannot append to " + run.loteTable.path());

    // Each journal line carries the amount on one side and zero on the other, the side being the
    // same as on the entry.
    run.diaTable.append();
    run.dia.setRaw(Journal::LANCAM, number);
    run.dia.setRaw(Journal::CONTAS, account);
    run.dia.setRaw(Journal::CODCTA, codcta);
    run.dia.setMoney(Journal::VALORD, debit ? amount : base::Money());
    run.dia.setMoney(Journal::VALORC, debit ? base::Money() : amount);
    run.dia.setRaw(Journal::HISTOR, hist);
    run.dia.setDtos(Journal::DATADI, run.date);
    run.dia.setRaw(Journal::COMPLE, comple);
    run.diaTable.commit();
    // Called once per line, after both the entry and the journal record have been written.
    if (run.afterLine)
        run.afterLine();
}

// The closed account takes `amount` on the side that zeroes it; its closing balance (and
// the next month's opening balance) become 0.
void zeroClosed(ClosingRun& run, uint32_t rec, bool debit, base::Money amount)
{
    // The closed account is positioned by record number, so whatever order the chart table
    // currently has does not matter.
    run.plaTable.goTo(rec);
    const int mm = run.mm();
    const Balance f = debit ? Balance::DE : Balance::CR;
    run.pla.setBalance(mm, f, run.pla.balance(mm, f) + amount);
    run.pla.setBalance(mm, Balance::SF, {});
    // December carries nothing forward, since the next month belongs to the following year's
    // chart.
    if (!run.period.isDecember())
        run.pla.setBalance(run.next(), Balance::SI, {});
    run.plaTable.commit();
}

// The receiving account takes `amount` and its closing balance is recomputed.
void receive(ClosingRun& run, uint32_t rec, bool debit, base::Money amount)
{
    run.plaTable.goTo(rec);
    const int mm = run.mm();
    const Balance f = debit ? Balance::DE : Balance::CR;
    run.pla.setBalance(mm, f, run.pla.balance(mm, f) + amount);
    // Closing balance is opening plus debits minus credits. Example: opening 100, debits 50 and
    // credits 30, plus a credit of 20, gives 100 + 50 − 50 = 100. That figure also becomes the
    // next month's opening balance.
    const base::Money sf =
        run.pla.balance(mm, Balance::SI) + run.pla.balance(mm, Balance::DE) - run.pla.balance(mm, Balance::CR);
    run.pla.setBalance(mm, Balance::SF, sf);
    if (!run.period.isDecember())
        run.pla.setBalance(run.next(), Balance::SI, sf);
    run.plaTable.commit();
}

// The chart records whose classified code begins with `digit`, in classified-code order.
std::vector<uint32_t> group(xbase::Table& t, const QString& digit)
{
    std::vector<uint32_t> out;
    const std::string d = textToDisk(digit.trimmed());
    // A blank group digit selects nothing, so that group is not closed.
    if (d.empty())
        return out;
    ChartRecord pla(t);
    // The record numbers are collected before anything changes. closeGroup visits them with goTo,
    // so the later switch to "plano2" does not disturb the list.
    t.setOrder(std::string_view("plano3"));
    t.seek(d, true);  // soft: the first code at or after the digit
    for (; !t.eof(); t.skip()) {
        // The walk ends at the first classified code that starts with another character, because
        // "plano3" keeps a group together.
        if (pla.str(Chart::P_CODCTA).substr(0, 1) != d)
            break;
        out.push_back(t.recNo());
    }
    return out;
}

// Phases 1 and 2: every account of the group into the result account.
void closeGroup(ClosingRun& run, const std::vector<uint32_t>& recs, uint32_t resultRec, bool expense)
{
    const ClosingSettings& s = run.s;
    const std::string resCode = textToDisk(s.CODIRES);
    const std::string resCta = textToDisk(s.resCta);
    for (uint32_t rec : recs) {
        run.plaTable.goTo(rec);
        const base::Money b = run.pla.balance(run.mm(), Balance::SF);
        // Accounts already at zero get no lines.
        if (b.isZero())
            continue;
        const std::string code = run.pla.raw(Chart::P_CODIGO);
        const std::string codcta = run.pla.raw(Chart::P_CODCTA);
        const QString name = run.pla.text(Chart::P_NOME);
        const base::Money amount = b.abs();
        // A positive closing balance is a debit balance and is closed with a credit. Example: a
        // balance of 500 puts a 500 credit line on the account and a 500 debit line on the result
        // account. A balance of −300 gets a 300 debit line and a 300 credit line on the result.
        const bool creditClosed = !b.isNegative();
        // The transfer line's text: T, except for an expense account with a credit balance.
        const QString& transferText = (expense && b.isNegative()) ? s.CODIHRE : s.CODIHPA;
        writeLine(run, code, codcta, !creditClosed, amount, transferText, complement(QString()));
        // The result account's line takes the closed account's name as its complement, while the
        // closed account's line gets a blank complement.
        writeLine(run, resCode, resCta, creditClosed, amount, s.CODIHRE, complement(name));
        // The result account is updated before the closed account is zeroed, so its closing
        // balance builds up over the whole group.
        receive(run, resultRec, creditClosed, amount);
        zeroClosed(run, rec, !creditClosed, amount);
    }
}

// Phase 3: the result account into the loss or the profit account.
void closeResult(ClosingRun& run, uint32_t resultRec)
{
    const ClosingSettings& s = run.s;
    run.plaTable.goTo(resultRec);
    // This balance holds both groups' transfers. Example: expenses 800 (debit) and revenues 500
    // (credit), with no opening balance, give 300. A positive value means a loss, credited out of
    // the result account and debited to the loss account.
    const base::Money b = run.pla.balance(run.mm(), Balance::SF);
    if (b.isZero())
        return;
    const std::string resCode = run.pla.raw(Chart::P_CODIGO);
    const std::string resCta = textToDisk(s.resCta);
    const QString resName = run.pla.text(Chart::P_NOME);
    const bool loss = !b.isNegative();
    const base::Money amount = b.abs();
    const QString& target = loss ? s.CODIPRE : s.CODILUC;
    run.plaTable.setOrder(std::string_view("plano2"));
    // Codes are padded to 6 characters for the "plano2" key. A missing target throws out of the
    // run, which then rolls back.
    if (!run.plaTable.seek(textToDisk(target.leftJustified(6, QLatin1Char(' ')))))
        throw MissingRecord("receiving account missing");
    const uint32_t targetRec = run.plaTable.recNo();
    const std::string targetCta = textToDisk(loss ? s.preCta : s.lucCta);
    writeLine(run, resCode, resCta, !loss, amount, s.CODIHPA,
              complement(loss ? QStringLiteral("TRANSFERIDO PARA CONTA PREJUIZO ")
                              : QStringLiteral("TRANSF.P/CONTA DE LUCROS ")));
    writeLine(run, textToDisk(target), targetCta, loss, amount, s.CODIHRE, complement(resName));
    receive(run, targetRec, loss, amount);
    zeroClosed(run, resultRec, !loss, amount);
}

// The result, profit and loss accounts must be accounts of level "4": a closing into a group
// account would post lines the month's next posting refuses.
bool accountsAreAnalytic(xbase::Table& t, const ClosingSettings& s, Notices& notices)
{
    ChartRecord pla(t);
    const std::pair<const QString*, const char*> fields[] = {{&s.CODIRES, "Codigo result.do exercício"},
                                                             {&s.CODILUC, "Codigo lucro"},
                                                             {&s.CODIPRE, "Codigo prejuízo"}};
    t.setOrder(std::string_view("plano2"));
    for (const auto& [code, label] : fields) {
        // Blank codes count as not found. The check stops at the first failing field and names its
        // label and code in the refusal.
        const bool found = !code->trimmed().isEmpty() && t.seek(textToDisk(code->leftJustified(6, QLatin1Char(' '))));
        if (!found || pla.str(Chart::P_GRAU) != "4") {
            notices.refuse(QStringLiteral("A conta informada em \"") + QString::fromUtf8(label)
                               + QStringLiteral("\" não existe ou não é grau 4, Codigo:") + code->trimmed()
                               + QLatin1Char(' '),
                           kAtencao);
            return false;
        }
    }
    return true;
}

} // namespace

std::string lastDayOfMonth(const Period& period)
{
    const int m = period.month();
    const int y2 = period.year();
    // Two-digit years below 80 are read as 20xx, the rest as 19xx. Example: year 24, month 2 gives
    // 2024, a leap year, so the result is "20240229". The month must be 1 to 12 because it indexes
    // the table.
    const int year = y2 < 80 ? 2000 + y2 : 1900 + y2;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = days[m - 1];
    if (m == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        d = 29;
    return QStringLiteral("%1%2%3").arg(year, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d).toStdString();
}

void loadClosingSettings(xbase::Table& t, ClosingSettings& s)
{
    // An empty settings table leaves `s` as it was.
    t.goTop();
    if (t.eof())
        return;
    ClosingRecord enc(t);
    // Each value is padded with blanks and cut to its width: a result code "31" becomes "31    ".
    // Group digits take 1 character, account codes 6 and text codes 3.
    auto f = [&](Closing field, int w) { return enc.text(field).leftJustified(w, QLatin1Char(' ')).left(w); };
    s.CODIDES = f(Closing::CODIDES, 1);
    s.CODIREC = f(Closing::CODIREC, 1);
    s.CODIRES = f(Closing::CODIRES, 6);
    s.CODILUC = f(Closing::CODILUC, 6);
    s.CODIPRE = f(Closing::CODIPRE, 6);
    s.CODIHPA = f(Closing::CODIHPA, 3);
    s.CODIHRE = f(Closing::CODIHRE, 3);
}

void storeClosingSettings(xbase::Table& t, const ClosingSettings& s)
{
    // Writes into the current record, which the caller has locked or just appended, and commits
    // it.
    ClosingRecord enc(t);
    enc.setText(Closing::CODIDES, s.CODIDES);
    enc.setText(Closing::CODIREC, s.CODIREC);
    enc.setText(Closing::CODIRES, s.CODIRES);
    enc.setText(Closing::CODILUC, s.CODILUC);
    enc.setText(Closing::CODIPRE, s.CODIPRE);
    enc.setText(Closing::CODIHPA, s.CODIHPA);
    enc.setText(Closing::CODIHRE, s.CODIHRE);
    t.commit();
}

ResultCloseOutcome checkResultClose(const Session& s, const Period& period, Progress& progress, Notices& notices,
                                    const RunSteps& steps)
{
    // Leftover interrupted runs are put back before any file is examined; when that cannot finish,
    // the close is refused as in use.
    if (!putBackInterrupted(s, notices))
        return ResultCloseOutcome::InUse;
    progress.setText(QStringLiteral("Aguade, verificando arquivos do sistema..."));
    const std::string mm = period.mmStd(), yy = period.yyStd();
    const Period prev = period.previous(), next = period.next();
    const TableDef loteDef = LOTE(mm, yy);
    const TableDef diarDef = DIAR(mm, yy);
    auto refuse = [&](const char* text, ResultCloseOutcome o) {
        notices.refuse(QString::fromUtf8(text), kInformacao);
        return o;
    };
    // The checks run in a fixed order and the first one that fails decides the outcome. A journal
    // index that is missing is rebuilt before the entry file's existence is tested.
    if (!tableExists(s, diarDef))
        return refuse("É necessário gerar o mês para fazer encerramento de contas.", ResultCloseOutcome::NotPosted);
    if (!tableExists(s, LOTE(prev.mmStd(), prev.yyStd())))
        return refuse("O mês anterior não foi digitado.", ResultCloseOutcome::PreviousNotKeyed);
    if (!tableExists(s, DIAR(prev.mmStd(), prev.yyStd())))
        return refuse("O mês anterior não foi gerado.", ResultCloseOutcome::PreviousNotPosted);
    if (tableExists(s, DIAR(next.mmStd(), next.yyStd())))
        return refuse("O mês posterior já foi gerado.", ResultCloseOutcome::NextPosted);
    if (tableExists(s, PLANOyy(yy)))
        return refuse("Este ano já foi encerrado.", ResultCloseOutcome::YearClosed);
    if (!indexExists(s, diarDef) && !rebuildIndexStep(steps, s, diarDef, notices))
        return ResultCloseOutcome::IndexNotRebuilt;
    if (!tableExists(s, loteDef))
        return refuse("Será necessário criar o arquivo de lançamentos", ResultCloseOutcome::NoEntries);
    if (!indexExists(s, loteDef) && !rebuildIndexStep(steps, s, loteDef, notices))
        return ResultCloseOutcome::IndexNotRebuilt;

    progress.setText(QStringLiteral("Aguade, abrindo arquivos do sistema..."));
    RunGuard check(s);
    xbase::Table* lote = check.open(loteDef, xbase::OpenMode::Shared);
    if (!lote) {
        // When the failed open has already been reported, the outcome tells an unrecorded run from
        // a write that failed. Otherwise the file is taken as held exclusively elsewhere.
        if (tellEndedByOpen(notices, check, kNoEntryChanged))
            return check.unrecorded() ? ResultCloseOutcome::NotRecorded : ResultCloseOutcome::NotWritten;
        notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        return ResultCloseOutcome::InUse;
    }
    // A true result from dayCheckStep means the day totals differ, and the close is refused.
    if (dayCheckStep(steps, *lote)) {
        notices.info(QStringLiteral("Existe diferença no(s) dia(s)"), kInformacao);
        return ResultCloseOutcome::DaysDiffer;
    }
    return ResultCloseOutcome::Closed;
}

ResultCloseOutcome closeResultAccounts(const Session& s, const Period& period, const ClosingSettings& settings,
                                       Notices& notices, const std::function<void()>& afterLine)
{
    if (!putBackInterrupted(s, notices))
        return ResultCloseOutcome::InUse;
    const std::string mm = period.mmStd(), yy = period.yyStd();
    RunGuard run(s);
    xbase::Table* con = run.open(CONTROLE(), xbase::OpenMode::Shared);
    // Each table opens only when the one before it opened, so a null `enc` covers a failure at any
    // step.
    xbase::Table* pla = con ? run.open(PLANO(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* his = pla ? run.open(HISTOR(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* lote = his ? run.open(LOTE(mm, yy), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* dia = lote ? run.open(DIAR(mm, yy), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* enc = dia ? run.open(DADOSENC(), xbase::OpenMode::Shared) : nullptr;
    if (!enc) {
        if (tellEndedByOpen(notices, run, kNoEntryChanged))
            return run.unrecorded() ? ResultCloseOutcome::NotRecorded : ResultCloseOutcome::NotWritten;
        notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        return ResultCloseOutcome::InUse;
    }
    auto lockRefused = [&] {
        notices.stop(QStringLiteral("Registro em Uso Na Rede"), kAtencao);
        notices.info(QStringLiteral("Registro Bloqueado , Aguarde Liberação"), kInformacao);
        return ResultCloseOutcome::Locked;
    };
    // Checked before any lock or record, so a refusal here changes nothing.
    if (!accountsAreAnalytic(*pla, settings, notices))
        return ResultCloseOutcome::NotAnalytic;

    // Every lock before anything changes: the settings record, then the files written.
    auto unrecorded = [&] {
        refuseUnrecorded(notices, run, kNoEntryChanged);
        return ResultCloseOutcome::NotRecorded;
    };
    enc->goTop();
    // An empty settings table is recorded before the append so that a write failing there can put
    // the file back.
    if (enc->eof()) {
        if (!run.willChange(*enc))
            return unrecorded();
        // The new settings record is written at once: a write refused puts the file back.
        bool appended = false;
        if (!run.attempt([&] { appended = enc->append(); })) {
            tellNotWritten(notices, run);
            return ResultCloseOutcome::NotWritten;
        }
        // The attempt succeeded, but the append was refused: another station holds the file.
        if (!appended)
            return lockRefused();
    } else if (!enc->lockRecord()) {
        return lockRefused();
    }
    // All locks are taken before any file is recorded or changed.
    if (!run.lockFile(*pla) || !run.lockFile(*lote) || !run.lockFile(*dia))
        return lockRefused();
    // The settings file is passed again even after an append, so all four files are listed before
    // the first write.
    if (!run.willChange(*enc) || !run.willChange(*pla) || !run.willChange(*lote) || !run.willChange(*dia))
        return unrecorded();

    try {
        const bool written = run.attempt([&] {
            storeClosingSettings(*enc, settings);
            ClosingRun r(*pla, *lote, *dia, settings, period, afterLine);
            r.lastNumber = highestNumber(*lote);
            const std::vector<uint32_t> expenses = group(*pla, settings.CODIDES);
            const std::vector<uint32_t> revenues = group(*pla, settings.CODIREC);
            pla->setOrder(std::string_view("plano2"));
            const bool hasResult = pla->seek(textToDisk(settings.CODIRES.leftJustified(6, QLatin1Char(' '))));
            const uint32_t resultRec = hasResult ? pla->recNo() : 0;
            // A missing expense group is reported, but the run still goes on with the revenues.
            if (expenses.empty())
                notices.info(QStringLiteral("Código não localizado , o código da despesa,") + settings.CODIDES,
                             QStringLiteral("Informação"));
            // Without the result account only the settings are written; the groups are left
            // untouched.
            if (hasResult) {
                closeGroup(r, expenses, resultRec, true);
                closeGroup(r, revenues, resultRec, false);
                closeResult(r, resultRec);
            }
        });
        // A failed write or commit is reported through the RunGuard, which holds the files'
        // recovery.
        if (!written || !run.commit()) {
            tellNotWritten(notices, run);
            return ResultCloseOutcome::NotWritten;
        }
    } catch (const std::exception&) {
        // The settings, the chart, the entries and the journal as they were.
        run.rollback();
        notices.stop(QStringLiteral("O encerramento de contas não foi concluído; nada foi alterado."), kAtencao);
        return ResultCloseOutcome::Failed;
    }
    notices.refuse(QStringLiteral("Encerramento de Contas Concluído com Sucesso"), kInformacao);
    return ResultCloseOutcome::Closed;
}

} // namespace pemk::engine

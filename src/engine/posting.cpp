#include "engine/posting.h"

#include "base/date.h"
#include "base/text.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "engine/tablegate.h"
#include "xbase/table.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace pemk::engine {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kInformacoes = QStringLiteral("Informações");
const QString kAtencao = QStringLiteral("Atenção");

QString latin(const std::string& raw) { return textFromDisk(raw); }

// One side of an entry, checked before anything of the entry is posted.
struct Side {
    std::string account;  // reduced code as stored
    std::string codcta;   // classified code of the account
    base::Money amount;
    bool present = false;
};

// A chart record as the run holds it: what the checks read, and the month's debits and
// credits posted so far (added to the stored ones when the record is written, once).
struct ChartAccount {
    uint32_t recno = 0;
    bool analytic = false;  // grau 4
    std::string codcta;
    base::Money debits, credits;
    bool debited = false, credited = false;
};

struct Run {
    const Period& period;
    Progress& progress;
    Notices& notices;
    xbase::Table& loteTable;
    xbase::Table& plaTable;
    xbase::Table& diaTable;
    EntryRecord lote;
    ChartRecord pla;
    JournalRecord dia;
    bool SAIDA = false;  // set once any entry check failed
    // The chart, read once: its records by reduced code (the first live record of a code,
    // as a seek on plano2 finds it).
    std::vector<ChartAccount> accounts;
    std::unordered_map<std::string, size_t> byCode;

    Run(const Period& p, Progress& pr, Notices& n, xbase::Table& l, xbase::Table& c, xbase::Table& d)
        : period(p), progress(pr), notices(n), loteTable(l), plaTable(c), diaTable(d), lote(l), pla(c), dia(d)
    {
    }
};

void readChart(Run& run)
{
    xbase::Table& t = run.plaTable;
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip()) {
        std::string code = run.pla.raw(Chart::P_CODIGO);
        if (run.byCode.count(code))
            continue;
        run.byCode.emplace(std::move(code), run.accounts.size());
        run.accounts.push_back(
            ChartAccount{t.recNo(), run.pla.str(Chart::P_GRAU) == "4", run.pla.raw(Chart::P_CODCTA), {}, {}, false, false});
    }
}

// An entry as a refusal names it: by the number the entry file held before the run (without
// its trailing blanks). A refused run puts the file back whole, so that is the number the
// user finds there afterwards; the renumbering's number goes with the refused run.
QString shownNumber(const std::array<char, 6>& stored)
{
    std::string s(stored.begin(), stored.end());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return latin(s);
}

std::array<char, 6> numberField(const std::string& raw)
{
    std::array<char, 6> out;
    out.fill(' ');
    std::copy_n(raw.begin(), std::min(raw.size(), out.size()), out.begin());
    return out;
}

// Looks the side's account up in the chart; shows the failure, naming the entry by the
// number it had before the run, and returns null.
ChartAccount* checkAccount(Run& run, Side& side, const std::array<char, 6>& before, bool debit)
{
    auto it = run.byCode.find(base::padRight(side.account, 6));
    if (it == run.byCode.end()) {
        run.notices.refuse(QStringLiteral("O codigo reduzido da conta não foi localizado ") + latin(side.account)
                               + QStringLiteral(" Lançamento:") + shownNumber(before) + QLatin1Char(' '),
                           kAtencao);
        return nullptr;
    }
    ChartAccount& account = run.accounts[it->second];
    if (!account.analytic) {
        run.notices.refuse((debit ? QStringLiteral("O codigo reduzido da conta não é grau 4, Codigo:")
                                  : QStringLiteral("O codigo reduzido da conta não é grau 4 Codigo:"))
                               + latin(side.account) + QLatin1Char(' '),
                           kAtencao);
        return nullptr;
    }
    side.codcta = account.codcta;
    return &account;
}

// Adds the side into the account's month figures and appends its journal line.
void postSide(Run& run, ChartAccount& account, const Side& side, const Side& other, bool debit)
{
    if (debit) {
        account.debits = account.debits + side.amount;
        account.debited = true;
    } else {
        account.credits = account.credits + side.amount;
        account.credited = true;
    }

    JournalRecord& dia = run.dia;
    const EntryRecord& lote = run.lote;
    run.diaTable.append();
    dia.setRaw(Journal::LANCAM, lote.raw(Entry::LANCAM));
    dia.setRaw(Journal::CONTAS, side.account);
    dia.setRaw(Journal::CODCTA, side.codcta);
    dia.setRaw(Journal::CONTRA, other.present ? other.account : std::string());
    dia.setMoney(Journal::VALORD, debit ? side.amount : base::Money());
    dia.setMoney(Journal::VALORC, debit ? base::Money() : side.amount);
    dia.setRaw(Journal::HISTOR, lote.raw(Entry::HISTOR));
    dia.setDtos(Journal::DATADI, lote.dtos(Entry::DATALA));
    dia.setRaw(Journal::COMPLE, lote.raw(Entry::COMPLE));
    run.diaTable.commit();
}

// A stored date ("yyyymmdd") as the user reads it, whether or not it is a real date.
QString shownDate(const std::string& dtos)
{
    if (dtos.size() != 8)
        return latin(dtos);
    return latin(dtos.substr(6, 2) + "/" + dtos.substr(4, 2) + "/" + dtos.substr(0, 4));
}

// What keeps a stored entry date out of the month's journal: none (empty), a date no
// calendar has, or a date of another month.
QString dateProblem(const std::string& dtos, const Period& period)
{
    const base::Date d = base::Date::fromDtos(dtos);
    if (!d.isValid())
        return QStringLiteral("com data invalida");
    if (d.month() != period.month() || d.year() != base::Date::fullYear(period.year()))
        return QStringLiteral("com data fora do mês ") + period.mm() + QLatin1Char('/')
            + QString::number(base::Date::fullYear(period.year()));
    return {};
}

// The entry pass: renumbering by date, then checks and postings in number order. The
// entry file and the journal are written in bulk (records in memory, each tag built once
// at the end); the chart's figures are kept in memory for the balance pass.
void entryPass(Run& run)
{
    Progress& progress = run.progress;
    xbase::Table& t = run.loteTable;
    EntryRecord& lote = run.lote;
    progress.setText(QStringLiteral("Aguarde Gerando Lançamentos.."));
    readChart(run);

    // First walk: numbers by date, entries of one day in keying order.
    progress.setTotal(int(t.recCount()));
    const std::vector<uint32_t> byDate = t.tagOrder("lote2");
    t.setOrder(0);
    t.beginBulk();
    struct Numbered {
        std::array<char, 6> number;  // LANCAM as the renumbering stored it
        uint32_t recno;
        std::array<char, 6> before;  // LANCAM as it was before the run: the number refusals name
        bool operator<(const Numbered& o) const { return number != o.number ? number < o.number : recno < o.recno; }
    };
    std::vector<Numbered> byNumber;
    byNumber.reserve(byDate.size());
    int n = 0;
    for (const uint32_t recno : byDate) {
        t.goTo(recno);
        if (t.isDeleted())
            continue;
        ++n;
        const std::array<char, 6> before = numberField(lote.raw(Entry::LANCAM));
        const std::string number = base::strZero(n, 6).toStdString();
        lote.setRaw(Entry::LANCAM, number);
        t.commit();
        if (lote.money(Entry::VALORD).isZero() && lote.money(Entry::VALORC).isZero()) {
            run.notices.info(QStringLiteral("Atenção não e possivel gerar o mês pois existe lançamento com valor "
                                            "zerado, Lançamento:")
                                 + shownNumber(before) + QStringLiteral(" Dia:")
                                 + lote.date(Entry::DATALA).dtoc(),
                             kAtencao);
            run.SAIDA = true;
        }
        // An entry without a date would reach the journal without one.
        if (lote.isBlank(Entry::DATALA)) {
            run.notices.info(QStringLiteral("Atenção não e possivel gerar o mês pois existe lançamento sem data, "
                                            "Lançamento:")
                                 + shownNumber(before),
                             kAtencao);
            run.SAIDA = true;
        } else if (const QString problem = dateProblem(lote.dtos(Entry::DATALA), run.period); !problem.isEmpty()) {
            // Nor may a date no calendar has, or one of another month, reach the month's journal.
            run.notices.info(QStringLiteral("Atenção não e possivel gerar o mês pois existe lançamento ") + problem
                                 + QStringLiteral(", Lançamento:") + shownNumber(before) + QStringLiteral(" Data:")
                                 + shownDate(lote.dtos(Entry::DATALA)),
                             kAtencao);
            run.SAIDA = true;
        }
        byNumber.push_back(Numbered{numberField(lote.raw(Entry::LANCAM)), recno, before});
        progress.setPosition(n);
    }
    // Number order is tag lote1's: by number, equal numbers in record order.
    if (!std::is_sorted(byNumber.begin(), byNumber.end()))
        std::sort(byNumber.begin(), byNumber.end());

    // Second walk: checks and postings in number order, until a check fails.
    progress.setTotal(int(t.recCount()));
    progress.setPosition(0);
    if (!run.SAIDA)
        run.diaTable.beginBulk();
    int pos = 0;
    for (const Numbered& entry : byNumber) {
        if (run.SAIDA)
            break;
        t.goTo(entry.recno);
        Side debit{lote.raw(Entry::CONTAD), {}, lote.money(Entry::VALORD), false};
        Side credit{lote.raw(Entry::CONTAC), {}, lote.money(Entry::VALORC), false};
        debit.present = !lote.isBlank(Entry::CONTAD);
        credit.present = !lote.isBlank(Entry::CONTAC);
        bool ok = true;
        if (!debit.present && !debit.amount.isZero()) {
            run.notices.refuse(QStringLiteral("O codigo reduzido debito esta em branco, mas há valor no debito "),
                               kAtencao);
            ok = false;
        }
        if (!credit.present && !credit.amount.isZero()) {
            run.notices.refuse(QStringLiteral("O codigo reduzido credito esta em branco, mas há valor no credito "),
                               kAtencao);
            ok = false;
        }
        ChartAccount* debitAccount = debit.present ? checkAccount(run, debit, entry.before, true) : nullptr;
        if (debit.present && !debitAccount)
            ok = false;
        ChartAccount* creditAccount = credit.present ? checkAccount(run, credit, entry.before, false) : nullptr;
        if (credit.present && !creditAccount)
            ok = false;
        if (!ok) {
            run.SAIDA = true;
            break;
        }
        if (debitAccount)
            postSide(run, *debitAccount, debit, credit, true);
        if (creditAccount)
            postSide(run, *creditAccount, credit, debit, false);
        progress.setPosition(++pos);
    }
    byNumber = {};
    // The entry file's tags are built anew (a refused run puts the file back whole).
    t.endBulk();
    if (!run.SAIDA)
        run.diaTable.endBulk();
}

// The balance pass: the month's debits and credits of every account, its closing balance,
// carried into the next month; each chart record written once.
void balancePass(Run& run)
{
    Progress& progress = run.progress;
    progress.setText(QStringLiteral("Aguarde Gerando Saldos.."));
    xbase::Table& t = run.plaTable;
    ChartRecord& pla = run.pla;
    const int mm = run.period.month();
    const int next = run.period.next().month();
    std::unordered_map<uint32_t, const ChartAccount*> posted;
    for (const ChartAccount& a : run.accounts)
        if (a.debited || a.credited)
            posted.emplace(a.recno, &a);
    progress.setTotal(int(t.recCount()));
    t.setOrder(0);
    t.goTop();
    int pos = 0;
    while (!t.eof()) {
        if (auto it = posted.find(t.recNo()); it != posted.end()) {
            const ChartAccount& a = *it->second;
            if (a.debited)
                pla.setBalance(mm, Balance::DE, pla.balance(mm, Balance::DE) + a.debits);
            if (a.credited)
                pla.setBalance(mm, Balance::CR, pla.balance(mm, Balance::CR) + a.credits);
        }
        const base::Money sf =
            pla.balance(mm, Balance::SI) + pla.balance(mm, Balance::DE) - pla.balance(mm, Balance::CR);
        pla.setBalance(mm, Balance::SF, sf);
        if (!run.period.isDecember())
            pla.setBalance(next, Balance::SI, sf);
        t.commit();
        progress.setPosition(++pos);
        t.skip();
    }
}

const QString kPreparing = QStringLiteral("Preparando...");

// The period-chain checks.
PostingOutcome chainAllows(const Session& s, const Period& period, Notices& notices, const RunSteps& steps)
{
    const std::string mm = period.mmStd(), yy = period.yyStd();
    const Period prev = period.previous(), next = period.next();
    // The year before, as the period chain wraps it: the year before 00 is 99.
    const Period december = period.lastDecember();
    const QString lastYearText = december.yy();
    if (tableExists(s, DIAR(mm, yy))) {
        notices.info(QStringLiteral("Este mês já foi gerado."), kInformacao);
        return PostingOutcome::AlreadyPosted;
    }
    if (!tableExists(s, LOTE(prev.mmStd(), prev.yyStd()))) {
        notices.info(QStringLiteral("O mês anterior não foi digitado.") + prev.mmyy(), kInformacao);
        return PostingOutcome::PreviousNotKeyed;
    }
    if (!tableExists(s, DIAR(prev.mmStd(), prev.yyStd()))) {
        notices.info(QStringLiteral("O mês anterior não foi gerado.") + prev.mmyy(), kInformacao);
        return PostingOutcome::PreviousNotPosted;
    }
    if (tableExists(s, DIAR(next.mmStd(), next.yyStd()))) {
        notices.refuse(QStringLiteral("O mês posterior já foi gerado."), kInformacao);
        return PostingOutcome::NextPosted;
    }
    if (!tableExists(s, LOTE(mm, yy))) {
        notices.refuse(QStringLiteral("O mês não foi digitado!!."), kInformacao);
        return PostingOutcome::NotKeyed;
    }
    if (!indexExists(s, LOTE(mm, yy)) && !rebuildIndexStep(steps, s, LOTE(mm, yy), notices))
        return PostingOutcome::IndexNotRebuilt;
    if (!tableExists(s, DIAR("12", december.yyStd()))) {
        notices.refuse(QStringLiteral("Não e Possivel Gerar o Mês , Não existe Diário do Mês 12 do Ano:") + lastYearText
                           + QStringLiteral(", Gerado "),
                       kInformacoes);
        return PostingOutcome::NoLastDecember;
    }
    if (!tableExists(s, PLANOyy(december.yyStd()))) {
        notices.refuse(QStringLiteral("Não e Possivel Gerar o Mês , Não existe Encerramento Anual referente o ano de:")
                           + lastYearText
                           + QStringLiteral(", Verifique a necessidade de encerramento do ano e volte a gerar o mês "
                                            "novamente"),
                       kInformacoes);
        return PostingOutcome::NoYearArchive;
    }
    return PostingOutcome::Posted;
}

} // namespace

PostingOutcome postMonth(const Session& session, const Period& period, Progress& progress, Notices& notices,
                         const RunSteps& steps)
{
    if (!putBackInterrupted(session, notices))
        return PostingOutcome::InUse;
    const PostingOutcome chain = chainAllows(session, period, notices, steps);
    if (chain != PostingOutcome::Posted)
        return chain;
    const std::string mm = period.mmStd(), yy = period.yyStd();
    const TableDef loteDef = LOTE(mm, yy);
    const TableDef diarDef = DIAR(mm, yy);

    RunGuard run(session);
    xbase::Table* lote = run.open(loteDef, xbase::OpenMode::Exclusive);
    if (!lote) {
        if (tellEndedByOpen(notices, run, kNoEntryChanged))
            return run.unrecorded() ? PostingOutcome::NotRecorded : PostingOutcome::NotWritten;
        // A posting of the month at another station holds the entry file too: its record
        // lists the journal it is writing.
        if (listedByLiveRun(run.workingPath(diarDef)) || listedByLiveRun(session.tablePath(diarDef))) {
            notices.info(QStringLiteral("O Mês está sendo gerado em outra estação , aguarde o término da geração"),
                         kInformacao);
            return PostingOutcome::PostedElsewhere;
        }
        notices.info(QStringLiteral("Digitação do Mês ainda esta aberto na rede ou em uso local , necessario fechar "
                                    "digitação para gerar o mês"),
                     kInformacao);
        return PostingOutcome::EntriesInUse;
    }
    // Posted at another station since the checks above: that posting let the entry file go
    // only once its journal had its name.
    if (tableExists(session, diarDef)) {
        notices.info(QStringLiteral("Este mês já foi gerado."), kInformacao);
        return PostingOutcome::AlreadyPosted;
    }
    // The journal is written under its working name and takes its name when the run succeeds.
    // It is made first, so that a posting of the month started meanwhile at another station
    // finds this one's record.
    xbase::Table* dia = run.createWorking(diarDef);
    if (dia) {
        const bool differs = dayCheckStep(steps, *lote);
        lote->setOrder(std::string_view("lote1"));
        lote->goTop();
        if (differs) {
            notices.info(QStringLiteral("Existe diferença no(s) dia(s)"), kInformacao);
            return PostingOutcome::DaysDiffer;
        }
    }
    xbase::Table* con = dia ? run.open(CONTROLE(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* pla = con ? run.open(PLANO(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* his = pla ? run.open(HISTOR(), xbase::OpenMode::Shared) : nullptr;
    if (tellEndedByOpen(notices, run, kNoEntryChanged))
        return run.unrecorded() ? PostingOutcome::NotRecorded : PostingOutcome::NotWritten;
    if (!dia || !con || !pla || !his) {
        notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        return PostingOutcome::InUse;
    }
    // Every chart record the run may change is taken before anything changes.
    if (!run.lockFile(*pla)) {
        notices.stop(QStringLiteral("Registro em Uso Na Rede"), kAtencao);
        notices.info(QStringLiteral("Registro Bloqueado , Aguarde Liberação"), kInformacao);
        return PostingOutcome::Locked;
    }

    if (!run.willChange(*lote) || !run.willChange(*pla)) {
        refuseUnrecorded(notices, run, kNoEntryChanged);
        return PostingOutcome::NotRecorded;
    }
    Run r(period, progress, notices, *lote, *pla, *dia);
    if (!run.attempt([&] { progress.phase(QStringLiteral("Gerando Lançamentos"), kPreparing, [&] { entryPass(r); }); })) {
        tellNotWritten(notices, run);
        return PostingOutcome::NotWritten;
    }
    if (r.SAIDA) {
        // The entries, the chart and the journal as they were before the run.
        progress.phase(QStringLiteral("Restaurando Lançamentos"), kPreparing, [&] {
            progress.setText(QStringLiteral("Aguarde Gerando Lançamentos.."));
            run.rollback();
        });
        return PostingOutcome::EntryRefused;
    }
    if (!run.attempt([&] { progress.phase(QStringLiteral("Gerando Saldos do Plano"), kPreparing, [&] { balancePass(r); }); })
        || !run.commit()) {
        tellNotWritten(notices, run);
        return PostingOutcome::NotWritten;
    }
    return PostingOutcome::Posted;
}

} // namespace pemk::engine

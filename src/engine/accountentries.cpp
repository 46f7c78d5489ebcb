/*
 * Lists one chart account's entries across a year's monthly entry files, with its running balance
 * and debit and credit totals. The account is read first from the chart table in its own block;
 * then each month's file is opened in turn inside one progress phase. The lambda records a refusal
 * in outcome and returns, and the code after the phase turns that into the result. out is reset at
 * the start, so a refused run leaves only what was gathered before the refusal.
 */
#include "engine/accountentries.h"

#include "base/codepage.h"
#include "engine/records.h"
#include "engine/schema.h"
#include "xbase/table.h"

namespace pemk::engine {

using base::Money;

namespace {

// Pads to two digits for file names and messages: 1 gives "01", 12 stays "12".
QString twoDigits(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// "dd/mm/yyyy" of a stored "yyyymmdd" ("  /  /    " when empty).
QString dateText(const std::string& dtos)
{
    // A value of another length or with a leading blank counts as empty; otherwise the day comes
    // from characters 7 and 8, the month from 5 and 6 and the year from 1 to 4.
    if (dtos.size() != 8 || dtos[0] == ' ')
        return QStringLiteral("  /  /    ");
    return QString::fromLatin1(dtos.substr(6, 2) + "/" + dtos.substr(4, 2) + "/" + dtos.substr(0, 4));
}

// True when any balance field but January's opening balance holds a value.
bool hasValues(const ChartRecord& pla)
{
    // January's opening balance is left out, so an account holding only an opening balance counts
    // as having no values and is refused.
    for (int m = 1; m <= 12; ++m)
        for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
            if (!(m == 1 && k == Balance::SI) && pla.balance(m, k).cents() != 0)
                return true;
    return false;
}

} // namespace

AccountEntriesOutcome accountEntries(const Session& session, const QString& yy, uint32_t chartRecno,
                                     Progress& progress, Notices& notices, AccountEntries& out)
{
    out = AccountEntries{};
    Money januaryOpening;
    {
        // The chart handle lives only in this block, which reads the account and nothing else.
        auto opened = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Shared);
        if (!opened.table) {
            notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), QStringLiteral("Informação"));
            return AccountEntriesOutcome::InUse;
        }
        xbase::Table& t = *opened.table;
        t.goTo(chartRecno);
        const ChartRecord pla(t);
        // A record number past the end leaves the table at eof, and that gets the same refusal as
        // an account without values.
        if (t.eof() || !hasValues(pla)) {
            notices.info(QStringLiteral("Esta conta não possui valores lançados mensalmente , não e possivel "
                                        "acessar lançamentos"),
                         QStringLiteral("Atenção"));
            return AccountEntriesOutcome::NoValues;
        }
        out.code = pla.text(Chart::P_CODIGO);
        out.codcta = pla.text(Chart::P_CODCTA);
        out.name = pla.text(Chart::P_NOME);
        januaryOpening = pla.balance(1, Balance::SI);
    }
    // Entries are matched against the trimmed reduced code; an empty code matches no entry.
    const std::string code = out.code.trimmed().toStdString();

    AccountEntriesOutcome outcome = AccountEntriesOutcome::Listed;
    progress.phase(QStringLiteral("Processamento..."), QStringLiteral("Aguarde somando resultados"), [&] {
        Money balance;
        for (int month = 1; month <= 12; ++month) {
            const QString mm = twoDigits(month);
            // Set before the existence test, so lastMonth ends as "12" whenever the loop runs to
            // its end, even if December's file is missing.
            out.lastMonth = mm;
            const TableDef def = LOTE(mm.toStdString(), yy.toStdString());
            const std::string path = session.tablePath(def);
            // A missing month is skipped without a message and is not counted in files.
            if (!xbase::Table::exists(path))
                continue;
            progress.setText(QStringLiteral("Recuperando Lotes:") + mm + yy);
            auto opened = xbase::Table::open(path, xbase::OpenMode::Shared);
            // A return here ends only the lambda; outcome carries the refusal past the phase.
            if (!opened.table) {
                notices.info(QStringLiteral("arquivo está em uso em modo exclusivo:") + mm, QStringLiteral("informação"));
                outcome = AccountEntriesOutcome::InUse;
                return;
            }
            xbase::Table& t = *opened.table;
            if (!t.hasIndex()) {
                notices.info(QStringLiteral("Necessário acessar Digitação do Lote do Mês:") + mm +
                                 QStringLiteral(" e Ano:") + yy,
                             QStringLiteral("Informação"));
                outcome = AccountEntriesOutcome::IndexMissing;
                return;
            }
            t.setOrder(std::string_view("lote2"));
            const auto pass = t.readPass();
            t.goTop();
            // An empty file still counts as read and gives one placeholder row with zero fields
            // and no record number.
            if (t.eof()) {
                AccountEntryRow r;
                r.lancam = r.debit = r.credit = r.histor = QStringLiteral("0");
                r.date = QStringLiteral("  /  /    ");
                r.comple = QStringLiteral("Em Branco Mes:") + mm + QLatin1Char('/') + yy;
                r.placeholder = true;
                out.rows.push_back(r);
            } else {
                // The balance is seeded only when January's file has entries; otherwise it starts
                // at zero, and in either case it carries from month to month without a reset.
                if (month == 1)
                    balance = januaryOpening;
                // Built once and read again after every skip, so it follows the table's current
                // record.
                const EntryRecord e(t);
                for (; !t.eof(); t.skip()) {
                    const bool onDebit = !code.empty() && e.str(Entry::CONTAD) == code;
                    const bool onCredit = !code.empty() && e.str(Entry::CONTAC) == code;
                    if (!onDebit && !onCredit)
                        continue;
                    AccountEntryRow r;
                    r.lancam = e.text(Entry::LANCAM);
                    r.date = dateText(e.dtos(Entry::DATALA));
                    r.debit = e.text(Entry::CONTAD);
                    r.credit = e.text(Entry::CONTAC);
                    r.debitAmount = e.money(Entry::VALORD);
                    r.creditAmount = e.money(Entry::VALORC);
                    // An entry with the account on both sides adds its debit and then subtracts
                    // its credit. Example: an opening of 100.00 and a debit of 30.00 give 130.00;
                    // a credit of 50.00 then gives 80.00.
                    if (onDebit) {
                        out.debits += r.debitAmount;
                        balance += r.debitAmount;
                    }
                    if (onCredit) {
                        out.credits += r.creditAmount;
                        balance -= r.creditAmount;
                    }
                    r.balance = balance;
                    r.histor = e.text(Entry::HISTOR);
                    r.comple = e.text(Entry::COMPLE);
                    r.recno = t.recNo();
                    out.rows.push_back(r);
                }
            }
            ++out.files;
        }
    });
    if (outcome != AccountEntriesOutcome::Listed)
        return outcome;
    if (out.files == 0) {
        notices.info(QStringLiteral("Não foi encontrados lotes para capturar lançamentos"), QStringLiteral("informação"));
        return AccountEntriesOutcome::NoFiles;
    }
    return AccountEntriesOutcome::Listed;
}

} // namespace pemk::engine

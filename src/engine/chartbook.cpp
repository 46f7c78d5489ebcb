/*
 * Writes the chart and control tables record by record under record locks. Screens read an account
 * or the control record with storedAccount or readControl. alterAccount, deleteAccount and
 * writeControl later compare the locked record with that copy and refuse when another station has
 * changed or deleted it. Writes commit and then unlock. A refused lock shows "Registro em Uso Na
 * Rede", except in the quiet writers, which only return Locked.
 */
#include "engine/chartbook.h"

#include "engine/notices.h"
#include "xbase/table.h"

#include <iterator>

namespace pemk::engine {

namespace {

const QString kInUse = QStringLiteral("Registro em Uso Na Rede");
const QString kAtencao = QStringLiteral("Atenção");

// Every locked write that reports a refusal goes through here, so the message is the same
// everywhere.
bool lockCurrent(xbase::Table& t, Notices& notices)
{
    if (t.lockRecord())
        return true;
    notices.stop(kInUse, kAtencao);
    return false;
}

// Trims the codes and the name and cuts the group to two characters; it commits but leaves the
// lock for the caller to release.
void store(ChartRecord& r, const AccountFields& a)
{
    r.setText(Chart::P_CODIGO, a.codigo);
    r.setText(Chart::P_CODCTA, a.codcta.trimmed());
    r.setText(Chart::P_NOME, a.nome.trimmed());
    r.setText(Chart::P_GRAU, a.grau);
    r.setText(Chart::P_GRUPO, a.grupo.left(2));
    r.setText(Chart::P_INDICE, a.indice);
    r.setText(Chart::P_TIPO, a.tipo);
    r.setText(Chart::P_CODREF, a.codref.trimmed());
    r.setText(Chart::P_CODECF, a.codecf.trimmed());
    r.table().commit();
}

// Writes one or two fields of the current record under its lock, without a message.
template <class Write>
RecordWrite writeQuietly(xbase::Table& chart, Write write)
{
    // A refused lock returns Locked with no message and nothing written.
    if (!chart.lockRecord())
        return RecordWrite::Locked;
    ChartRecord r(chart);
    write(r);
    chart.commit();
    chart.unlock();
    return RecordWrite::Done;
}

} // namespace

// Unlike the check in the entries listing, January's opening balance counts here: all 48 balance
// fields must be zero.
bool isIdle(const ChartRecord& account)
{
    for (int m = 1; m <= 12; ++m)
        for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
            if (!account.balance(m, k).isZero())
                return false;
    return true;
}

RecordWrite addAccount(xbase::Table& chart, const AccountFields& a, Notices& notices)
{
    ChartRecord r(chart);
    // The append takes the new record's lock; refused, nothing is stored.
    if (!chart.append()) {
        notices.stop(kInUse, kAtencao);
        return RecordWrite::Locked;
    }
    store(r, a);
    chart.unlock();
    return RecordWrite::Done;
}

AccountFields storedAccount(xbase::Table& chart)
{
    const ChartRecord r(chart);
    // The fields follow the order of AccountFields, so the result compares field by field with a
    // copy a screen loaded.
    return {r.text(Chart::P_CODIGO), r.text(Chart::P_CODCTA), r.text(Chart::P_NOME),
            r.text(Chart::P_GRAU),   r.text(Chart::P_GRUPO),  r.text(Chart::P_INDICE),
            r.text(Chart::P_TIPO),   r.text(Chart::P_CODREF), r.text(Chart::P_CODECF)};
}

namespace {

// The locked account, read as stored then, against the fields a screen loaded: Done when it
// still holds them; else told, unlocked, and DeletedElsewhere or ChangedElsewhere.
RecordWrite asLoadedOnceLocked(xbase::Table& chart, const AccountFields& loaded, Notices& notices)
{
    const QString account = QStringLiteral("A conta ") + loaded.codigo.trimmed();
    if (chart.isDeleted()) {
        chart.unlock();
        notices.alert(account + QStringLiteral(" foi excluída em outra estação"), kAtencao);
        return RecordWrite::DeletedElsewhere;
    }
    // A difference in any one field refuses the write.
    if (storedAccount(chart) != loaded) {
        chart.unlock();
        notices.alert(account + QStringLiteral(" foi alterada em outra estação"), kAtencao);
        return RecordWrite::ChangedElsewhere;
    }
    return RecordWrite::Done;
}

} // namespace

RecordWrite alterAccount(xbase::Table& chart, std::uint32_t recNo, const AccountFields& loaded, const AccountFields& a,
                         Notices& notices)
{
    // The account is found by its record number, not by the table's current position.
    chart.goTo(recNo);
    ChartRecord r(chart);
    if (!lockCurrent(chart, notices))
        return RecordWrite::Locked;
    // The lock has read the record as stored now.
    if (const RecordWrite w = asLoadedOnceLocked(chart, loaded, notices); w != RecordWrite::Done)
        return w;
    store(r, a);
    chart.unlock();
    return RecordWrite::Done;
}

AccountDelete deleteAccount(xbase::Table& chart, Notices& notices, const std::optional<AccountFields>& listed)
{
    const ChartRecord r(chart);
    if (!lockCurrent(chart, notices))
        return AccountDelete::Locked;
    // Without a listed copy, the current record is deleted as long as it is idle; with one, Done
    // falls through to the idle check.
    if (listed) {
        switch (asLoadedOnceLocked(chart, *listed, notices)) {
        case RecordWrite::DeletedElsewhere:
            return AccountDelete::DeletedElsewhere;
        case RecordWrite::ChangedElsewhere:
            return AccountDelete::ChangedElsewhere;
        default:
            break;
        }
    }
    // Any nonzero balance, January's opening balance included, keeps the account.
    if (!isIdle(r)) {
        chart.unlock();
        notices.info(QStringLiteral("Conta não pode ser excluida por haver movimento nesta conta !!!"),
                     QStringLiteral("Informação"));
        return AccountDelete::NotIdle;
    }
    chart.deleteRecord();
    chart.commit();
    chart.unlock();
    return AccountDelete::Deleted;
}

RecordWrite setClassifiedCode(xbase::Table& chart, const QString& code, const QString& level)
{
    return writeQuietly(chart, [&](ChartRecord& r) {
        r.setText(Chart::P_CODCTA, code);
        r.setText(Chart::P_GRAU, level);
    });
}

RecordWrite setReferentialCode(xbase::Table& chart, Referential which, const QString& code)
{
    return writeQuietly(chart, [&](ChartRecord& r) {
        // Ecd writes P_CODREF; any other value writes P_CODECF.
        r.setText(which == Referential::Ecd ? Chart::P_CODREF : Chart::P_CODECF, code);
    });
}

void setGroup(xbase::Table& chart, const QString& prefix, const QString& group, Notices& notices,
              const std::function<void(const QString& code)>& onAccount)
{
    ChartRecord r(chart);
    const QString typed = prefix.trimmed();
    chart.setOrder(std::string_view("plano3"));
    // An empty prefix walks the whole chart. Otherwise the walk starts at the seek and stops at
    // the first classified code that does not begin with the prefix.
    if (typed.isEmpty())
        chart.goTop();
    else
        chart.seek(textToDisk(typed), true);
    while (!chart.eof()) {
        const QString code = r.text(Chart::P_CODCTA).trimmed();
        if (code.left(int(typed.size())) != typed)
            break;
        // Called before the lock, so it also sees accounts whose lock is refused; those show the
        // message and keep their group while the walk goes on.
        if (onAccount)
            onAccount(code);
        if (lockCurrent(chart, notices)) {
            // The group is written as given, without the two-character cut that store applies.
            r.setText(Chart::P_GRUPO, group);
            chart.commit();
            chart.unlock();
        }
        chart.skip();
    }
}

RecordWrite removeAccountAt(xbase::Table& chart, std::uint32_t recNo, Notices& notices)
{
    // No idle check and no as-loaded check here, unlike deleteAccount.
    chart.goTo(recNo);
    if (!lockCurrent(chart, notices))
        return RecordWrite::Locked;
    chart.deleteRecord();
    chart.commit();
    chart.unlock();
    return RecordWrite::Done;
}

void deleteAllAccounts(xbase::Table& chart, const std::function<void(const QString& code)>& onAccount)
{
    const ChartRecord r(chart);
    chart.setOrder(1);
    // The record numbers are gathered first, in order 1, so deleting does not move the walk; each
    // record is then revisited by its number.
    std::vector<std::uint32_t> recnos;
    for (chart.goTop(); !chart.eof(); chart.skip())
        recnos.push_back(chart.recNo());
    for (std::uint32_t n : recnos) {
        chart.goTo(n);
        // A record that is already deleted is passed over and not reported.
        if (chart.isDeleted())
            continue;
        if (onAccount)
            onAccount(r.text(Chart::P_CODCTA));
        chart.deleteRecord();
        chart.commit();
    }
}

bool appendImportedAccount(xbase::Table& chart, const std::vector<std::string>& pieces)
{
    // Pieces map to columns by position: the first goes to P_CODCTA, the second to P_CODIGO and so
    // on. Missing pieces store empty text, and extra ones are ignored.
    static constexpr Chart kColumns[] = {Chart::P_CODCTA, Chart::P_CODIGO, Chart::P_GRAU,  Chart::P_NOME,
                                         Chart::P_CODREF, Chart::P_CODECF, Chart::P_TIPO};
    ChartRecord r(chart);
    if (!chart.append())
        return false;
    for (std::size_t i = 0; i < std::size(kColumns); ++i)
        r.setRaw(kColumns[i], i < pieces.size() ? pieces[i] : std::string());
    // All 48 balance fields start at zero.
    for (int m = 1; m <= 12; ++m)
        for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
            r.setBalance(m, k, {});
    chart.commit();
    return true;
}

namespace {

ControlValues controlValues(xbase::Table& control)
{
    const ControlRecord r(control);
    ControlValues v;
    v.ndi = r.integer(Control::C_NDI);
    v.graus = r.text(Control::C_GRAUS);
    for (int m = 1; m <= 12; ++m)
        v.pages[std::size_t(m - 1)] = r.pages(m);
    v.closingPage = r.integer(Control::DIAPAGFN);
    v.resultPage = r.integer(Control::DIAPAGDR);
    return v;
}

} // namespace

std::optional<ControlValues> readControl(xbase::Table& control)
{
    // The first record is the control record; an empty table gives nullopt.
    control.goTop();
    if (control.eof())
        return std::nullopt;
    return controlValues(control);
}

RecordWrite writeControl(xbase::Table& control, const std::optional<ControlValues>& loaded, const ControlValues& v,
                         bool withResultPage, Notices& notices)
{
    ControlRecord r(control);
    // Whether the table still has no record is asked, and the record appended, under the
    // append lock: two stations never both add the one record.
    std::optional<xbase::Table::AppendHold> hold;
    control.goTop();
    if (control.eof()) {
        hold.emplace(control.holdAppends());
        if (!*hold) {
            notices.stop(kInUse, kAtencao);
            return RecordWrite::Locked;
        }
        // Read again under the hold, since another station may have appended between the first
        // look and the hold.
        control.goTop();
    }
    const bool none = control.eof();
    if (!none && !lockCurrent(control, notices))
        return RecordWrite::Locked;
    // The lock has read the record as stored now.
    std::optional<ControlValues> now;
    if (!none)
        now = controlValues(control);
    if (!withResultPage && now && loaded)
        now->resultPage = loaded->resultPage;  // not written here: not compared
    // Two empty states compare equal, so an empty table with no loaded record goes on to the
    // append. A record that appeared after the screen read none, or vanished after it read one,
    // counts as a change elsewhere.
    if (now != loaded) {
        if (!none)
            control.unlock();
        notices.alert(QStringLiteral("O registro de controle foi alterado em outra estação"), kAtencao);
        return RecordWrite::ChangedElsewhere;
    }
    // A new record comes locked with the append.
    if (none && !control.append()) {
        notices.stop(kInUse, kAtencao);
        return RecordWrite::Locked;
    }
    // The append hold, when taken, lives in the optional until the function returns, so it covers
    // the append and these writes.
    r.setInteger(Control::C_NDI, v.ndi);
    r.setText(Control::C_GRAUS, v.graus);
    for (int m = 1; m <= 12; ++m)
        r.setPages(m, v.pages[std::size_t(m - 1)]);
    r.setInteger(Control::DIAPAGFN, v.closingPage);
    if (withResultPage)
        r.setInteger(Control::DIAPAGDR, v.resultPage);
    control.commit();
    control.unlock();
    return RecordWrite::Done;
}

// The page counters are reached one by one by name: a control table of an older layout
// still keeps the journal's pages.
std::int64_t journalPage(xbase::Table& control, int month)
{
    // An empty table reads as page 0.
    control.goTop();
    if (control.eof())
        return 0;
    return control.scaled(requireField(control, pageFieldName(month)));
}

RecordWrite setNextJournalPage(xbase::Table& control, int month, std::int64_t page, Notices& notices)
{
    control.goTop();
    // Without a control record nothing is written, and the result is still Done.
    if (control.eof())
        return RecordWrite::Done;
    // Month 12 and above write the closing page DIAPAGFN; any other month writes the next month's
    // counter, so month 3 writes month 4's page.
    const int field = requireField(control, month >= 12 ? std::string(fieldName(Control::DIAPAGFN)) : pageFieldName(month + 1));
    if (!lockCurrent(control, notices))
        return RecordWrite::Locked;
    control.setScaled(field, page);
    control.commit();
    control.unlock();
    return RecordWrite::Done;
}

RecordWrite convertOpeningBalance(xbase::Table& chart, int month, double index, Notices& notices)
{
    ChartRecord r(chart);
    const base::Money closing = r.balance(month, Balance::SF);
    // The index is first rounded to cents. Example: a closing balance of 1000.00 with index 2.5
    // gives an opening balance of 400.00 for the next month.
    const base::Money opening = base::safeDiv(closing, base::Money::fromDouble(index).cents() / 100.0);
    if (!lockCurrent(chart, notices))
        return RecordWrite::Locked;
    r.setBalance(month + 1, Balance::SI, opening);
    chart.commit();
    chart.unlock();
    return RecordWrite::Done;
}

} // namespace pemk::engine

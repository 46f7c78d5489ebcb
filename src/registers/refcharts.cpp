/*
 * The consultation screens, pickers and code validators of the two reference charts, PLANOREF
 * (ECD) and PLANOECF (ECF). RefChartView sits between a chart table and its grid: it keeps the
 * rows a filter admits (on the ECF chart, those of the company's regime plus the blank-regime
 * ones), caches their display cells and record numbers, and maps grid rows to records. Searches,
 * the listing and the pickers move the table's current record and then reload the view. The
 * validators do an exact look-up and otherwise open the picker. Printing goes through a hook
 * installed with setRefListing.
 */
#include "registers/refcharts.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "registers/registerscreen.h"
#include "xbase/table.h"

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");
// Index orders of both chart tables: 1 by code, 2 by name; seekIn compares against the matching
// field.
constexpr int kCodeTag = 1;
constexpr int kNameTag = 2;
// Codes are kept padded to 19 characters in every buffer; 100 is only the width of the name search
// field.
constexpr int kCodeWidth = 19;
constexpr int kNameWidth = 100;
// The light blue of the consultation screens' grid.
const QColor kChartGridBack(202, 228, 255);

const char* const kRefCode = engine::fieldName(engine::RefChart::P_CODCTA);
const char* const kRefName = engine::fieldName(engine::RefChart::P_NOME);
// The ECF chart's regime of the accounts (blank: every regime).
const char* const kRegimeField = engine::fieldName(engine::EcfChart::RESPONS);

QString code(const xbase::Table& t) { return core::fieldText(t, kRefCode); }
QString name(const xbase::Table& t) { return core::fieldText(t, kRefName); }
// The raw date is eight characters, year first; its pieces are reordered into day/month/year, and
// a blank or wrong-length value shows as empty.
QString shownDate(const xbase::Table& t, const char* f)
{
    const std::string d = t.date(f);
    if (d.size() != 8 || d[0] == ' ')
        return QString();
    const QString s = QString::fromLatin1(d.data(), 8);
    return s.mid(6, 2) + QLatin1Char('/') + s.mid(4, 2) + QLatin1Char('/') + s.left(4);
}

// A function-local static, so the hook exists on first use; it stays empty until setRefListing is
// called.
RefListing& listingHook()
{
    static RefListing hook;
    return hook;
}

// Pads or cuts the regime to exactly two characters, e.g. "1" gives "1 " and "123" gives "12", so
// it can be compared with the raw two-character RESPONS value.
std::string regimeKey(const QString& regime)
{
    return base::toCp1252(regime.leftJustified(2, QLatin1Char(' ')).left(2));
}

// The ECF rows of the company's regime: RESPONS equal to it, and the rows whose RESPONS
// is blank (the imported chart leaves it so), which belong to every regime.
std::function<bool(const xbase::Table&)> regimeFilter(const QString& companyRegime)
{
    const std::string regime = regimeKey(companyRegime);
    return [regime](const xbase::Table& t) {
        const std::string r = t.raw(kRegimeField);
        return r == regime || r == "  ";
    };
}

// Exact look-up of a 19-character code on the code tag. On the ECF chart, where a code
// repeats once per regime, the row of the company's regime is taken before a row for
// every regime, and that before the first row of another regime.
bool lookUpCode(xbase::Table& t, const QString& typed, bool ecf, const QString& companyRegime)
{
    t.setOrder(kCodeTag);
    const std::string key = base::toCp1252(typed);
    if (!t.seek(key))
        return false;
    if (!ecf)
        return true;
    const std::string regime = regimeKey(companyRegime);
    // The first row of the code is the last fallback when neither the company's regime nor a blank
    // regime appears.
    const uint32_t first = t.recNo();
    uint32_t everyRegime = 0;
    // Walks every row of the same code. Example: rows with regimes "2 ", "  ", "1 "; regime "1 "
    // stops on the third row, while regime "3 " ends on the "  " row.
    for (; !t.eof() && t.raw(kRefCode) == key; t.skip()) {
        const std::string r = t.raw(kRegimeField);
        if (r == regime)
            return true;
        if (r == "  " && everyRegime == 0)
            everyRegime = t.recNo();
    }
    t.goTo(everyRegime != 0 ? everyRegime : first);
    return true;
}

// Seeks the beginning of a code or a name on `tag`, passing over rows the view hides.
bool seekIn(xbase::Table& t, const RefChartView& view, int tag, const QString& text)
{
    t.setOrder(tag);
    const std::string key = base::toCp1252(text);
    // The key is the trimmed text, so the seek matches on its beginning; a prefix that exists
    // nowhere fails at once.
    if (!t.seek(key))
        return false;
    const char* field = tag == kCodeTag ? kRefCode : kRefName;
    // Hidden rows are skipped; once a skipped-to row no longer starts with the key, the table is
    // put past its end and the search fails.
    while (!t.eof() && !view.includes(t)) {
        t.skip();
        if (!t.eof() && t.raw(field).compare(0, key.size(), key) != 0) {
            t.goTo(t.recCount() + 1);
            return false;
        }
    }
    return !t.eof();
}

// Reloads the field from its buffer. The name is written only into a Say without a source, since a
// bound Say shows its own source; then the dialog of whichever control exists is refreshed.
void showPicked(kit::Get* field, kit::Control* nameShow, const QString& text)
{
    if (field)
        field->load();
    if (auto* say = dynamic_cast<kit::Say*>(nameShow); say && !say->source)
        say->setText(text);
    if (field)
        field->dialog().refresh();
    else if (nameShow)
        nameShow->dialog().refresh();
}

// The chart's columns; the name takes what the others leave, so that the last one ("Fim")
// stays in the window whatever its width.
void addColumns(kit::Browse& list)
{
    list.addColumn(QStringLiteral("Conta"), 200);
    list.addColumn(QStringLiteral("Nome"), 630);
    // Only the name column stretches, so it absorbs the spare width.
    list.column(1).stretch = true;
    list.addColumn(QStringLiteral("Tipo"), 40);
    list.addColumn(QStringLiteral("Inicio"), 100);
    list.addColumn(QStringLiteral("Fim"), 100);
    list.font = kit::Font{QStringLiteral("Lucida Console"), 0, false};
}

bool search(RefChartGrid& g, bool byName)
{
    // Fixed-width buffer, as the bound Get needs, and upper-cased by the "@!" picture.
    QString buf(byName ? kNameWidth : kCodeWidth, QLatin1Char(' '));
    kit::Dialog dlg(QStringLiteral("PESQUISA"), 460, 130);
    dlg.titleStrip(10, 10, 430, 22, byName ? QStringLiteral("NOME DA CONTA") : QStringLiteral("CODIGO DA CONTA"))
        .setName(QStringLiteral("4002"));
    dlg.get(45, 10, kit::bind(buf, buf.size()), QStringLiteral("@!"), 430, 20).setName(QStringLiteral("Pesquisa"));
    bool go = false;
    kit::Button& p = dlg.button(80, 120, QStringLiteral("&Pesquisar"), 100, 28, [&] {
        go = true;
        dlg.end(kit::IdOk);
    });
    p.bitmap = QStringLiteral("lupa2");
    kit::Button& r = dlg.button(80, 240, QStringLiteral("&Retornar"), 100, 28, [&] { dlg.end(kit::IdCancel); });
    r.bitmap = QStringLiteral("ret");
    r.cancel = true;
    dlg.exec();
    // Retornar or closing the window leaves the grid untouched; the function returns true on every
    // path.
    if (!go)
        return true;
    if (!seekIn(g.chart, g.view, byName ? kNameTag : kCodeTag, buf.trimmed())) {
        kit::MsgAlert(byName ? QStringLiteral("Nome da Conta , Não Localizada")
                             : QStringLiteral("Codigo da Conta , Não Localizada"),
                      QStringLiteral("Alerta"));
        // Not found: after the alert the grid goes back to its first visible row.
        g.view.goTop();
    }
    g.view.reload();
    g.list.refreshRows();
    core::XSETFOCUS(g.list);
    return true;
}

void listing(RefChartGrid& g, const QString& title)
{
    // Yes orders the listing by name, No by code; the job carries the view's filter so the printer
    // can leave out hidden rows.
    const bool alpha = kit::MsgYesNo(QStringLiteral("Deseja Imprimir em ordem alfabetica"), QStringLiteral("Pergunta"));
    g.chart.setOrder(alpha ? kNameTag : kCodeTag);
    g.chart.goTop();
    RefListingJob job{g.chart, g.view.filter(), title};
    // Without an installed hook nothing is printed, but the grid is still reset to its top.
    if (const auto& hook = listingHook())
        hook(job);
    // Printing moves the record, so the view is put back on its first row and rebuilt.
    g.view.goTop();
    g.view.reload();
    g.list.refreshRows();
}

void screen(bool ecf, const QString& regime)
{
    // All tables are closed first; CONTROLE is opened, and the chart only when CONTROLE opened.
    core::CLOSEALL();
    core::TablePtr con = core::USE(core::CONTROLE(), false);
    core::TablePtr chart = con ? core::USE(ecf ? core::PLANOECF() : core::PLANOREF(), false) : nullptr;
    if (!con || !chart) {
        kit::MsgInfo(kInUseExclusive, kInfo);
        core::CLOSEALL();
        return;
    }
    core::TablePtr his = core::USE(core::HISTOR(), false);
    if (!his) {
        kit::MsgInfo(QStringLiteral("arquivo está em uso em modo exclusivo"), QStringLiteral("informação"));
        core::CLOSEALL();
        return;
    }
    xbase::Table& t = *chart;
    RefChartView view(t, ecf ? regimeFilter(regime) : std::function<bool(const xbase::Table&)>{});
    t.setOrder(kCodeTag);
    view.goTop();
    view.reload();
    {
        const QString title = ecf ? QStringLiteral("PLANO DE CONTAS REFENCIAL DA ECF")
                                  : QStringLiteral("PLANO DE CONTAS REFENCIAL DA ECD");
        kit::Dialog dlg(title, 1120, 560);
        kit::TitleStrip& strip = dlg.titleStrip(5, 10, 1090, 26, title);
        strip.setName(QStringLiteral("601"));
        strip.back = QColor(0, 0, 160);
        strip.brush = QStringLiteral("FUNDO_AZUL");
        kit::Browse& list = dlg.browse(40, 10, 1090, 420, view);
        list.setName(QStringLiteral("50"));
        addColumns(list);
        list.back = kChartGridBack;
        RefChartGrid g{t, view, list};
        dlg.button(475, 10, QStringLiteral("Pesquisar &Conta"), 150, 30,
                   [&] { ecf ? PESQ_PLAECF_CTA(g) : PESQ_PLAREF_CTA(g); });
        dlg.button(475, 170, QStringLiteral("Pesquisar &Nome"), 150, 30,
                   [&] { ecf ? PESQ_PLAECF_NOM(g) : PESQ_PLAREF_NOM(g); });
        kit::Button& pr = dlg.button(475, 330, QStringLiteral("&Imprimir"), 120, 30,
                                     [&] { ecf ? PLANOECFIMPRIMIR(g) : PLANOREFIMPRIMIR(g); });
        pr.bitmap = QStringLiteral("res_imprimir");
        pr.setTooltip(QStringLiteral("Imprimir"));
        // On this screen Ok and Retornar both just close; nothing is taken from it.
        kit::Button& ok = dlg.button(475, 850, QStringLiteral("&Ok"), 120, 30, [&] { dlg.end(kit::IdOk); });
        ok.bitmap = QStringLiteral("res_ok");
        ok.setTooltip(QStringLiteral("Capturar Item"));
        kit::Button& ret = dlg.button(475, 980, QStringLiteral("&Retornar"), 120, 30, [&] { dlg.end(kit::IdCancel); });
        ret.bitmap = QStringLiteral("res_ret");
        ret.setTooltip(QStringLiteral("Retornar a Tela Anterior"));
        ret.cancel = true;
        dlg.exec();
    }
    // The pointers are released before CLOSEALL closes what is left.
    con.reset();
    chart.reset();
    his.reset();
    core::CLOSEALL();
}

// The picker of either chart; true when a row was picked (its code then in the buffer).
bool picker(RefCodes& c, bool ecf)
{
    // The caller must have opened the chosen chart; the pointer is dereferenced without a check.
    xbase::Table& t = ecf ? *c.plaecf : *c.plaref;
    RefChartView view(t, ecf ? regimeFilter(c.regime) : std::function<bool(const xbase::Table&)>{});
    t.setOrder(kCodeTag);
    view.goTop();
    view.reload();
    bool picked = false;
    {
        const QString title = ecf ? QStringLiteral("PLANO DE CONTAS REFERENCIAL DA ECF")
                                  : QStringLiteral("PLANO DE CONTAS REFERENCIAL DA ECD");
        kit::Dialog dlg(title, 1120, 560);
        kit::TitleStrip& strip = dlg.titleStrip(5, 10, 1090, 26, title);
        strip.setName(QStringLiteral("601"));
        kit::Browse& list = dlg.browse(40, 10, 1090, 420, view);
        list.setName(QStringLiteral("50"));
        addColumns(list);
        RefChartGrid g{t, view, list};
        // Enter, a double click and Ok share this; an empty view or a table past its end picks
        // nothing and keeps the dialog open.
        auto pick = [&] {
            if (view.rowCount() == 0 || t.eof())
                return;
            picked = true;
            dlg.end(kit::IdOk);
        };
        list.onActivate = pick;
        dlg.button(475, 10, QStringLiteral("Pesquisar &Conta"), 150, 30,
                   [&] { ecf ? PESQ_PLAECF_CTA(g) : PESQ_PLAREF_CTA(g); });
        dlg.button(475, 170, QStringLiteral("Pesquisar &Nome"), 150, 30,
                   [&] { ecf ? PESQ_PLAECF_NOM(g) : PESQ_PLAREF_NOM(g); });
        kit::Button& ok = dlg.button(475, 850, QStringLiteral("&Ok"), 120, 30, pick);
        ok.bitmap = ecf ? QStringLiteral("RES_OK") : QStringLiteral("ok");
        ok.setTooltip(QStringLiteral("Capturar Item"));
        kit::Button& ret = dlg.button(475, 980, QStringLiteral("&Retornar"), 120, 30, [&] { dlg.end(kit::IdCancel); });
        ret.bitmap = ecf ? QStringLiteral("RES_RET") : QStringLiteral("ret");
        ret.setTooltip(QStringLiteral("Retornar a Tela Anterior"));
        ret.cancel = true;
        dlg.exec();
    }
    if (picked) {
        // The table still stands on the picked row, so its code, padded to 19, becomes the buffer;
        // the field, when present, is reloaded and focused.
        QString& buf = ecf ? c.VP_CODECF : c.VP_CODREF;
        buf = code(t).leftJustified(kCodeWidth, QLatin1Char(' '));
        if (kit::Get* field = ecf ? c.OP_CODECF : c.OP_CODREF) {
            field->load();
            field->dialog().refresh();
            core::XSETFOCUS(*field);
        }
    }
    return picked;
}

bool check(RefCodes& c, bool ecf)
{
    xbase::Table& t = ecf ? *c.plaecf : *c.plaref;
    QString& buf = ecf ? c.VP_CODECF : c.VP_CODREF;
    QString& nameBuf = ecf ? c.VP_NOMECF : c.VP_NOMREF;
    // The buffer is brought to exactly 19 characters, padded or cut, before the look-up.
    const QString typed = buf.leftJustified(kCodeWidth, QLatin1Char(' ')).left(kCodeWidth);
    const bool blank = typed.trimmed().isEmpty();
    // The same exact look-up on both charts: a code that exists is taken whatever the
    // regime (the picker is the one that shows the company's rows).
    if (!blank && lookUpCode(t, typed, ecf, c.regime)) {
        buf = code(t).leftJustified(kCodeWidth, QLatin1Char(' '));
        nameBuf = name(t);
        showPicked(ecf ? c.OP_CODECF : c.OP_CODREF, ecf ? c.OP_NOMECF : c.OP_NOMREF, nameBuf);
        return true;
    }
    kit::MsgInfo(ecf ? QStringLiteral("Atenção conta Referenciada da ECF não encontrada !!!")
                     : QStringLiteral("Atenção conta Referenciada da ECD não encontrada !!!"),
                 kInfo);
    // On the ECF chart the picker goes through CONSUPLANO_ECF, which refuses a blank regime; it
    // returns true even without a pick, so a non-blank buffer is what counts as picked.
    const bool picked = ecf ? (CONSUPLANO_ECF(c) && !buf.trimmed().isEmpty()) : picker(c, false);
    // Only a blank field the picker leaves blank is accepted here; any other case returns false.
    if (blank && !picked) {
        // An account need not be mapped: a field left empty is accepted.
        nameBuf.clear();
        showPicked(ecf ? c.OP_CODECF : c.OP_CODREF, ecf ? c.OP_NOMECF : c.OP_NOMREF, nameBuf);
        return true;
    }
    return false;
}

} // namespace

RefChartView::RefChartView(xbase::Table& t, std::function<bool(const xbase::Table&)> include)
    : t_(t), include_(std::move(include))
{
}

// Stops on the first row the filter admits, or past the end when none is admitted.
void RefChartView::goTop()
{
    t_.goTop();
    while (!t_.eof() && !includes(t_))
        t_.skip();
}

// Rebuilds the cache from the whole table in its current order, then restores the record, keeping
// a past-end position past the end.
void RefChartView::reload()
{
    const uint32_t here = t_.recNo();
    const bool wasEof = t_.eof();
    rows_.clear();
    recnos_.clear();
    for (t_.goTop(); !t_.eof(); t_.skip()) {
        if (!includes(t_))
            continue;
        rows_.push_back({code(t_), name(t_), core::fieldText(t_, engine::fieldName(engine::RefChart::TIPOCON)),
                         shownDate(t_, engine::fieldName(engine::RefChart::DATAINI)),
                         shownDate(t_, engine::fieldName(engine::RefChart::DATAFIM))});
        recnos_.push_back(t_.recNo());
    }
    if (wasEof)
        t_.goTo(t_.recCount() + 1);
    else
        t_.goTo(here);
}

// Linear search for the current record; a record not in the view, or a past-end table, gives row
// 0.
int RefChartView::currentRow() const
{
    for (size_t i = 0; i < recnos_.size(); ++i)
        if (recnos_[i] == t_.recNo())
            return int(i);
    return 0;
}

// A row outside the cache is ignored and the record stays where it was.
void RefChartView::goTo(int row)
{
    if (row >= 0 && size_t(row) < recnos_.size())
        t_.goTo(recnos_[size_t(row)]);
}

QString RefChartView::cell(int row, int column) const
{
    // Out-of-range rows have empty cells.
    if (row < 0 || size_t(row) >= rows_.size())
        return QString();
    return rows_[size_t(row)].value(column);
}

// The ECD chart has no regime filter; the ECF screen takes the regime from App's VPLANECF.
void PLANOREF1() { screen(false, {}); }
void PLANOECF1() { screen(true, core::App::get().VPLANECF); }

// The four searches share one routine; the chart and its filter come from the grid.
bool PESQ_PLAREF_CTA(RefChartGrid& g) { return search(g, false); }
bool PESQ_PLAREF_NOM(RefChartGrid& g) { return search(g, true); }
bool PESQ_PLAECF_CTA(RefChartGrid& g) { return search(g, false); }
bool PESQ_PLAECF_NOM(RefChartGrid& g) { return search(g, true); }

void PLANOREFIMPRIMIR(RefChartGrid& g) { listing(g, QStringLiteral("Plano de Contas Referencial")); }
void PLANOECFIMPRIMIR(RefChartGrid& g) { listing(g, QStringLiteral("Plano de Contas Referencial ECF")); }

bool CHECKPLAREF(RefCodes& c) { return check(c, false); }
bool CHECKPLAECF(RefCodes& c) { return check(c, true); }

// Always true, whether or not a row was picked; the pick shows in VP_CODREF.
bool CONSUPLANO_REF(RefCodes& c)
{
    picker(c, false);
    return true;
}

bool CONSUPLANO_ECF(RefCodes& c)
{
    // Without a regime the ECF rows cannot be filtered, so the picker is not opened and false is
    // returned.
    if (c.regime.trimmed().isEmpty()) {
        kit::MsgInfo(kNoRegime, QStringLiteral("Atenção"));
        return false;
    }
    picker(c, true);
    return true;
}

// Replaces the hook; handing in an empty function turns printing off.
void setRefListing(RefListing fn) { listingHook() = std::move(fn); }
const RefListing& refListing() { return listingHook(); }

namespace {
// The data root and company folder as start-up leaves them, made without showing anything.
bool prepare(const kit::OperationContext& ctx, const QString& number, const QString& regime)
{
    core::setCompanyRegime(regime);  // before the company's tables are made
    return prepareCompanyRoot(ctx.root, number);
}

// Arguments: 0 is the code and 1 the regime, on company "01". Returns 2 when preparing fails, 1
// when a chart does not open, and 0 otherwise, whether the code was accepted or refused.
int runCheck(const kit::OperationContext& ctx, bool ecf)
{
    if (!prepare(ctx, QStringLiteral("01"), ctx.args.value(1)))
        return 2;
    core::TablePtr ref = core::USE(core::PLANOREF(), false);
    core::TablePtr ecft = core::USE(core::PLANOECF(), false);
    if (!ref || !ecft) {
        kit::MsgInfo(kInUseExclusive, kInfo);
        return 1;
    }
    RefCodes c;
    c.plaref = ref.get();
    c.plaecf = ecft.get();
    c.regime = ctx.args.value(1);
    (ecf ? c.VP_CODECF : c.VP_CODREF) = ctx.args.value(0).leftJustified(kCodeWidth, QLatin1Char(' '));
    const bool ok = ecf ? CHECKPLAECF(c) : CHECKPLAREF(c);
    kit::MsgInfo((ok ? QStringLiteral("aceito ") : QStringLiteral("recusado ")) +
                     (ecf ? c.VP_CODECF + QLatin1Char(' ') + c.VP_NOMECF : c.VP_CODREF + QLatin1Char(' ') + c.VP_NOMREF),
                 QStringLiteral("Escolhido"));
    ref.reset();
    ecft.reset();
    core::CLOSEALL();
    return 0;
}
} // namespace

// Registers the four operations, each preparing company "01" before running its routine.
void registerRefChartOperations()
{
    // PLANOREF1 / PLANOECF1 [regime]
    kit::registerOperation(QStringLiteral("PLANOREF1"), [](const kit::OperationContext& ctx) {
        if (!prepare(ctx, QStringLiteral("01"), {}))
            return 2;
        PLANOREF1();
        return 0;
    });
    kit::registerOperation(QStringLiteral("PLANOECF1"), [](const kit::OperationContext& ctx) {
        if (!prepare(ctx, QStringLiteral("01"), ctx.args.value(0)))
            return 2;
        PLANOECF1();
        return 0;
    });
    // CHECKPLAREF code / CHECKPLAECF code [regime]
    kit::registerOperation(QStringLiteral("CHECKPLAREF"), [](const kit::OperationContext& ctx) { return runCheck(ctx, false); });
    kit::registerOperation(QStringLiteral("CHECKPLAECF"), [](const kit::OperationContext& ctx) { return runCheck(ctx, true); });
}

} // namespace pemk::registers

#include "bookkeeping/grid.h"

#include "base/codepage.h"
#include "base/date.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_delete.h"
#include "bookkeeping/entries_extras.h"
#include "bookkeeping/entries_listing.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/entrybook.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "registers/histor.h"
#include "xbase/table.h"

#include <algorithm>
#include <optional>

namespace pemk::bookkeeping {

namespace {

const QString kInfo = QStringLiteral("Informação");
const QString kAttention = QStringLiteral("Atenção");
const QColor kLightBlue(202, 228, 255);

// A typed value read as a number ("7", " 07", "12ab" -> 12).
qint64 numberOf(const QString& typed)
{
    qint64 n = 0;
    for (QChar c : typed.trimmed()) {
        if (!c.isDigit() || n > 99999999)
            break;
        n = n * 10 + c.digitValue();
    }
    return n;
}

enum GridColumn { cLancam, cDia, cDebito, cNomeD, cCredito, cNomeC, cValorD, cValorC, cHis, cNomeH, cComple };

} // namespace

// ---- the rows ----

int GridRows::rowCount() const { return rows_.rowCount(); }
int GridRows::currentRow() const { return none_ ? -1 : rows_.currentRow(); }
void GridRows::goTo(int row)
{
    // Going to the row the cursor is shown on (as the edit of a cell does first) is no move
    // to another line: the cursor's line stays the one it was put on.
    const bool moved = none_ || row != rows_.currentRow();
    none_ = false;
    rows_.goTo(row);
    if (moved)
        line_ = rows_.recnoAt(rows_.currentRow());
}

const GridRows::Line& GridRows::line(int row) const
{
    static const Line none;
    if (row < 0 || row >= rows_.rowCount())
        return none;
    if (revision_ != rows_.revision()) {
        made_.clear();
        revision_ = rows_.revision();
    }
    if (const auto it = made_.find(row); it != made_.end())
        return it->second;
    const EntryRows::LineText e = rows_.lineAt(row);
    Line l;
    const base::Date date = base::Date::fromDtos(e.date);
    l.debitAccount = !e.contad.trimmed().isEmpty();
    l.creditAccount = !e.contac.trimmed().isEmpty();
    l.valord = e.valord;
    l.valorc = e.valorc;
    l.cells = {e.lancam,
               date.isNull() ? QString() : base::strZero(date.day(), 2),
               e.contad,
               e.nomeD,
               e.contac,
               e.nomeC,
               base::transform(l.valord, u"@E 999,999,999.99").trimmed(),
               base::transform(l.valorc, u"@E 999,999,999.99").trimmed(),
               e.histor,
               e.nomeH,
               e.comple.left(97).trimmed()};
    // A screen's worth at most is kept.
    if (made_.size() > 512)
        made_.clear();
    return made_.emplace(row, std::move(l)).first->second;
}

QString GridRows::cell(int row, int column) const { return line(row).cells.value(column); }

// ---- the cell saves ----

namespace {

xbase::Table& lote(GridScreen& g) { return *g.ctx.t.lote; }

// The grid shown again, with what another station changed meanwhile.
void redraw(GridScreen& g)
{
    g.ctx.rows.refresh();
    g.ctx.browse.refreshRows();
}

// Whether a line holds its number only: nothing keyed into it yet.
bool unkeyed(const engine::EntryLine& l)
{
    return QString::fromStdString(l.date).trimmed().isEmpty() && l.debit.trimmed().isEmpty() &&
           l.credit.trimmed().isEmpty() && l.debitAmount.isZero() && l.creditAmount.isZero() &&
           l.histor.trimmed().isEmpty() && l.complement.trimmed().isEmpty();
}

// The entry number of the line at `recno` when it is deleted in the file now (the file
// stays on its line); none while it lives.
std::optional<QString> deletedNumber(GridScreen& g, uint32_t recno)
{
    xbase::Table& t = lote(g);
    if (recno < 1 || recno > t.recCount())
        return std::nullopt;
    const uint32_t keep = t.eof() ? 0 : t.recNo();
    t.goTo(recno);
    std::optional<QString> number;
    if (t.isDeleted())
        number = engine::EntryBook(t).line().number;
    if (keep >= 1 && keep <= t.recCount())
        t.goTo(keep);
    return number;
}

bool deletedNow(GridScreen& g, uint32_t recno) { return deletedNumber(g, recno).has_value(); }

// The line the cursor was put on, deleted at another station and taken out of the list read
// again since, the cursor shown on another (`recno`): that one takes nothing meant for it.
// Then told, and the grid left with no line under its cursor.
bool cursorLineLost(GridScreen& g, uint32_t recno)
{
    const uint32_t was = g.grid.cursorLine();
    if (!was || was == recno)
        return false;
    const std::optional<QString> number = deletedNumber(g, was);
    if (!number)
        return false;
    kit::MsgAlert(engine::deletedElsewhere(*number), kAttention);
    g.grid.dropCursor();
    return true;
}

// Writes what `edit` makes of the current line, under its lock, and redraws with that
// line read again; false when there is no current line or its lock is refused (told).
// A line found deleted at another station (told) leaves the grid with no line under its
// cursor.
// The line stays on its row, under the cursor, until the cursor leaves it: only then do
// the day selection and the order take it elsewhere. A line another station appended and
// has not keyed anything into yet is that station's line being keyed: it takes nothing
// typed here, and is told as in use.
bool changeLine(GridScreen& g, const std::function<engine::EntryChange(const engine::EntryLine&)>& edit)
{
    const int row = g.grid.currentRow();
    if (row < 0 || row >= g.ctx.rows.rowCount()) {
        redraw(g);
        return false;
    }
    uint32_t recno = g.ctx.rows.recnoAt(row);
    if (cursorLineLost(g, recno)) {
        redraw(g);
        return false;
    }
    bool othersNewLine = false;
    EntryRows::Mark before;
    core::ScreenNotices notices;
    bool written = false;
    const FollowLine follow(g.ctx, recno);
    // Not stored (told): the line as stored, under the cursor.
    if (!throughFaults(g.ctx, [&] {
            before = g.ctx.rows.mark();
            if (!recno)  // gone with the index made anew: deleted elsewhere before
                return;
            const bool own = std::find(g.appended.begin(), g.appended.end(), recno) != g.appended.end();
            written = engine::EntryBook(lote(g)).change(
                recno,
                [&](const engine::EntryLine& stored) {
                    othersNewLine = !own && unkeyed(stored);
                    return othersNewLine ? engine::EntryChange{} : edit(stored);
                },
                notices);
        })
        || !recno) {
        redraw(g);
        return false;
    }
    if (othersNewLine)
        kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), kAttention);
    const bool done = written && !othersNewLine;
    bool lost = false;
    throughFaults(
        g.ctx,
        [&] {
            lost = !written && deletedNow(g, recno);
            afterLineWrite(g.ctx, recno, before, done, EntryRows::Place::KeepRow);
        },
        FaultsOf::Read);
    if (lost)
        g.grid.dropCursor();
    else if (done)
        g.grid.setCursorLine(recno);
    g.ctx.browse.refreshRows();
    return done;
}

// A line takes nothing before its date: the posting must never meet an undated
// entry (a line appended here starts without one).
bool dated(GridScreen& g)
{
    const int row = g.grid.currentRow();
    if (row < 0 || row >= g.ctx.rows.rowCount())
        return false;
    if (!g.grid.line(row).cells.value(cDia).isEmpty())
        return true;
    kit::MsgInfo(QStringLiteral("É Necessario digitar o dia do lançamento!"), kInfo);
    redraw(g);
    return false;
}

} // namespace

void CADLOT2_SALVADIA(GridScreen& g, const QString& value)
{
    const engine::Period& period = g.ctx.t.period;
    const qint64 n = numberOf(value);
    const QString dd = base::strZero(n, 2);
    const base::Date d = n >= 1 && n <= 31 ? base::Date(base::Date::fullYear(period.year()), period.month(),
                                                        static_cast<int>(n))
                                           : base::Date();
    if (d.isNull()) {
        kit::MsgAlert(dd + QStringLiteral(" - dia não existe no mês ") + period.mm(), QStringLiteral("Alerta"));
        redraw(g);
        return;
    }
    changeLine(g, [&](const engine::EntryLine&) {
        engine::EntryChange c;
        c.date = d.dtos();
        return c;
    });
}

namespace {

void saveAccount(GridScreen& g, const QString& value, bool button, bool debit)
{
    xbase::Table& pla = *g.ctx.t.pla;
    const engine::Mask& mask = g.ctx.t.mask;
    const QString& regime = g.ctx.t.regime;
    if (value.trimmed().isEmpty() && !button) {
        redraw(g);
        return;
    }
    if (!dated(g))
        return;
    QString& code = debit ? g.v.contad : g.v.contac;
    code = value.trimmed();
    if (button)
        debit ? PESQPLA2D(pla, mask, regime, g.v) : PESQPLA1C(pla, mask, regime, g.v);
    if (code.trimmed().isEmpty()) {  // nothing typed nor chosen: a line keeps its account
        redraw(g);
        return;
    }
    const bool ok = debit ? CHECKPLTD(pla, mask, regime, g.v) : CHECKPLTC(pla, mask, regime, g.v);
    changeLine(g, [&](const engine::EntryLine& stored) {
        engine::EntryChange c;
        if (ok && !code.trimmed().isEmpty()) {
            (debit ? c.debit : c.credit) = code;
            if (!debit && stored.debitAmount.cents() > 0)
                c.creditAmount = stored.debitAmount;
        }
        if (code.trimmed().isEmpty())  // refused (a synthetic account): the side's amount goes
            (debit ? c.debitAmount : c.creditAmount) = base::Money();
        return c;
    });
}

void saveAmount(GridScreen& g, const QString& value, bool debit)
{
    if (!dated(g))
        return;
    const std::optional<base::Money> m = base::Money::parse(value);
    if (!m) {
        redraw(g);
        return;
    }
    changeLine(g, [&](const engine::EntryLine& stored) {
        engine::EntryChange c;
        (debit ? c.debitAmount : c.creditAmount) = *m;
        if (!(debit ? stored.credit : stored.debit).isEmpty())
            (debit ? c.creditAmount : c.debitAmount) = *m;
        return c;
    });
}

} // namespace

void CADLOT2_SALVACONTAD(GridScreen& g, const QString& value, bool button) { saveAccount(g, value, button, true); }
void CADLOT2_SALVACONTAC(GridScreen& g, const QString& value, bool button) { saveAccount(g, value, button, false); }
void CADLOT2_SALVAVALORD(GridScreen& g, const QString& value) { saveAmount(g, value, true); }
void CADLOT2_SALVAVALORC(GridScreen& g, const QString& value) { saveAmount(g, value, false); }

void CADLOT2_SALVAHISTOR(GridScreen& g, const QString& value, bool button)
{
    if (value.trimmed().isEmpty() && !button) {
        redraw(g);
        return;
    }
    if (!dated(g))
        return;
    g.v.histor = value.trimmed().isEmpty() ? QStringLiteral("   ") : base::strZero(numberOf(value), 3);
    registers::HistorPick hp;
    hp.his = g.ctx.t.his.get();
    hp.VH_CODIGO = g.v.histor;
    if (button)
        registers::PESQHIS(hp);
    registers::CHECKHIS(hp);
    g.v.histor = hp.VH_CODIGO;
    g.v.nomeh = hp.VH_DESCRI;
    if (g.v.histor.trimmed().isEmpty()) {
        redraw(g);
        return;
    }
    changeLine(g, [&](const engine::EntryLine&) {
        engine::EntryChange c;
        c.histor = g.v.histor;
        return c;
    });
}

void CADLOT2_SALVACOMPLE(GridScreen& g, const QString& value)
{
    if (!dated(g))
        return;
    const bool done = changeLine(g, [&](const engine::EntryLine& stored) {
        engine::EntryChange c;
        c.complement = gridComplement(value.toUpper(), stored.complement);
        return c;
    });
    if (!done)
        return;
    if (kit::MsgYesNo(QStringLiteral("Deseja incluir um novo lançamento contábil?"), QStringLiteral("Pergunta")))
        CADLOT2_INCLUIR(g);
    else
        CADLOT2VIS(g.ctx);
    g.ctx.browse.refreshRows();
}

// ---- guard, append, delete ----

namespace {

// The cursor on the line at `recno`, else on the first row. The file always stands on a
// line the rows show, so that a cell typed goes into the line under the cursor.
void cursorTo(GridScreen& g, uint32_t recno)
{
    const int row = g.ctx.rows.rowOf(recno);
    g.grid.goTo(row >= 0 ? row : 0);
}

// The last line this screen appended that the file still holds (0: none). Lines other
// stations append are theirs to finish: this screen never answers for them.
uint32_t ownLastLine(GridScreen& g)
{
    xbase::Table& t = lote(g);
    for (auto it = g.appended.rbegin(); it != g.appended.rend(); ++it)
        if (*it >= 1 && *it <= t.recCount()) {
            t.goTo(*it);
            if (!t.isDeleted())
                return *it;
        }
    return 0;
}

} // namespace

bool CADLOT2_LIBERADO(GridScreen& g)
{
    xbase::Table& t = lote(g);
    const engine::EntryBook book(t);
    const bool none = g.grid.currentRow() < 0;
    const uint32_t was = book.onLine() ? t.recNo() : 0;
    const uint32_t cursorLine = g.grid.cursorLine();
    g.ctx.rows.clearFilter();
    g.ctx.rows.setTag("lote1");
    const uint32_t own = ownLastLine(g);
    QString fail;
    if (own) {
        const engine::EntryLine last = book.line();
        if (last.debit.isEmpty() && last.credit.isEmpty())
            fail = QStringLiteral("É Necessario digitar algum lançamento no Débito ou Crédito!");
        else if (last.histor.isEmpty())
            fail = QStringLiteral("É Necessario digitar algum histórico!");
        else if (last.debitAmount.cents() <= 0 && last.creditAmount.cents() <= 0)
            fail = QStringLiteral("É Necessario digitar algum valor no lançamento");
    }
    // Refused: the cursor on that line of this screen's; else back where it was (on no
    // line, when it stood on none).
    if (!fail.isEmpty() || !none)
        cursorTo(g, fail.isEmpty() ? was : own);
    if (fail.isEmpty() && !none)
        g.grid.setCursorLine(cursorLine);  // the cursor's line is still the one it was put on
    g.ctx.browse.refreshRows();
    if (!fail.isEmpty()) {
        kit::MsgInfo(fail, kInfo);
        return false;
    }
    return true;
}

void CADLOT2_INCLUIR(GridScreen& g)
{
    if (!CADLOT2_LIBERADO(g))
        return;
    xbase::Table& t = lote(g);
    engine::EntryBook book(t);
    uint32_t was = book.onLine() ? t.recNo() : 0;
    const FollowLine followWas(g.ctx, was);
    uint32_t cursorLine = g.grid.cursorLine();
    const FollowLine followCursor(g.ctx, cursorLine);
    g.ctx.rows.clearFilter();
    throughFaults(g.ctx, [&] { g.ctx.rows.setTag("lote1"); }, FaultsOf::Read);
    EntryRows::Mark before;
    std::optional<QString> added;
    if (!throughFaults(g.ctx, [&] {
            before = g.ctx.rows.mark();
            added = book.addEmpty();
        })) {
        // Not stored (told).
        redraw(g);
        return;
    }
    if (!added) {
        kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), kAttention);
        redraw(g);
        if (g.grid.currentRow() >= 0) {
            cursorTo(g, was);
            g.grid.setCursorLine(cursorLine);  // back where it was
        }
        g.ctx.browse.refreshRows();
        return;
    }
    // The cursor on the line appended here, whatever other stations appended meanwhile.
    uint32_t recno = t.recNo();
    const FollowLine follow(g.ctx, recno);
    g.appended.push_back(recno);
    throughFaults(g.ctx, [&] { g.ctx.rows.lineChanged(recno, before); }, FaultsOf::Read);
    cursorTo(g, recno);
    g.grid.setCursorLine(recno);  // also when the file stood on it already
    g.ctx.browse.setCurrentColumn(cDia);
    g.ctx.browse.refreshRows();
}

bool CADLOT2EXC(EntryContext& ctx) { return CADLOT1EXC(ctx); }

namespace {

// The cursor's line is the one it stands on now (after an action of this screen that moved
// it: a delete, an edit).
void settleCursor(GridScreen& g) { g.grid.setCursorLine(g.ctx.rows.recnoAt(g.grid.currentRow())); }

// Runs `act` on the line under the cursor; nothing without one. When that line turns out
// deleted at another station (`act` has told so), the grid is left with no line under its
// cursor.
void onLineUnderCursor(GridScreen& g, const std::function<bool()>& act)
{
    if (g.grid.currentRow() < 0)
        return;
    const uint32_t recno = lote(g).recNo();
    if (cursorLineLost(g, recno))
        return;
    if (act())
        settleCursor(g);
    else if (deletedNow(g, recno)) {
        g.ctx.rows.refresh();
        g.grid.dropCursor();
    }
}

} // namespace

void CADLOT2_REMOVER(GridScreen& g)
{
    onLineUnderCursor(g, [&] { return CADLOT2EXC(g.ctx); });
    redraw(g);
}
bool CADLOT2VIS(EntryContext& ctx) { return CADLOT1VIS(ctx); }
void CADLOT2REL(EntryContext& ctx) { CADLOT1REL(ctx); }
bool EXCINTERVAL2(EntryContext& ctx) { return EXCINTERVALO(ctx); }

// ---- order, search, day filter ----

void CADLOT2ORD(GridScreen& g, const QString& caption)
{
    g.TORDEM = caption;
    CADLOT1ORD(g.ctx, caption);
    settleCursor(g);
}

void CADLOT2PES(GridScreen& g)
{
    // An entry found is under the cursor, also when the grid stood on no line.
    const bool none = g.grid.currentRow() < 0;
    const uint32_t was = lote(g).recNo();
    CADLOT1PES(g.ctx, g.TORDEM);
    if (none && lote(g).recNo() != was)
        cursorTo(g, lote(g).recNo());
    // Nothing found (or the search cancelled): the cursor's line stays.
    if (lote(g).recNo() != was)
        settleCursor(g);
}
void CADLOT2SEL(GridScreen& g)
{
    // Cancelled, the cursor back on its row: the cursor's line stays.
    const uint32_t was = lote(g).recNo();
    CADLOT1SEL(g.ctx);
    if (lote(g).recNo() != was)
        settleCursor(g);
}

// ---- the screen ----

GridLayout gridLayout(int screenWidth)
{
    if (screenWidth > 1024)
        return {1150, 650, 565, 290};
    return {950, 650, 470, 290};
}

namespace {

QString gridTitle(const engine::Period& period)
{
    return QStringLiteral("Lançamento do Mês:") + period.mm() + QStringLiteral("/") + period.yy() + QStringLiteral(" ");
}

// Lines appended here and left without anything keyed (not even a date) go when the
// screen closes.
void dropEmptyAppended(GridScreen& g)
{
    engine::EntryBook book(lote(g));
    for (uint32_t recno : g.appended)
        book.removeUnkeyed(recno);
}

// The window's size follows the width of the screen; the difference button's picture is
// a file of the data root.
void showGrid(EntryTables& t, const QString& dataRoot, int screenWidth)
{
    const GridLayout size = gridLayout(screenWidth);
    EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
    GridRows source(rows);
    kit::Dialog dlg(gridTitle(t.period), size.windowWidth, size.windowHeight);
    kit::Browse& browse = dlg.browse(3, 1, size.gridWidth, size.gridHeight, source);
    browse.setName(QStringLiteral("Grade"));
    GridScreen g{EntryContext{t, rows, browse, &dlg}, source, EntryValues{}};
    // The lines appended here follow their records when the month's index is made anew.
    g.ctx.renumbered = [&g](const Renumbering& moved) {
        for (uint32_t& recno : g.appended)
            recno = moved(recno);
        // The cursor's line too; one deleted before the pack leaves no line under the cursor.
        if (const uint32_t line = g.grid.cursorLine()) {
            if (const uint32_t now = moved(line))
                g.grid.setCursorLine(now);
            else
                g.grid.dropCursor();
        }
    };
    g.v.contad = g.v.contac = QStringLiteral("      ");
    g.v.histor = QStringLiteral("   ");

    browse.font = kit::Font{QStringLiteral("Lucida Console"), 14, false};
    browse.fore = QColor(0, 0, 0);
    browse.back = kLightBlue;
    browse.cellCursor = true;
    browse.gridLines = true;

    const auto amountAbove0 = [&source](int row) {
        const GridRows::Line& l = source.line(row);
        return l.valord.cents() > 0 || l.valorc.cents() > 0;
    };
    struct Spec {
        const char* header;
        int width;
        const char* picture;
        int editWidth;
        bool button;
        Qt::Alignment align;
    };
    const Spec specs[] = {
        {"Lançam.", 60, "", 0, false, Qt::AlignLeft},
        {"Dia", 32, "@E 99", 2, false, Qt::AlignLeft},
        {"Débito", 76, "@E 999999", 6, true, Qt::AlignLeft},
        {"Conta Débito", 212, "", 0, false, Qt::AlignLeft},
        {"Crédito", 76, "@E 999999", 6, true, Qt::AlignLeft},
        {"Conta Crédito", 212, "", 0, false, Qt::AlignLeft},
        {"Valor Débito", 130, "@E 999,999,999.99", 14, false, Qt::AlignRight},
        {"Valor Crédito", 130, "@E 999,999,999.99", 14, false, Qt::AlignRight},
        {"His", 43, "@E 999", 3, true, Qt::AlignLeft},
        {"Descrição Hist.", 150, "", 0, false, Qt::AlignLeft},
        {"Complemento", 850, "@!", 97, false, Qt::AlignLeft},
    };
    for (const Spec& s : specs) {
        browse.addColumn(QString::fromUtf8(s.header), s.width, s.align);
        kit::Column& c = browse.column(static_cast<int>(browse.columns().size()) - 1);
        c.picture = QString::fromUtf8(s.picture);
        c.editWidth = s.editWidth;
        c.button = s.button;
        c.editWhen = [](int) { return false; };
    }
    const auto column = [&](GridColumn i) -> kit::Column& { return browse.column(i); };
    const auto always = [](int) { return true; };
    column(cDia).editWhen = always;
    column(cDia).save = [&](const QString& s, bool) { CADLOT2_SALVADIA(g, s); };
    column(cDebito).editWhen = always;
    column(cDebito).save = [&](const QString& s, bool b) { CADLOT2_SALVACONTAD(g, s, b); };
    column(cCredito).editWhen = always;
    column(cCredito).save = [&](const QString& s, bool b) { CADLOT2_SALVACONTAC(g, s, b); };
    column(cValorD).editWhen = [&source](int row) { return source.line(row).debitAccount; };
    column(cValorD).save = [&](const QString& s, bool) { CADLOT2_SALVAVALORD(g, s); };
    column(cValorC).editWhen = [&source](int row) { return source.line(row).creditAccount; };
    column(cValorC).save = [&](const QString& s, bool) { CADLOT2_SALVAVALORC(g, s); };
    column(cHis).editWhen = amountAbove0;
    column(cHis).save = [&](const QString& s, bool b) { CADLOT2_SALVAHISTOR(g, s, b); };
    column(cComple).editWhen = amountAbove0;
    column(cComple).save = [&](const QString& s, bool) { CADLOT2_SALVACOMPLE(g, s); };

    const auto afterAction = [&] {
        rows.refresh();
        browse.refreshRows();
        dlg.deferFocus(browse);
    };
    const auto guardedAction = [&](std::function<void()> action) {
        return [&, action] {
            if (!CADLOT2_LIBERADO(g)) {
                kit::MsgAlert(QStringLiteral("Atenção conserte o ultimo lançamento, para continuar operando o sistema!"),
                              kAttention);
                afterAction();
                return;
            }
            action();
            afterAction();
        };
    };
    const auto plain = [&](std::function<void()> action) {
        return [&, action] {
            action();
            afterAction();
        };
    };
    // "&Edição" edits the line under the cursor: the guard walks the file, and a line
    // deleted at another station is then named by the edit, never swapped for another.
    const auto editLine = [&] {
        xbase::Table& file = lote(g);
        if (source.currentRow() < 0)
            return;  // no line under the cursor
        const uint32_t recno = file.eof() || file.recNo() > file.recCount() ? 0 : file.recNo();
        guardedAction([&, recno] {
            if (recno)
                file.goTo(recno);
            onLineUnderCursor(g, [&] { return CADLOT2ALT(g.ctx); });
        })();
    };
    struct ButtonSpec {
        const char* caption;
        const char* name;
        QString bitmap;
        const char* tooltip;
        std::function<void()> action;
    };
    // Each button its own picture; "Di&ferença" the data root's file "receita"
    // (the kit draws one of that name where the file is missing).
    const ButtonSpec buttons[] = {
        {"&Digitação", "", QStringLiteral("RES_INCLUIR"), "Digitar Lançamento",
         guardedAction([&] { CADLOT2INC(g.ctx); })},
        {"&Edição", "", QStringLiteral("RES_ALTERAR"), "Editar Lançamento", [&] { editLine(); }},
        {"E&xcluir", "", QStringLiteral("RES_EXCLUIR"), "Excluir Registro",
         plain([&] { onLineUnderCursor(g, [&] { return CADLOT2EXC(g.ctx); }); })},
        {"Di&ferença", "", base::pathInside(dataRoot, QStringLiteral("receita")), "Exibir Diferenças",
         guardedAction([&] { CADLOT2VIS(g.ctx); })},
        {"&Imprimir", "", QStringLiteral("RES_IMPRIMIR"), "Listar Lançamento", guardedAction([&] { CADLOT2REL(g.ctx); })},
        {"&Pesquisar", "", QStringLiteral("RES_PESQUISA"), "Pesquisar Lançamento",
         guardedAction([&] { CADLOT2PES(g); })},
        {"Selecionar\nData", "Selecionar Data", QString(), "Selecionar Data", plain([&] { CADLOT2SEL(g); })},
        {"Sai&r", "", QStringLiteral("RES_SAIDA"), "Sair do Lançamento", [&] { dlg.end(kit::IdCancel); }},
        {"Excluir\nIntervalo", "Excluir Intervalo", QStringLiteral("RES_EXCINTERVALO"),
         "Excluir Intervalo dos Registros", plain([&] {
             // Once the interval is deleted (the list read again), the lines deleted here
             // are no one else's doing; cancelled, the cursor's line stays.
             const int read = g.ctx.rows.generation();
             if (EXCINTERVAL2(g.ctx) && g.ctx.rows.generation() != read)
                 settleCursor(g);
         })},
    };
    int col = 1;
    for (const ButtonSpec& s : buttons) {
        kit::Button& b = dlg.button(300, col, QString::fromUtf8(s.caption), 40, 17, s.action);
        b.bitmap = s.bitmap;
        b.setTooltip(QString::fromUtf8(s.tooltip));
        if (*s.name)
            b.setName(QString::fromUtf8(s.name));
        b.font = kit::Font{QStringLiteral("Times New Roman"), 0, false};
        if (QString::fromUtf8(s.caption) == QStringLiteral("&Imprimir") && !entryListing())
            b.when = [] { return false; };  // the listing's printing is not installed
        col += 42;
    }
    dlg.say(300, col + 4, QStringLiteral("Ordem Pesquisa"), 80, 14);
    kit::Combo& order = dlg.combo(300, col + 86, {QStringLiteral("Lançamento"), QStringLiteral("Data")}, 0, 90, 60);
    order.setName(QStringLiteral("Ordem Pesquisa"));
    order.onChange = [&](int i) {
        CADLOT2ORD(g, order.items()[i]);
        browse.refreshRows();
    };

    // The numeric keypad's plus appends a line, its minus deletes the current one.
    dlg.onKey = [&](int key, Qt::KeyboardModifiers mods) {
        if (!(mods & Qt::KeypadModifier))
            return false;
        if (key == Qt::Key_Plus) {
            CADLOT2_INCLUIR(g);
            dlg.setFocus(browse);
            return true;
        }
        if (key == Qt::Key_Minus) {
            CADLOT2_REMOVER(g);
            dlg.setFocus(browse);
            return true;
        }
        return false;
    };
    dlg.onInit = [&] { dlg.setFocus(browse); };
    dlg.exec();
    dropEmptyAppended(g);
}

} // namespace

void CADLOT2()
{
    const core::App& app = core::App::get();
    const QString dataRoot = app.TMAE;
    const int screenWidth = app.RESVER;
    std::optional<EntryTables> t = openEntryMonth(app);
    if (!t)
        return;
    try {
        showGrid(*t, dataRoot, screenWidth);
    } catch (...) {
        core::CLOSEALL();
        throw;
    }
    core::CLOSEALL();
}

} // namespace pemk::bookkeeping

#include "bookkeeping/entries_dialog.h"

#include "base/codepage.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_delete.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/indexes.h"
#include "core/shared.h"
#include "engine/entrybook.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "core/schema.h"
#include "core/tables.h"
#include "registers/accountcode.h"
#include "registers/accountdlg.h"
#include "registers/accountsearch.h"
#include "registers/chartrules.h"
#include "registers/histor.h"
#include "xbase/cdx.h"
#include "xbase/field.h"
#include "xbase/table.h"

#include <algorithm>
#include <functional>

namespace pemk::bookkeeping {

namespace {

const QString kInfo = QStringLiteral("Informação");

// A code read as a number, zero-filled to six digits.
QString sixDigits(const QString& code)
{
    qint64 n = 0;
    for (QChar c : code.trimmed()) {
        if (!c.isDigit() || n > 99999999)
            break;
        n = n * 10 + c.digitValue();
    }
    return base::strZero(n, 6);
}

// ---- the account pickers ----

// The chart as the pickers list it: reduced code, masked classified code, name, group.
class PickerRows : public kit::RowSource {
public:
    PickerRows(xbase::Table& chart, const engine::Mask& mask) : chart_(chart), rec_(chart), src_(chart, mask) {}
    int rowCount() const override { return src_.rowCount(); }
    int currentRow() const override { return src_.currentRow(); }
    void goTo(int row) override { src_.goTo(row); }
    QString cell(int row, int column) const override
    {
        switch (column) {
        case 0: return src_.cell(row, 1);
        case 1: return src_.cell(row, 0);
        case 2: return src_.cell(row, 2);
        default: {
            const uint32_t keep = chart_.recNo();
            src_.goTo(row);
            const QString g = rec_.text(engine::Chart::P_GRUPO);
            if (keep >= 1 && keep <= chart_.recCount())
                chart_.goTo(keep);
            return g;
        }
        }
    }
    QStringList orders() const override { return src_.orders(); }
    int currentOrder() const override { return src_.currentOrder(); }
    void setOrder(int order) override { src_.setOrder(order); }
    registers::ChartSource& chartSource() { return src_; }

private:
    xbase::Table& chart_;
    engine::ChartRecord rec_;
    mutable registers::ChartSource src_;
};

enum class Side { Debit, Credit };

QString syntheticMessage(xbase::Table& pla, const engine::Mask& mask)
{
    const engine::ChartRecord account(pla);
    return account.text(engine::Chart::P_CODIGO) + QStringLiteral(" - Conta sintetica") + QStringLiteral("\r\n") +
           registers::MASCARA(account.text(engine::Chart::P_CODCTA), mask, pla).trimmed() +
           QStringLiteral(" ") + account.text(engine::Chart::P_NOME);
}

bool isSynthetic(xbase::Table& pla, const engine::Mask& mask)
{
    return registers::SINTET(engine::ChartRecord(pla).text(engine::Chart::P_CODCTA), mask);
}

// Takes the account the chart stands on as the side's code and name.
void takeAccount(xbase::Table& pla, QString& code, QString& name)
{
    const engine::ChartRecord account(pla);
    code = account.text(engine::Chart::P_CODIGO);
    name = account.text(engine::Chart::P_NOME);
}

// The picker dialog; true when an account was chosen (the chart stands on it).
bool pickAccount(xbase::Table& pla, const engine::Mask& mask, const QString& regime, int groupWidth)
{
    pla.setOrder("plano3");
    pla.goTop();
    PickerRows rows(pla, mask);
    kit::Dialog dlg(QStringLiteral("Consulta de Plano de Contas"), 800, 470);
    kit::Browse& grid = dlg.browse(10, 10, 640, 450, rows);
    grid.addColumn(QStringLiteral("Codigo"), 50);
    grid.addColumn(QStringLiteral("Conta"), 90);
    grid.addColumn(QStringLiteral("Nome Conta"), 300);
    grid.addColumn(QStringLiteral("Grupo"), groupWidth);
    // Rows alternately green (an even position in the order, counted from 1) and grey.
    grid.rowColours = [](int row) {
        const bool even = (row + 1) % 2 == 0;
        return kit::CellColours{{}, even ? QColor(190, 215, 190) : QColor(230, 230, 230), {}, {}};
    };
    grid.onActivate = [&] { dlg.end(kit::IdOk); };
    dlg.orderSelector(10, 660, 120, 20, grid);
    // Each button with the picture of what it does, one every 30 pixels down.
    const auto button = [&](int row, const char* caption, const char* bitmap, const char* tip,
                            std::function<void()> fn) {
        kit::Button& b = dlg.button(row, 660, QString::fromUtf8(caption), 120, 26, std::move(fn));
        b.bitmap = QString::fromLatin1(bitmap);
        b.setTooltip(QString::fromUtf8(tip));
        return &b;
    };
    button(40, "&Conta", "RES_LUPA", "Pesquisar Conta", [&] { registers::PESQPLACTA(pla, grid); });
    button(70, "No&me", "RES_PESQUISA", "Pesquisar Nome", [&] { registers::PESQPLANOM(pla, grid); });
    button(100, "&Trecho", "RES_lupa2", "Pesquisar Trecho", [&] { registers::PESQPLATRE(pla, grid); });
    // The chart's account dialogs, with the referential charts they check open meanwhile.
    const auto accountDialog = [&](void (*fn)(registers::AccountTables&, const registers::AccountGridRefresh&)) {
        core::TablePtr plaref = core::USE(core::PLANOREF(), false);
        core::TablePtr plaecf = core::USE(core::PLANOECF(), false);
        if (!plaref || !plaecf) {
            kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInfo);
            dlg.setFocus(grid);
            return;
        }
        registers::AccountTables at{&pla, plaref.get(), plaecf.get(), mask, regime};
        fn(at, [&] {
            rows.chartSource().reload();
            grid.refreshRows();
            dlg.setFocus(grid);
        });
    };
    button(130, "&Incluir", "RES_INCLUIR", "Incluir Registro", [=] { accountDialog(registers::CONSUPLA1INC); });
    button(160, "&Alterar", "RES_ALTERAR", "Alterar Registro", [=] { accountDialog(registers::CONSUPLA1ALT); });
    button(190, "Sai&r", "RES_SAIDA", "Sair da Consulta", [&] { dlg.end(kit::IdCancel); });
    dlg.onInit = [&] { dlg.setFocus(grid); };
    return dlg.exec() == kit::IdOk && !pla.eof();
}

bool picker(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v, Side side, int groupWidth,
            bool refuseSynthetic)
{
    if (!pickAccount(pla, mask, regime, groupWidth))
        return false;
    QString& code = side == Side::Debit ? v.contad : v.contac;
    QString& name = side == Side::Debit ? v.nomed : v.nomec;
    if (refuseSynthetic && isSynthetic(pla, mask)) {
        kit::MsgInfo(syntheticMessage(pla, mask), kInfo);
        code = QStringLiteral("      ");
        return false;
    }
    takeAccount(pla, code, name);
    return true;
}

bool checkAccount(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v, Side side)
{
    QString& code = side == Side::Debit ? v.contad : v.contac;
    QString& name = side == Side::Debit ? v.nomed : v.nomec;
    code = sixDigits(code);
    pla.setOrder("plano2");
    if (!pla.seek(code.toStdString())) {
        kit::MsgInfo(QStringLiteral("Codigo Reduzido não encontrado !!!"), kInfo);
        // The side's picker (PESQPLA2D, PESQPLA1C); the account the chart then stands
        // on is taken, and checked below once (the credit picker's own synthetic
        // message would otherwise show twice).
        pickAccount(pla, mask, regime, 20);
        if (pla.eof()) {  // an empty chart: nothing to take
            code = QStringLiteral("      ");
            name.clear();
            return false;
        }
    }
    if (isSynthetic(pla, mask)) {
        kit::MsgInfo(syntheticMessage(pla, mask), kInfo);
        code = QStringLiteral("      ");
        name.clear();
        return false;
    }
    takeAccount(pla, code, name);
    return true;
}

} // namespace

bool CHECKPLTD(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v)
{
    if (v.contad.trimmed().isEmpty())
        return true;
    return checkAccount(pla, mask, regime, v, Side::Debit);
}

bool CHECKPLTC(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v)
{
    if (v.contac.trimmed().isEmpty()) {
        if (!v.contad.trimmed().isEmpty())
            return true;
        kit::MsgInfo(QStringLiteral("É Necessario digitar algum codigo no Débito ou no Crédito"), kInfo);
        return false;
    }
    return checkAccount(pla, mask, regime, v, Side::Credit);
}

bool PESQPLATD(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v)
{
    return picker(pla, mask, regime, v, Side::Debit, 25, false);
}
bool PESQPLATC(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v)
{
    return picker(pla, mask, regime, v, Side::Credit, 20, false);
}
bool PESQPLA2D(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v)
{
    return picker(pla, mask, regime, v, Side::Debit, 20, false);
}
bool PESQPLA1C(xbase::Table& pla, const engine::Mask& mask, const QString& regime, EntryValues& v)
{
    return picker(pla, mask, regime, v, Side::Credit, 20, true);
}

QString weekdayName(const base::Date& d)
{
    static const char* names[] = {"Domingo", "Segunda", "Terca", "Quarta", "Quinta", "Sexta", "Sabado"};
    const int dow = d.dow();
    return dow >= 1 && dow <= 7 ? QString::fromLatin1(names[dow - 1]) : QString();
}

bool COLMESANO(const engine::Period& period, EntryValues& v)
{
    const QString t = v.day.trimmed();
    bool ok = false;
    const int day = t.toInt(&ok);
    if (!ok || day < 1 || day > 31)
        return false;
    const base::Date d(base::Date::fullYear(period.year()), period.month(), day);
    if (d.isNull())
        return false;
    v.day = base::strZero(day, 2);
    v.date = d;
    v.weekday = weekdayName(d);
    return true;
}

bool SOMADATA(xbase::Table& lote, EntryValues& v)
{
    const engine::DaySums sums = engine::EntryBook(lote).daySums(v.date.dtos(), engine::DayCount::EveryAmount);
    v.dayDebit = sums.debits;
    v.dayCredit = sums.credits;
    v.dayDifference = sums.difference();
    return true;
}

bool VALIVAL(EntryValues& v)
{
    const bool d = !v.contad.trimmed().isEmpty();
    const bool c = !v.contac.trimmed().isEmpty();
    if (c && !d) {
        v.valord = {};
        v.valorc = v.amount;
    } else if (d && !c) {
        v.valord = v.amount;
        v.valorc = {};
    } else if (d && c) {
        v.valord = v.amount;
        v.valorc = v.amount;
    }
    return true;
}

namespace {

enum class Mode { New, Edit };

// A picked account: its code field shows it and takes the focus.
void showPicked(kit::Dialog& dlg, kit::Get& code)
{
    code.load();
    dlg.refresh();
    dlg.setFocus(code);
}

// The entry dialog of the entry screen; IdOk once every confirmation check passed.
int entryDialog(EntryContext& ctx, EntryValues& v, Mode mode)
{
    const bool grid = ctx.grid != nullptr;
    xbase::Table& pla = *ctx.t.pla;
    const engine::Mask& mask = ctx.t.mask;
    const QString& regime = ctx.t.regime;
    xbase::Table& lote = *ctx.t.lote;
    const QString title = QStringLiteral("LANÇAMENTOS DO MES:") + ctx.t.period.mm() + QStringLiteral("/") + ctx.t.period.yy() +
                          (mode == Mode::New ? QStringLiteral("  - Digitação") : QStringLiteral("  - Alterar"));
    kit::Dialog dlg(title, 485, 270);
    kit::Say* finalSay = nullptr;  // the day's difference, maroon when debits exceed credits
    dlg.group(5, 5, 475, 225);
    dlg.say(15, 15, QStringLiteral("Lançamento"));
    dlg.say(15, 90, [&] { return v.number; }, 60, 14).setName(QStringLiteral("Número"));
    if (mode == Mode::New && !grid) {
        dlg.say(15, 170, QStringLiteral("Saldo do Dia:"));
        const auto figure = [&](int col, const char* caption, const char* name, base::Money* m) {
            dlg.say(15, col, QString::fromUtf8(caption));
            // Each figure under its caption, clear of the next one.
            kit::Say& s = dlg.say(28, col, [m] { return base::transform(m->abs(), u"@E 999999,999.99"); }, 68, 14);
            s.setName(QString::fromUtf8(name));
            return &s;
        };
        kit::Say* sd = figure(250, "Débito", "Saldo Débito", &v.dayDebit);
        kit::Say* sc = figure(320, "Crédito", "Saldo Crédito", &v.dayCredit);
        kit::Say* sf = figure(390, "Final", "Saldo Final", &v.dayDifference);
        sd->fore = QColor(128, 0, 0);
        sc->fore = QColor(0, 0, 128);
        sf->fore = QColor(0, 0, 128);
        finalSay = sf;
    }
    // The figures of the day the field shows, with the difference maroon when debits
    // exceed credits. They are current from the start: the next entry opens on the day
    // of the last one, and they count it.
    const auto dayFigures = [&] {
        EntryValues shown = v;
        const bool summed = COLMESANO(ctx.t.period, shown) &&
                            throughFaults(ctx, [&] { SOMADATA(lote, shown); }, FaultsOf::Read);
        if (!summed)
            shown.dayDebit = shown.dayCredit = shown.dayDifference = {};
        v.dayDebit = shown.dayDebit;
        v.dayCredit = shown.dayCredit;
        v.dayDifference = shown.dayDifference;
        finalSay->fore = v.dayDifference.cents() > 0 ? QColor(128, 0, 0) : QColor(0, 0, 128);
    };
    if (finalSay)
        dayFigures();
    dlg.say(45, 15, QStringLiteral("Dia"));
    kit::Get& day = dlg.get(45, 90, kit::bind(v.day, 2), QStringLiteral("99"), 25, 16);
    day.setName(QStringLiteral("Dia"));
    dlg.say(45, 130, [&] { return v.weekday; }, 80, 14).setName(QStringLiteral("Semana"));

    const auto account = [&](int row, const char* caption, const char* key, QString& code, QString& name,
                             std::function<bool()> valid, std::function<bool()> pick) {
        dlg.say(row, 15, QString::fromUtf8(caption));
        dlg.say(row, 70, QString::fromUtf8(key));
        kit::Get& g = dlg.get(row, 90, kit::bind(code, 6), QStringLiteral("999999"), 60, 16);
        g.setName(QString::fromUtf8(caption));
        g.valid = [&dlg, valid] {
            const bool ok = valid();
            dlg.refresh();
            return ok;
        };
        kit::Get* field = &g;
        kit::Button& b = dlg.button(row, 155, QString(), 18, 16, [&dlg, pick, field] {
            if (pick())
                showPicked(dlg, *field);
        });
        b.bitmap = QStringLiteral("RES_LUPA2");
        b.tabStop = false;
        b.setName(QString::fromUtf8(caption) + QStringLiteral(" lupa"));
        dlg.say(row, 180, [&name] { return name; }, 290, 14).setName(QStringLiteral("Nome ") +
                                                                     QString::fromUtf8(caption));
        return &g;
    };
    kit::Get* debit = account(70, "Débito", "F2", v.contad, v.nomed, [&] { return CHECKPLTD(pla, mask, regime, v); },
                              [&] { return grid ? PESQPLA2D(pla, mask, regime, v) : PESQPLATD(pla, mask, regime, v); });
    kit::Get* credit = account(95, "Crédito", "F3", v.contac, v.nomec, [&] { return CHECKPLTC(pla, mask, regime, v); },
                               [&] { return grid ? PESQPLA1C(pla, mask, regime, v) : PESQPLATC(pla, mask, regime, v); });

    dlg.say(120, 15, QStringLiteral("Valor"));
    kit::Get& amount = dlg.get(120, 90, kit::bind(v.amount), QStringLiteral("@E 99,999,999.99"), 100, 16);
    amount.setName(QStringLiteral("Valor"));
    amount.valid = [&] {
        if (mode == Mode::Edit)
            VALIVAL(v);
        if (v.amount.cents() == 0)
            return false;
        VALIVAL(v);
        dlg.refresh();
        return true;
    };
    if (mode == Mode::New)
        dlg.say(120, 200, QStringLiteral("D - "));
    dlg.say(120, 225, [&] { return base::transform(v.valord, u"@E 99,999,999.99"); }, 100, 14)
        .setName(QStringLiteral("Valor Débito"));
    if (mode == Mode::New)
        dlg.say(120, 330, QStringLiteral("C - "));
    dlg.say(120, 355, [&] { return base::transform(v.valorc, u"@E 99,999,999.99"); }, 100, 14)
        .setName(QStringLiteral("Valor Crédito"));

    registers::HistorPick hp;
    hp.his = ctx.t.his.get();
    dlg.say(145, 15, QStringLiteral("Histórico"));
    dlg.say(145, 70, QStringLiteral("F4"));
    kit::Get& hist = dlg.get(145, 90, kit::bind(v.histor, 3), QStringLiteral("999"), 35, 16);
    hist.setName(QStringLiteral("Histórico"));
    const auto historLookup = [&](bool check) {
        hp.VH_CODIGO = v.histor;
        hp.OH_CODIGO = &hist;
        if (check)
            registers::CHECKHIS(hp);
        else
            registers::PESQHIS(hp);
        v.histor = hp.VH_CODIGO;
        v.nomeh = hp.VH_DESCRI;
        dlg.refresh();
        return true;
    };
    hist.valid = [&] { return historLookup(!v.histor.trimmed().isEmpty()); };
    kit::Button& hb = dlg.button(145, 130, QString(), 18, 16, [&] { historLookup(false); });
    hb.bitmap = QStringLiteral("RES_LUPA2");
    hb.tabStop = false;
    hb.setName(QStringLiteral("Histórico lupa"));
    dlg.say(145, 155, [&] { return v.nomeh; }, 300, 14).setName(QStringLiteral("Nome Histórico"));

    dlg.say(170, 15, QStringLiteral("Complemento"));
    dlg.get(170, 90, kit::bind(v.comple1, 50), QStringLiteral("@!"), 380, 16).setName(QStringLiteral("Complemento"));
    dlg.get(192, 90, kit::bind(v.comple2, grid ? 47 : 50), QStringLiteral("@!"), mode == Mode::Edit ? 372 : 380, 16)
        .setName(QStringLiteral("Complemento 2"));

    // F2, F3 and F4 open the pickers and the lookup once a day was accepted (ATIVAFS), from
    // any window of the program, until the keying releases them (releaseEntryKeys). A
    // later dialog of the same keying takes them over at once.
    const auto bindKeys = [&] {
        kit::bindProgramKey(Qt::Key_F2, [&] {
            if (PESQPLATD(pla, mask, regime, v))
                showPicked(dlg, *debit);
            dlg.refresh();
        });
        kit::bindProgramKey(Qt::Key_F3, [&] {
            if (PESQPLATC(pla, mask, regime, v))
                showPicked(dlg, *credit);
            dlg.refresh();
        });
        kit::bindProgramKey(Qt::Key_F4, [&] {
            historLookup(false);
            dlg.refresh();
        });
    };
    struct KeysKept {
        // The keys stay bound past this dialog, but no longer reach its state.
        ~KeysKept()
        {
            for (int k : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4})
                if (kit::programKeyBound(k))
                    kit::bindProgramKey(k, {});
        }
    } keysKept;
    if (kit::programKeyBound(Qt::Key_F2))
        bindKeys();

    day.valid = [&] {
        if (!COLMESANO(ctx.t.period, v))
            return false;
        bindKeys();
        if (finalSay)
            dayFigures();
        dlg.refresh();
        return true;
    };

    dlg.okButton(240, 150, [&] {
        const bool noD = v.contad.trimmed().isEmpty();
        const bool noC = v.contac.trimmed().isEmpty();
        QString fail;
        if (noD && noC)
            fail = QStringLiteral("É Necessario digitar algum lançamento no Débito ou Crédito");
        else if (v.amount.cents() == 0)
            fail = QStringLiteral("É Necessario digitar algum valor no lançamento");
        else if (mode == Mode::New && !noD && v.contad.trimmed().size() < 6)
            fail = QStringLiteral("Codigo Reduzido Débito Está Incompleto, Após o Lançamento do Codigo Tecle ENTER "
                                  "ate o Final do Lançamento");
        else if (mode == Mode::New && !noC && v.contac.trimmed().size() < 6)
            fail = QStringLiteral("Codigo Reduzido Crédito Está Incompleto, Após o Lançamento do Codigo Tecle ENTER "
                                  "ate o Final do Lançamento");
        if (!fail.isEmpty()) {
            kit::MsgInfo(fail, kInfo);
            if (mode == Mode::Edit)
                dlg.end(kit::IdCancel + 2);  // refused: ends the edit
            return;
        }
        dlg.end(kit::IdOk);
    });
    if (mode == Mode::New && !grid) {
        dlg.cancelButton(240, 260);
    } else {
        // The edit's (and the grid's) "&Cancela" checks the field being left first.
        kit::Button& c = dlg.button(240, 260, QStringLiteral("&Cancela"), 50, 17, [&] { dlg.end(kit::IdCancel); });
        c.bitmap = QStringLiteral("RES_CANCELA");
    }
    return dlg.exec();
}

// The line the dialog's values make; the complement as both lines join.
engine::EntryLine entryLine(const EntryValues& v)
{
    engine::EntryLine l;
    l.number = v.number;
    l.date = v.date.dtos();
    l.debit = v.contad;
    l.credit = v.contac;
    l.debitAmount = v.valord;
    l.creditAmount = v.valorc;
    l.histor = v.histor;
    l.complement = v.comple1.trimmed() + v.comple2.trimmed();
    return l;
}

} // namespace

QString gridComplement(const QString& typed, const QString& stored)
{
    const QString t = typed.trimmed();
    if (stored.mid(97, 3) != QStringLiteral("#E#"))
        return t;
    return base::padRight(t.left(97), 97) + QStringLiteral("#E#");
}

bool lineDeletedElsewhere(EntryContext& ctx, uint32_t recno)
{
    xbase::Table& lote = *ctx.t.lote;
    if (recno < 1 || recno > lote.recCount())
        return false;
    lote.goTo(recno);  // as stored now, whatever was read before
    if (!lote.isDeleted())
        return false;
    kit::MsgAlert(engine::deletedElsewhere(engine::EntryBook(lote).line().number), QStringLiteral("Atenção"));
    ctx.rows.reload();
    return true;
}

void afterLineWrite(EntryContext& ctx, uint32_t recno, const EntryRows::Mark& before, bool written,
                    EntryRows::Place place)
{
    xbase::Table& lote = *ctx.t.lote;
    if (!written && recno >= 1 && recno <= lote.recCount()) {
        lote.goTo(recno);
        if (lote.isDeleted()) {
            ctx.rows.reload();
            return;
        }
    }
    ctx.rows.lineChanged(recno, before, place);
}

Renumbering::Renumbering(const std::vector<bool>& deleted)
{
    to_.assign(deleted.size(), 0);
    uint32_t next = 0;
    for (size_t n = 1; n < deleted.size(); ++n)
        to_[n] = deleted[n] ? 0 : ++next;
    gone_ = deleted.empty() ? 0 : uint32_t(deleted.size() - 1) - next;
}

uint32_t Renumbering::operator()(uint32_t recno) const
{
    if (to_.empty())
        return recno;
    return recno < to_.size() ? to_[recno] : recno - gone_;
}

namespace {

// The month's index made anew beside the open screen (see throughFaults); false when it
// could not be made (told by its rebuild).
bool remakeMonthIndex(EntryContext& ctx)
{
    xbase::Table& lote = *ctx.t.lote;
    const int order = lote.order();
    const uint32_t current = lote.eof() ? 0 : lote.recNo();
    // The deleted marks as the pack will find them: the records read one by one, in no
    // order (the index is not to be trusted).
    std::vector<bool> deleted(size_t(lote.recCount()) + 1, false);
    lote.setOrder(0);
    for (uint32_t n = 1; n < deleted.size(); ++n) {
        lote.goTo(n);
        deleted[n] = lote.isDeleted();
    }
    lote.close();
    bool made = false;
    xbase::OpenStatus reopened = xbase::OpenStatus::InUse;
    try {
        made = core::remakeIndexBeside(ctx.t.period);
    } catch (const xbase::IoError& e) {
        // The table itself could not be written on its way to the rebuild (a full disk).
        kit::MsgStop(engine::notWrittenText(e.error(), engine::kNothingChanged), QStringLiteral("Atenção"));
    }
    try {
        reopened = lote.reopen();
    } catch (const xbase::IoError& e) {
        kit::MsgStop(engine::notWrittenText(e.error(), engine::kNothingChanged), QStringLiteral("Atenção"));
    }
    if (reopened != xbase::OpenStatus::Ok) {
        // Taken exclusively elsewhere in the meantime, or not to be opened: as the check
        // meets a file it cannot have.
        kit::MsgAlert(QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! "),
                      QStringLiteral("Atenção "));
        throw core::ProgramExit{0};
    }
    Renumbering moved;
    if (made) {
        moved = Renumbering(deleted);
        lote.setOrder(order);
        if (ctx.renumbered)
            ctx.renumbered(moved);
    }
    if (const uint32_t now = moved(current))
        lote.goTo(now);
    ctx.rows.reload();
    ctx.browse.refreshRows();
    return made;
}

} // namespace

bool throughFaults(EntryContext& ctx, const std::function<void()>& save, FaultsOf what)
{
    for (int remade = 0;; ++remade) {
        // An index a rebuild could not make (a full disk) is tried again first: nothing
        // seeks without it.
        if (ctx.t.lote->isOpen() && !ctx.t.lote->hasIndex() && !remakeMonthIndex(ctx))
            return false;
        int error = 0;
        try {
            save();
            return true;
        } catch (const xbase::IndexDamaged& e) {
            // Met before anything of the save was written.
            if (!ctx.t.lote->isOpen() || e.table() != ctx.t.lote->path())
                throw;
        } catch (const xbase::IoError& e) {
            error = e.error();
        }
        // A station stopped in the middle of a change again and again: not tried further.
        if (!error && remade == 3)
            error = EIO;
        if (error && what == FaultsOf::Save)
            kit::MsgStop(engine::notWrittenText(error, engine::kNothingChanged), QStringLiteral("Atenção"));
        // An index change of this station's refused half-way leaves the index marked: made
        // anew, so that the screen can go on reading it.
        xbase::Table& lote = *ctx.t.lote;
        if (error && !(lote.isOpen() && xbase::CdxFile::markedFile(xbase::Table::indexPath(lote.path()))))
            return false;
        if (!remakeMonthIndex(ctx) || error)
            return false;
    }
}

FollowLine::FollowLine(EntryContext& ctx, uint32_t& recno) : ctx_(ctx), before_(ctx.renumbered)
{
    ctx.renumbered = [this, &recno](const Renumbering& moved) {
        recno = moved(recno);
        if (before_)
            before_(moved);
    };
}

FollowLine::~FollowLine() { ctx_.renumbered = before_; }

void releaseEntryKeys()
{
    for (int k : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4})
        kit::releaseProgramKey(k);
}

namespace {

// Keys new entries one after another, each numbered after the last one. The dialog shows
// the number the entry expects; the entry takes its number when it is saved, after the
// last one then (another station may have saved one meanwhile), and the list shows the
// number stored. A dialog closed without Ok ends the keying, unless `goOn` (asked then)
// says to go on.
void keyNewEntries(EntryContext& ctx, const std::function<bool()>& goOn)
{
    engine::EntryBook book(*ctx.t.lote);
    EntryValues v;
    // However the keying ends, F2, F3 and F4 are released.
    struct Release {
        ~Release() { releaseEntryKeys(); }
    } release;
    bool notStored = false;
    for (;;) {
        ctx.rows.clearFilter();
        // An index that cannot be made now (a full disk) leaves the order as it was.
        throughFaults(ctx, [&] { ctx.rows.setTag("lote1"); }, FaultsOf::Read);
        // An index that cannot be read now leaves the number shown before.
        throughFaults(ctx, [&] { v.number = book.nextNumber(); }, FaultsOf::Read);
        if (!notStored) {
            v.nomed.clear();
            v.nomec.clear();
        }
        notStored = false;
        if (entryDialog(ctx, v, Mode::New) != kit::IdOk) {
            if (goOn && goOn())
                continue;
            break;
        }
        EntryRows::Mark before;
        std::optional<QString> number;
        if (!throughFaults(ctx, [&] {
                before = ctx.rows.mark();
                number = book.addNumbered(entryLine(v));
            })) {
            // Not stored (told): the dialog again, with what was typed.
            notStored = true;
            continue;
        }
        if (!number) {
            kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
            break;
        }
        // Stored: shown (an index this save could not clear of its mark is made anew first).
        const uint32_t stored = ctx.t.lote->recNo();
        throughFaults(ctx, [&] { ctx.rows.lineChanged(stored, before); }, FaultsOf::Read);
    }
    ctx.rows.refresh();
}

} // namespace

void CADLOT1INC(EntryContext& ctx) { keyNewEntries(ctx, nullptr); }

bool CADLOT1ALT(EntryContext& ctx)
{
    xbase::Table& lote = *ctx.t.lote;
    if (lote.eof() || lote.recNo() > lote.recCount())
        return false;
    uint32_t recno = lote.recNo();
    const int row = ctx.rows.currentRow();
    if (lineDeletedElsewhere(ctx, recno))
        return false;
    engine::EntryBook book(lote);
    const FollowLine follow(ctx, recno);
    // The dialog's values from the line as stored (the file stands on it).
    engine::EntryLine loaded;
    EntryValues v;
    const auto load = [&] {
        loaded = book.line();
        v = EntryValues{};
        v.number = loaded.number;
        v.date = base::Date::fromDtos(loaded.date);
        v.day = v.date.dtoc().left(2);
        v.weekday = weekdayName(v.date);
        v.contad = base::padRight(loaded.debit, 6);
        v.contac = base::padRight(loaded.credit, 6);
        v.valord = loaded.debitAmount;
        v.valorc = loaded.creditAmount;
        v.histor = base::padRight(loaded.histor, 3);
        const QString comple = base::padRight(loaded.complement, 100);
        v.comple1 = comple.left(50);
        v.comple2 = comple.mid(50, ctx.grid ? 47 : 50);
        v.nomed = NOMECONTACONTABI1(*ctx.t.pla, v.contad);
        v.nomec = NOMECONTACONTABI1(*ctx.t.pla, v.contac);
        v.nomeh = NOMEHISTOCONTABIL(*ctx.t.his, v.histor);
        const bool d = !v.contad.trimmed().isEmpty();
        const bool c = !v.contac.trimmed().isEmpty();
        v.amount = d ? v.valord : c ? v.valorc : base::Money();
    };
    load();

    bool done = true;
    for (;;) {
        const int r = entryDialog(ctx, v, Mode::Edit);
        releaseEntryKeys();
        if (r == kit::IdOk) {
            // Written only over the line as the dialog loaded it; another station's change
            // meanwhile is told and the dialog shows the line as stored, to be decided again.
            // The grid keeps a closing entry's mark, as the line holds it once locked.
            const bool grid = ctx.grid != nullptr;
            core::ScreenNotices notices;
            EntryRows::Mark before;
            engine::EntryBook::Written w = engine::EntryBook::Written::Deleted;
            const bool ran = throughFaults(ctx, [&] {
                before = ctx.rows.mark();
                if (!recno) {  // deleted at another station, and gone with the remade index
                    kit::MsgAlert(engine::deletedElsewhere(loaded.number), QStringLiteral("Atenção"));
                    return;
                }
                w = book.changeLoaded(
                    recno, loaded,
                    [&](const engine::EntryLine& now) {
                        engine::EntryLine l = entryLine(v);
                        if (grid)
                            l.complement = gridComplement(l.complement, now.complement);
                        return engine::allFields(l);
                    },
                    notices);
            });
            if (!ran)
                continue;  // not stored (told): the dialog again, with what was typed
            if (!recno) {
                done = false;
                ctx.rows.refresh();
                break;
            }
            done = w == engine::EntryBook::Written::Done;
            throughFaults(ctx, [&] { afterLineWrite(ctx, recno, before, done); }, FaultsOf::Read);
            if (w == engine::EntryBook::Written::Changed) {
                lote.goTo(recno);
                load();
                continue;
            }
        } else if (r == kit::IdCancel) {
            ctx.rows.setTag("lote1");
            // Back on the entry while the list still shows it; else on the row that took its
            // place (another station changed it out of the filter, or deleted it, meanwhile).
            const int shown = ctx.rows.rowOf(recno);
            const int back = shown >= 0 ? shown : std::min(row, ctx.rows.rowCount() - 1);
            if (back >= 0)
                ctx.rows.goTo(back);
        } else {
            done = false;
            ctx.rows.refresh();
        }
        break;
    }
    return done;
}

bool CADLOT2ALT(EntryContext& ctx) { return CADLOT1ALT(ctx); }

void CADLOT2INC(EntryContext& ctx)
{
    keyNewEntries(ctx, [&ctx] {
        ctx.rows.refresh();
        ctx.rows.goTo(0);
        ctx.browse.refreshRows();
        if (!kit::MsgYesNo(QStringLiteral("Fim da Digitação de Lançamentos ?"), QStringLiteral("Pergunta")))
            return true;
        releaseEntryKeys();
        CADLOT1VIS(ctx);
        return false;
    });
}

} // namespace pemk::bookkeeping

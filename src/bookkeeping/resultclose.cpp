#include "bookkeeping/resultclose.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/coreoperations.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "registers/accountsearch.h"
#include "registers/chartrules.h"
#include "registers/histor.h"
#include "registers/registerscreen.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <map>

namespace pemk::bookkeeping {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kAtencao = QStringLiteral("Atenção");
const QString kMarker = QStringLiteral("#E#");

std::function<void()>& lineObserver()
{
    static std::function<void()> fn;
    return fn;
}

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

void refuse(const QString& text)
{
    kit::toneOk();
    kit::MsgInfo(text, kInformacao);
    core::CLOSEALL();
}

QString chartText(const xbase::Table& t, const char* field) { return core::fieldText(t, field); }

// A 100-character complement: the text, blanks up to position 97, then the marker.
std::string complement(const QString& text)
{
    std::string s = base::toCp1252(text.trimmed());
    if (s.size() > 97)
        s.resize(97);
    s.append(97 - s.size(), ' ');
    return s + "#E#";
}

// Shows a pick's values in its screen controls.
void showPick(ClosingAccountPick& p)
{
    if (p.field)
        p.field->load();
    if (auto* say = dynamic_cast<kit::Say*>(p.nameShow); say && !say->source && p.name)
        say->setText(*p.name);
    if (p.field)
        p.field->dialog().refresh();
}

// The pick's values from the chart record `pla` stands on.
void takeAccount(ClosingAccountPick& p, bool digit)
{
    xbase::Table& pla = *p.pla;
    if (pla.eof())
        return;
    const QString codcta = chartText(pla, "P_CODCTA").trimmed();
    if (digit) {
        *p.code = codcta.left(1).leftJustified(1, QLatin1Char(' '));
    } else {
        *p.code = chartText(pla, "P_CODIGO").leftJustified(6, QLatin1Char(' '));
        if (p.codcta)
            *p.codcta = codcta;
    }
    if (p.name)
        *p.name = chartText(pla, "P_NOME").trimmed();
    showPick(p);
}

// The chart lookup family.
bool chartLookup(ClosingAccountPick& p, bool startOnClassified, bool digit, bool masked)
{
    xbase::Table& pla = *p.pla;
    pla.setOrder(std::string_view(startOnClassified ? "plano3" : "plano2"));
    pla.goTop();
    const registers::AccountMask mask = registers::currentAccountMask();
    const std::vector<registers::RegisterColumn> columns = {
        {QStringLiteral("Codigo"), 50, [](const xbase::Table& t) { return core::fieldText(t, "P_CODIGO"); }},
        {QStringLiteral("Conta"), 70,
         [&](const xbase::Table& t) {
             const QString c = core::fieldText(t, "P_CODCTA");
             return masked ? registers::MASCARA(c, mask, t) : c;
         }},
        {QStringLiteral("Nome Conta"), 310, [](const xbase::Table& t) { return core::fieldText(t, "P_NOME"); }},
        {QStringLiteral("Grupo"), 25, [](const xbase::Table& t) { return core::fieldText(t, "P_GRAU"); }}};
    // Tag positions: plano1 name, plano2 reduced code, plano3 classified code.
    const std::vector<registers::RegisterOrder> orders = {{QStringLiteral("Conta"), 3}, {QStringLiteral("Nome"), 1}};
    registers::RegisterRows rows(pla, columns, orders);
    rows.reload();

    kit::Dialog dlg(QStringLiteral("Consulta de Plano de Contas"), 700, 470);
    kit::Browse& list = dlg.browse(10, 10, 520, 420, rows);
    for (const auto& c : columns)
        list.addColumn(c.header, c.width);
    bool picked = false;
    list.onActivate = [&] {
        picked = true;
        dlg.end(kit::IdOk);
    };
    kit::Combo& box = dlg.orderSelector(10, 545, 140, 22, list);
    (void)box;
    auto refreshList = [&] {
        rows.reload();
        list.refreshRows();
        core::XSETFOCUS(list);
    };
    list.onOrder = [&](int i) {
        registers::PSQPLA1ORD(rows.orders().value(i), pla, list);
        refreshList();
    };
    kit::Button& bc = dlg.button(50, 545, QStringLiteral("Con&ta"), 140, 26, [&] {
        registers::PESQPLACTA(pla, list);
        refreshList();
    });
    bc.setTooltip(QStringLiteral("Pesquisar Conta"));
    bc.bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bn = dlg.button(80, 545, QStringLiteral("&Nome"), 140, 26, [&] {
        registers::PESQPLANOM(pla, list);
        refreshList();
    });
    bn.setTooltip(QStringLiteral("Pesquisar Nome"));
    bn.bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bs = dlg.button(420, 545, QStringLiteral("&Sair"), 140, 26, [&] { dlg.end(kit::IdCancel); });
    bs.setTooltip(QStringLiteral("Sair da Consulta"));
    bs.bitmap = QStringLiteral("RES_SAIDA");
    bs.cancel = true;
    dlg.exec();
    if (picked)
        takeAccount(p, digit);
    return true;
}

bool checkDigit(ClosingAccountPick& p, bool (*lookup)(ClosingAccountPick&))
{
    xbase::Table& pla = *p.pla;
    pla.setOrder(std::string_view("plano3"));
    const QString digit = p.code->trimmed();
    if (!digit.isEmpty() && pla.seek(base::toCp1252(digit))) {
        takeAccount(p, true);
    } else {
        kit::MsgInfo(QStringLiteral("Atenção conta não existe !!!"), kInformacao);
        lookup(p);
    }
    return true;
}

bool checkAccount(ClosingAccountPick& p, bool (*lookup)(ClosingAccountPick&))
{
    xbase::Table& pla = *p.pla;
    pla.setOrder(std::string_view("plano2"));
    const QString code = p.code->trimmed();
    if (!code.isEmpty() && pla.seek(base::toCp1252(code.leftJustified(6, QLatin1Char(' '))))) {
        takeAccount(p, false);
    } else {
        kit::MsgInfo(QStringLiteral("Atenção codigo não existe !!!"), kInformacao);
        lookup(p);
    }
    return true;
}

} // namespace

bool PESQENC0(ClosingAccountPick& p) { return chartLookup(p, true, false, false); }
bool PESQENC1(ClosingAccountPick& p) { return chartLookup(p, true, true, true); }
bool PESQENC2(ClosingAccountPick& p) { return chartLookup(p, true, true, true); }
bool PESQENC3(ClosingAccountPick& p) { return chartLookup(p, false, false, true); }
bool PESQENC4(ClosingAccountPick& p) { return chartLookup(p, false, false, true); }
bool PESQENC5(ClosingAccountPick& p) { return chartLookup(p, false, false, true); }

bool CHECKENC1(ClosingAccountPick& p) { return checkDigit(p, PESQENC1); }
bool CHECKENC2(ClosingAccountPick& p) { return checkDigit(p, PESQENC2); }
bool CHECKENC3(ClosingAccountPick& p) { return checkAccount(p, PESQENC3); }
bool CHECKENC4(ClosingAccountPick& p) { return checkAccount(p, PESQENC4); }
bool CHECKENC5(ClosingAccountPick& p) { return checkAccount(p, PESQENC5); }

bool CHECKENC6(registers::HistorPick& p) { return registers::CHECKHIS(p); }
bool CHECKENC7(registers::HistorPick& p) { return registers::CHECKHIS(p); }
bool PESQHENC(registers::HistorPick& p) { return registers::PESQHIS(p, true); }

bool CHECKENC0(ClosingAccountPick& p)
{
    xbase::Table& pla = *p.pla;
    pla.setOrder(std::string_view("plano3"));
    const QString code = p.code->trimmed();
    if (!code.isEmpty() && pla.seek(base::toCp1252(code))) {
        *p.code = chartText(pla, "P_CODCTA").trimmed();
        if (p.name)
            *p.name = chartText(pla, "P_NOME").trimmed();
        showPick(p);
    } else {
        kit::MsgInfo(QStringLiteral("Atenção conta não existe !!!"), kInformacao);
        PESQENC1(p);
    }
    return true;
}

std::string lastDayOfMonth(const QString& mm, const QString& yy)
{
    const int m = mm.toInt();
    const int y2 = yy.toInt();
    const int year = y2 < 80 ? 2000 + y2 : 1900 + y2;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = (m >= 1 && m <= 12) ? days[m - 1] : 31;
    if (m == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        d = 29;
    return QStringLiteral("%1%2%3").arg(year, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d).toStdString();
}

void setClosingLineObserver(std::function<void()> observer) { lineObserver() = std::move(observer); }

bool closingSettingsScreen(ClosingSettings& s, xbase::Table& pla, xbase::Table& his)
{
    kit::Dialog dlg(QStringLiteral("ENCERRAMENTO DE CONTAS"), 530, 225);
    dlg.group(2, 5, 515, 90);
    bool lastRan = false;

    struct Row {
        const char* label;
        QString* code;
        int width;
        const char* picture;
        QString* name;
    };
    ClosingAccountPick picks[5];
    registers::HistorPick texts[2];
    kit::Get* gets[7] = {};
    kit::Say* names[7] = {};
    const Row rowDefs[7] = {{"Informe a conta da despesa", &s.CODIDES, 1, "9", &s.desNome},
                            {"Informe a conta da receita", &s.CODIREC, 1, "9", &s.recNome},
                            {"Codigo result.do exercício", &s.CODIRES, 6, "999999", &s.resNome},
                            {"Codigo lucro", &s.CODILUC, 6, "999999", &s.lucNome},
                            {"Codigo prejuízo", &s.CODIPRE, 6, "999999", &s.preNome},
                            {"Cod.hist.transf.p/res.exer", &s.CODIHPA, 3, "999", &s.hpaDescri},
                            {"Cod.hist.das contas transf", &s.CODIHRE, 3, "999", &s.hreDescri}};
    QString* ctas[5] = {nullptr, nullptr, &s.resCta, &s.lucCta, &s.preCta};
    for (int i = 0; i < 7; ++i) {
        const Row& r = rowDefs[i];
        const int row = 10 + 10 * i;
        dlg.say(row, 10, QString::fromUtf8(r.label), 130, 9);
        *r.code = r.code->leftJustified(r.width, QLatin1Char(' ')).left(r.width);
        gets[i] = &dlg.get(row, 145, kit::bind(*r.code, r.width), QString::fromLatin1(r.picture), 40, 9);
        gets[i]->setName(QString::fromUtf8(r.label));
        names[i] = &dlg.say(row, 215, *r.name, 290, 9);
        if (i < 5) {
            picks[i] = ClosingAccountPick{&pla, r.code, ctas[i], r.name, gets[i], names[i]};
        } else {
            texts[i - 5].his = &his;
            texts[i - 5].OH_CODIGO = gets[i];
            texts[i - 5].OH_DESCRI = names[i];
        }
    }
    using Check = bool (*)(ClosingAccountPick&);
    const Check checks[5] = {CHECKENC1, CHECKENC2, CHECKENC3, CHECKENC4, CHECKENC5};
    const Check lookups[5] = {PESQENC1, PESQENC2, PESQENC3, PESQENC4, PESQENC5};
    for (int i = 0; i < 5; ++i) {
        ClosingAccountPick* p = &picks[i];
        const Check c = checks[i];
        gets[i]->valid = [p, c] {
            c(*p);
            return !p->code->trimmed().isEmpty();
        };
        const Check l = lookups[i];
        kit::Button& b = dlg.button(10 + 10 * i, 190, QString(), 12, 9, [p, l] { l(*p); });
        b.bitmap = QStringLiteral("RES_LUPA2");
        b.setName(QStringLiteral("lupa%1").arg(i + 1));
    }
    for (int k = 0; k < 2; ++k) {
        registers::HistorPick* h = &texts[k];
        QString* code = rowDefs[5 + k].code;
        QString* descri = rowDefs[5 + k].name;
        auto sync = [h, code, descri] {
            *code = h->VH_CODIGO;
            *descri = h->VH_DESCRI;
        };
        gets[5 + k]->valid = [h, code, sync, k, &lastRan] {
            h->VH_CODIGO = *code;
            if (k == 0)
                CHECKENC6(*h);
            else
                CHECKENC7(*h);
            sync();
            if (k == 1)
                lastRan = true;
            return !code->trimmed().isEmpty();
        };
        kit::Button& b = dlg.button(60 + 10 * k, 190, QString(), 12, 9, [h, code, sync] {
            h->VH_CODIGO = *code;
            PESQHENC(*h);
            sync();
        });
        b.bitmap = QStringLiteral("RES_LUPA2");
        b.setName(QStringLiteral("lupa%1").arg(6 + k));
    }
    kit::Button& ok = dlg.okButton(100, 180);
    ok.when = [&lastRan] { return lastRan; };
    dlg.cancelButton(100, 260).setCaption(QStringLiteral("  &Cancela"));
    return dlg.exec() == kit::IdOk;
}

namespace {

// The tables of one closing run and what it needs to put back after a failure.
struct ClosingRun {
    xbase::Table& pla;
    xbase::Table& lote;
    xbase::Table& dia;
    const ClosingSettings& s;
    std::string date;
    std::string si, de, cr, sf, nextSi;
    bool december = false;
    int lastNumber = 0;
    uint32_t loteCount = 0, diaCount = 0;
    struct Saved {
        int64_t de, cr, sf, nextSi;
    };
    std::map<uint32_t, Saved> saved;  // chart records changed, their fields before the run
};

int highestNumber(xbase::Table& lote)
{
    int best = 0;
    lote.setOrder(0);
    for (lote.goTop(); !lote.eof(); lote.skip()) {
        if (lote.isDeleted())
            continue;
        bool ok = false;
        const int n = QString::fromStdString(lote.str("LANCAM")).trimmed().toInt(&ok);
        if (ok && n > best)
            best = n;
    }
    return best;
}

void remember(ClosingRun& run)
{
    xbase::Table& pla = run.pla;
    const uint32_t rec = pla.recNo();
    if (run.saved.count(rec))
        return;
    run.saved[rec] = {pla.scaled(run.de), pla.scaled(run.cr), pla.scaled(run.sf),
                      run.december ? 0 : pla.scaled(run.nextSi)};
}

// Writes one closing line to the entry file and the journal.
void writeLine(ClosingRun& run, const std::string& account, const std::string& codcta, bool debit, int64_t cents,
               const QString& histor, const std::string& comple)
{
    const std::string number = base::strZero(++run.lastNumber, 6).toStdString();
    const std::string hist = base::toCp1252(histor);
    run.lote.append();
    run.lote.setStr("LANCAM", number);
    run.lote.setDate("DATALA", run.date);
    run.lote.setStr(debit ? "CONTAD" : "CONTAC", account);
    run.lote.setScaled(debit ? "VALORD" : "VALORC", cents);
    run.lote.setStr("HISTOR", hist);
    run.lote.setStr("COMPLE", comple);
    run.lote.commit();

    run.dia.append();
    run.dia.setStr("LANCAM", number);
    run.dia.setStr("CONTAS", account);
    run.dia.setStr("CODCTA", codcta);
    run.dia.setScaled("VALORD", debit ? cents : 0);
    run.dia.setScaled("VALORC", debit ? 0 : cents);
    run.dia.setStr("HISTOR", hist);
    run.dia.setDate("DATADI", run.date);
    run.dia.setStr("COMPLE", comple);
    run.dia.commit();
    if (lineObserver())
        lineObserver()();
}

// The closed account takes `cents` on the side that zeroes it; its closing balance
// (and the next month's opening balance) become 0.
void zeroClosed(ClosingRun& run, uint32_t rec, bool debit, int64_t cents)
{
    run.pla.goTo(rec);
    remember(run);
    const std::string& f = debit ? run.de : run.cr;
    run.pla.setScaled(f, run.pla.scaled(f) + cents);
    run.pla.setScaled(run.sf, 0);
    if (!run.december)
        run.pla.setScaled(run.nextSi, 0);
    run.pla.commit();
}

// The receiving account takes `cents` and its closing balance is recomputed.
void receive(ClosingRun& run, uint32_t rec, bool debit, int64_t cents)
{
    run.pla.goTo(rec);
    remember(run);
    const std::string& f = debit ? run.de : run.cr;
    run.pla.setScaled(f, run.pla.scaled(f) + cents);
    const int64_t sf = run.pla.scaled(run.si) + run.pla.scaled(run.de) - run.pla.scaled(run.cr);
    run.pla.setScaled(run.sf, sf);
    if (!run.december)
        run.pla.setScaled(run.nextSi, sf);
    run.pla.commit();
}

// The chart records whose classified code begins with `digit`, in classified-code order.
std::vector<uint32_t> group(xbase::Table& pla, const QString& digit)
{
    std::vector<uint32_t> out;
    const std::string d = base::toCp1252(digit.trimmed());
    if (d.empty())
        return out;
    pla.setOrder(std::string_view("plano3"));
    pla.seek(d, true);  // soft: the first code at or after the digit
    for (; !pla.eof(); pla.skip()) {
        const std::string code = pla.str("P_CODCTA");
        if (code.substr(0, 1) != d)
            break;
        out.push_back(pla.recNo());
    }
    return out;
}

// Phases 1 and 2: every account of the group into the result account.
void closeGroup(ClosingRun& run, const std::vector<uint32_t>& recs, uint32_t resultRec, bool expense)
{
    const ClosingSettings& s = run.s;
    const std::string resCode = base::toCp1252(s.CODIRES);
    const std::string resCta = base::toCp1252(s.resCta);
    for (uint32_t rec : recs) {
        run.pla.goTo(rec);
        const int64_t b = run.pla.scaled(run.sf);
        if (b == 0)
            continue;
        const std::string code = run.pla.raw("P_CODIGO");
        const std::string codcta = run.pla.raw("P_CODCTA");
        const QString name = chartText(run.pla, "P_NOME");
        const int64_t amount = b > 0 ? b : -b;
        const bool creditClosed = b > 0;
        // The transfer line's text: T, except for an expense account with a credit balance.
        const QString& transferText = (expense && b < 0) ? s.CODIHRE : s.CODIHPA;
        writeLine(run, code, codcta, !creditClosed, amount, transferText, complement(QString()));
        writeLine(run, resCode, resCta, creditClosed, amount, s.CODIHRE, complement(name));
        receive(run, resultRec, creditClosed, amount);
        zeroClosed(run, rec, !creditClosed, amount);
    }
}

// Phase 3: the result account into the loss or the profit account.
void closeResult(ClosingRun& run, uint32_t resultRec)
{
    const ClosingSettings& s = run.s;
    run.pla.goTo(resultRec);
    const int64_t b = run.pla.scaled(run.sf);
    if (b == 0)
        return;
    const std::string resCode = run.pla.raw("P_CODIGO");
    const std::string resCta = base::toCp1252(s.resCta);
    const QString resName = chartText(run.pla, "P_NOME");
    const bool loss = b > 0;
    const int64_t amount = loss ? b : -b;
    const QString& target = loss ? s.CODIPRE : s.CODILUC;
    run.pla.setOrder(std::string_view("plano2"));
    if (!run.pla.seek(base::toCp1252(target.leftJustified(6, QLatin1Char(' ')))))
        throw std::runtime_error("receiving account missing");
    const uint32_t targetRec = run.pla.recNo();
    const std::string targetCta = base::toCp1252(loss ? s.preCta : s.lucCta);
    writeLine(run, resCode, resCta, !loss, amount, s.CODIHPA,
              complement(loss ? QStringLiteral("TRANSFERIDO PARA CONTA PREJUIZO ")
                              : QStringLiteral("TRANSF.P/CONTA DE LUCROS ")));
    writeLine(run, base::toCp1252(target), targetCta, loss, amount, s.CODIHRE, complement(resName));
    receive(run, targetRec, loss, amount);
    zeroClosed(run, resultRec, !loss, amount);
}

// Puts the chart back and deletes the lines written, after a failure half-way.
void rollBack(ClosingRun& run)
{
    for (const auto& [rec, v] : run.saved) {
        run.pla.goTo(rec);
        run.pla.setScaled(run.de, v.de);
        run.pla.setScaled(run.cr, v.cr);
        run.pla.setScaled(run.sf, v.sf);
        if (!run.december)
            run.pla.setScaled(run.nextSi, v.nextSi);
        run.pla.commit();
    }
    for (xbase::Table* t : {&run.lote, &run.dia}) {
        const uint32_t keep = t == &run.lote ? run.loteCount : run.diaCount;
        for (uint32_t r = keep + 1; r <= t->recCount(); ++r) {
            t->goTo(r);
            t->deleteRecord();
            t->commit();
        }
    }
}

void loadSettings(xbase::Table& enc, ClosingSettings& s)
{
    enc.goTop();
    if (enc.eof())
        return;
    auto f = [&](const char* name, int w) { return core::fieldText(enc, name).leftJustified(w, QLatin1Char(' ')).left(w); };
    s.CODIDES = f("CODIDES", 1);
    s.CODIREC = f("CODIREC", 1);
    s.CODIRES = f("CODIRES", 6);
    s.CODILUC = f("CODILUC", 6);
    s.CODIPRE = f("CODIPRE", 6);
    s.CODIHPA = f("CODIHPA", 3);
    s.CODIHRE = f("CODIHRE", 3);
}

void storeSettings(xbase::Table& enc, const ClosingSettings& s)
{
    core::setFieldText(enc, "CODIDES", s.CODIDES);
    core::setFieldText(enc, "CODIREC", s.CODIREC);
    core::setFieldText(enc, "CODIRES", s.CODIRES);
    core::setFieldText(enc, "CODILUC", s.CODILUC);
    core::setFieldText(enc, "CODIPRE", s.CODIPRE);
    core::setFieldText(enc, "CODIHPA", s.CODIHPA);
    core::setFieldText(enc, "CODIHRE", s.CODIHRE);
    enc.commit();
}

void lockRefused()
{
    kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), kAtencao);
    kit::MsgInfo(QStringLiteral("Registro Bloqueado , Aguarde Liberação"), kInformacao);
    core::CLOSEALL();
}

} // namespace

void ENCONTAS1(kit::WaitBox& box)
{
    core::App& app = core::App::get();
    if (!SPMESANO(u"R"))
        return;
    if (!base::isDigits(app.TMES) || !base::isDigits(app.TANO)) {
        core::CLOSEALL();
        return;
    }
    box.setText(QStringLiteral("Aguade, verificando arquivos do sistema..."));
    const std::string mm = app.TMES.toStdString(), yy = app.TANO.toStdString();
    const std::string prevMm = app.TMEANANT.left(2).toStdString(), prevYy = app.TMEANANT.mid(2).toStdString();
    const std::string nextMm = app.TMEANPOS.left(2).toStdString(), nextYy = app.TMEANPOS.mid(2).toStdString();
    const core::TableDef loteDef = core::LOTE(mm, yy);
    const core::TableDef diarDef = core::DIAR(mm, yy);
    if (!exists(diarDef))
        return refuse(QStringLiteral("É necessário gerar o mês para fazer encerramento de contas."));
    if (!exists(core::LOTE(prevMm, prevYy)))
        return refuse(QStringLiteral("O mês anterior não foi digitado."));
    if (!exists(core::DIAR(prevMm, prevYy)))
        return refuse(QStringLiteral("O mês anterior não foi gerado."));
    if (exists(core::DIAR(nextMm, nextYy)))
        return refuse(QStringLiteral("O mês posterior já foi gerado."));
    if (exists(core::PLANOyy(yy)))
        return refuse(QStringLiteral("Este ano já foi encerrado."));
    if (!xbase::fileExists(core::indexPath(diarDef)))
        core::CRIACDXDIAR();
    if (!exists(loteDef))
        return refuse(QStringLiteral("Será necessário criar o arquivo de lançamentos"));
    if (!xbase::fileExists(core::indexPath(loteDef)))
        core::CRIACDXLOT();

    box.setText(QStringLiteral("Aguade, abrindo arquivos do sistema..."));
    const QString inUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
    {
        core::TablePtr lote = core::USE(loteDef, false);
        if (!lote) {
            kit::MsgInfo(inUse, kInformacao);
            core::CLOSEALL();
            return;
        }
        CADLOTCHK(*lote);
        if (app.TEMDIFE) {
            kit::MsgInfo(QStringLiteral("Existe diferença no(s) dia(s)"), kInformacao);
            core::CLOSEALL();
            return;
        }
    }
    core::CLOSEALL();
    core::TablePtr con = core::USE(core::CONTROLE(), false);
    core::TablePtr pla = con ? core::USE(core::PLANO(), false) : nullptr;
    core::TablePtr his = pla ? core::USE(core::HISTOR(), false) : nullptr;
    core::TablePtr lote = his ? core::USE(loteDef, false) : nullptr;
    core::TablePtr dia = lote ? core::USE(diarDef, false) : nullptr;
    core::TablePtr enc = dia ? core::USE(core::DADOSENC(), false) : nullptr;
    if (!enc) {
        kit::MsgInfo(inUse, kInformacao);
        core::CLOSEALL();
        return;
    }
    box.setText(QStringLiteral("Aguade, processando informações para o encerramento..."));
    registers::setAccountMask(registers::readAccountMask(*con));
    ClosingSettings s;
    loadSettings(*enc, s);
    if (!closingSettingsScreen(s, *pla, *his)) {
        core::CLOSEALL();
        return;
    }

    // Every lock before anything changes: the settings record, then the files written.
    enc->goTop();
    if (enc->eof()) {
        if (!enc->append()) {
            lockRefused();
            return;
        }
    } else if (!core::TRAVAREG(*enc)) {
        kit::MsgInfo(QStringLiteral("Registro Bloqueado , Aguarde Liberação"), kInformacao);
        core::CLOSEALL();
        return;
    }
    if (!pla->lockFile() || !lote->lockFile() || !dia->lockFile()) {
        lockRefused();
        return;
    }
    storeSettings(*enc, s);

    ClosingRun run{*pla,
                   *lote,
                   *dia,
                   s,
                   lastDayOfMonth(app.TMES, app.TANO),
                   "P" + mm + "SI",
                   "P" + mm + "DE",
                   "P" + mm + "CR",
                   "P" + mm + "SF",
                   "P" + app.TMEPOS.toStdString() + "SI",
                   mm == "12",
                   0,
                   0,
                   0,
                   {}};
    run.lastNumber = highestNumber(*lote);
    run.loteCount = lote->recCount();
    run.diaCount = dia->recCount();

    const std::vector<uint32_t> expenses = group(*pla, s.CODIDES);
    const std::vector<uint32_t> revenues = group(*pla, s.CODIREC);
    pla->setOrder(std::string_view("plano2"));
    const bool hasResult = pla->seek(base::toCp1252(s.CODIRES.leftJustified(6, QLatin1Char(' '))));
    const uint32_t resultRec = hasResult ? pla->recNo() : 0;
    if (expenses.empty())
        kit::MsgInfo(QStringLiteral("Código não localizado , o código da despesa,") + s.CODIDES);
    try {
        if (hasResult) {
            closeGroup(run, expenses, resultRec, true);
            closeGroup(run, revenues, resultRec, false);
            closeResult(run, resultRec);
        }
        pla->commit();
        lote->commit();
        dia->commit();
    } catch (...) {
        try {
            rollBack(run);
        } catch (...) {
        }
        core::CLOSEALL();
        kit::MsgStop(QStringLiteral("O encerramento de contas não foi concluído; nada foi alterado."), kAtencao);
        return;
    }
    core::CLOSEALL();
    kit::toneOk();
    kit::MsgInfo(QStringLiteral("Encerramento de Contas Concluído com Sucesso"), kInformacao);
}

void registerResultCloseEntryRoutines()
{
    core::registerEntryRoutine(QStringLiteral("ENCONTAS1"), [] {
        kit::WaitBox box(QStringLiteral("Aguarde, processando informações do encerramento..."));
        ENCONTAS1(box);
    });
}

void registerResultCloseOperations()
{
    kit::registerOperation(QStringLiteral("ENCONTAS1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        kit::MsgRun(QStringLiteral("Aguarde, processando informações do encerramento..."), QStringLiteral("Aguarde"),
                    [](kit::WaitBox& box) { ENCONTAS1(box); });
        return 0;
    });
}

} // namespace pemk::bookkeeping

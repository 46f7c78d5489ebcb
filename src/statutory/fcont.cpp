/*
 * Collects the choices for the FCONT export and hands them to engine::fcont::exportFcont. FCONT1
 * requires DADOSENC, CONTROLE and PLANO. It pre-fills the profit and loss closing codes from the
 * first DADOSENC record and looks up their names in the chart. In one dialog it asks for the year
 * and period, the file's purpose and kind, the closing accounts (with check and lookup routines
 * that write back through shared pointers) and each quarter's tax form. After OK, every table is
 * closed before the list, combo and radio indexes are turned into the text codes of Options. The
 * export runs into a folder built from "C:\Fcont\" and app.TEMP.
 */
#include "statutory/fcont.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "base/settings.h"
#include "bookkeeping/resultclose.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/records.h"
#include "engine/fcont.h"
#include "kit/dialog.h"
#include "kit/messages.h"

namespace pemk::statutory {

namespace {

// The chosen index is written as the start indicator code; with no choice the code is "0".
const QStringList kIndicators = {
    QStringLiteral("Inicio no primeiro dia do ano"), QStringLiteral("Abertura"),
    QStringLiteral("Resultante de cisão/fusão ou remanescente de cisão ou realizou Incorporação"),
    QStringLiteral("Início da obrigatoriedade da entrega da FCONT no curso do ano-calendário")};
// The blank first entry stands for no special situation, which gives an empty code; the others
// give their index minus one, so "Cisão" gives "1".
const QStringList kSpecial = {QStringLiteral("      "), QStringLiteral("Abertura"), QStringLiteral("Cisão"),
                              QStringLiteral("Fusão"), QStringLiteral("Incorporação"), QStringLiteral("Extinção")};
// Mapped by position through legalCodes, so the first entry gives "10", the second "00" and the
// third "20".
const QStringList kLegal = {
    QStringLiteral("PJ em geral e (RFB) Corretora Autônoma de Seguros - (RFB)"),
    QStringLiteral("Sociedade Seguradora, de Capitalização ou Entidade aberta de previdência complementar - (SUSEP)"),
    QStringLiteral("PJ Componente do Sistema Financeiro – (COSIF).")};
// The code is the index plus one ("Real Arbitrado" gives "2"); with no choice the code is empty.
const QStringList kTaxation = {QStringLiteral("Real"), QStringLiteral("Real Arbitrado"),
                               QStringLiteral("Real Presumido (Trimestral)"),
                               QStringLiteral("Real Presumido Arbitrado (Trimestral)")};

// A name is returned only when the code is not blank and the record found in plano2 order holds
// exactly the trimmed code. The key is converted to CP1252 before the seek.
QString chartName(xbase::Table& pla, const QString& code)
{
    pla.setOrder(std::string_view("plano2"));
    const auto field = [&pla](engine::Chart f) { return core::fieldText(pla, engine::fieldName(f)); };
    if (!code.trimmed().isEmpty() && pla.seek(base::toCp1252(code)) && field(engine::Chart::P_CODIGO) == code.trimmed())
        return field(engine::Chart::P_NOME).trimmed();
    return {};
}

} // namespace

void FCONT1()
{
    core::App& app = core::App::get();
    // The year is blanked here and set to the typed year only after the dialog is confirmed.
    app.TANO = QStringLiteral("  ");
    core::CLOSEALL();
    // Stops with a message at the first required table whose file is missing.
    for (const core::TableDef* def : {&core::DADOSENC(), &core::CONTROLE(), &core::PLANO()}) {
        if (!xbase::Table::exists(core::tablePath(*def))) {
            kit::MsgInfo(QString::fromStdString(def->dbfName()) + QStringLiteral(" não existe"),
                         QStringLiteral("Informação"));
            return;
        }
    }
    // Each table is opened only if the one before it opened, so any failure is reported as
    // exclusive use.
    auto enc = core::USE(core::DADOSENC(), false);
    auto con = enc ? core::USE(core::CONTROLE(), false) : nullptr;
    auto pla = con ? core::USE(core::PLANO(), false) : nullptr;
    if (!pla) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), QStringLiteral("Informação"));
        core::CLOSEALL();
        return;
    }
    const engine::Mask mask = core::readAccountMask(*con);  // the account picks show codes with it
    engine::fcont::Options req;
    enc->goTop();
    QString profit = QStringLiteral("      "), loss = QStringLiteral("      ");
    if (!enc->eof()) {
        // Padded to six characters to fill the six-digit code fields; with no DADOSENC record,
        // both fields start as six spaces.
        profit = core::fieldText(*enc, engine::fieldName(engine::Closing::CODILUC)).leftJustified(6);
        loss = core::fieldText(*enc, engine::fieldName(engine::Closing::CODIPRE)).leftJustified(6);
    }
    QString profitName = chartName(*pla, profit), lossName = chartName(*pla, loss);
    QString profitCta, lossCta;

    QString year = QStringLiteral("  ");
    base::Date start, end;
    QString receipt = QString(41, QLatin1Char(' '));
    kit::Dialog dlg(QStringLiteral("Fcont - Controle Fiscal e Contábil"), 640, 470);
    dlg.say(10, 10, QStringLiteral("Ano:"), 40, 14);
    kit::Get& yearGet = dlg.get(8, 60, kit::bind(year, 2), QStringLiteral("99"), 30, 16);
    yearGet.setName(QStringLiteral("Ano:"));
    dlg.say(10, 110, QStringLiteral("Periodo de"), 60, 14);
    kit::Get& startGet = dlg.get(8, 175, kit::bind(start), QString(), 80, 16);
    startGet.setName(QStringLiteral("Periodo de"));
    dlg.say(10, 270, QStringLiteral("Até:"), 30, 14);
    kit::Get& endGet = dlg.get(8, 305, kit::bind(end), QString(), 80, 16);
    endGet.setName(QStringLiteral("Até:"));
    // A blank year is refused. Otherwise the period is set to the whole year 2000+yy: "23" gives
    // 01/01/2023 to 31/12/2023. The date fields are reloaded so they show the new dates and can
    // still be edited.
    yearGet.valid = [&] {
        if (year.trimmed().isEmpty())
            return false;
        const int y = 2000 + year.trimmed().toInt();
        start = base::Date(y, 1, 1);
        end = base::Date(y, 12, 31);
        startGet.load();
        endGet.load();
        dlg.refresh();
        return true;
    };

    dlg.say(35, 10, QStringLiteral("Finalidade do Arquivo :"), 140, 14);
    kit::Radio& purpose = dlg.radio(33, 155, {QStringLiteral("Remessa Arquivo Original"),
                                              QStringLiteral("Remessa Arquivo Substituto")}, 0, 200, 34);
    purpose.setName(QStringLiteral("Finalidade do Arquivo :"));
    dlg.say(35, 370, QStringLiteral("Bloco Com Dados:"), 100, 14);
    kit::Radio& blockData = dlg.radio(33, 470, {QStringLiteral("Com Dados Informados"),
                                                QStringLiteral("Sem Dados Informados")}, 0, 160, 34);
    blockData.setName(QStringLiteral("Bloco Com Dados:"));
    dlg.say(75, 10, QStringLiteral("Periodo de Apuração:"), 140, 14);
    kit::Radio& period = dlg.radio(73, 155, {QStringLiteral("Anual"), QStringLiteral("Trimestral")}, 0, 200, 34);
    period.setName(QStringLiteral("Periodo de Apuração:"));
    dlg.say(115, 10, QStringLiteral("Situação Especial:"), 140, 14);
    kit::Combo& special = dlg.combo(113, 155, kSpecial, 0, 200);
    special.setName(QStringLiteral("Situação Especial:"));
    dlg.say(140, 10, QStringLiteral("Qualificação Juridica:"), 140, 14);
    kit::Combo& legal = dlg.combo(138, 155, kLegal, 0, 470);
    legal.setName(QStringLiteral("Qualificação Juridica:"));
    dlg.say(165, 10, QStringLiteral("Nr.Recibo Arquivo Substituto:"), 140, 14);
    kit::Get& receiptGet = dlg.get(163, 155, kit::bind(receipt, 41), QStringLiteral("@!"), 300, 16);
    receiptGet.setName(QStringLiteral("Nr.Recibo Arquivo Substituto:"));
    // The receipt number can be entered only when the second purpose, a replacement file, is
    // selected.
    receiptGet.when = [&] { return purpose.current() == 1; };

    // The validation and lookup closures keep pointers into picks and to the strings above, so
    // these must live until dlg.exec() returns; they are declared in the same scope for that
    // reason.
    bookkeeping::ClosingAccountPick picks[2];
    struct Row {
        const char* label;
        QString* code;
        QString* cta;
        QString* name;
        bool (*check)(bookkeeping::ClosingAccountPick&);
        bool (*lookup)(bookkeeping::ClosingAccountPick&);
    } rows[2] = {{"Codigo lucro", &profit, &profitCta, &profitName, bookkeeping::CHECKENC4, bookkeeping::PESQENC4},
                 {"Codigo prejuízo", &loss, &lossCta, &lossName, bookkeeping::CHECKENC5, bookkeeping::PESQENC5}};
    for (int i = 0; i < 2; ++i) {
        const Row& r = rows[i];
        // The profit row sits at 190 and the loss row at 215.
        const int row = 190 + 25 * i;
        dlg.say(row + 2, 10, QString::fromUtf8(r.label), 140, 14);
        kit::Get& g = dlg.get(row, 155, kit::bind(*r.code, 6), QStringLiteral("999999"), 60, 16);
        g.setName(QString::fromUtf8(r.label));
        kit::Say& shown = dlg.say(row + 2, 245, *r.name, 380, 14);
        picks[i] = bookkeeping::ClosingAccountPick{pla.get(), mask, r.code, r.cta, r.name, &g, &shown};
        bookkeeping::ClosingAccountPick* p = &picks[i];
        auto check = r.check;
        // The check routine may rewrite the code, account and name through the pick; the field is
        // accepted only if a non-blank code remains.
        g.valid = [p, check] {
            check(*p);
            return !p->code->trimmed().isEmpty();
        };
        auto lookup = r.lookup;
        kit::Button& b = dlg.button(row, 220, QString(), 20, 16, [p, lookup] { lookup(*p); });
        b.bitmap = QStringLiteral("RES_LUPA2");
        b.tabStop = false;
        b.setName(QStringLiteral("lupa%1").arg(i + 1));
    }
    dlg.say(242, 10, QStringLiteral("Indicador de periodo"), 140, 14);
    kit::Combo& indicator = dlg.combo(240, 155, kIndicators, 0, 470);
    indicator.setName(QStringLiteral("Indicador de periodo"));
    dlg.say(267, 10, QStringLiteral("Forma de Tributação"), 140, 14);
    kit::Combo& taxation = dlg.combo(265, 155, kTaxation, -1, 250);
    taxation.setName(QStringLiteral("Forma de Tributação"));

    dlg.group(290, 5, 630, 140, QStringLiteral("Forma Tributação dos Trimestres"));
    kit::Radio* arbitrated[4] = {};
    kit::Radio* forms[4] = {};
    for (int qn = 0; qn < 4; ++qn) {
        // Four quarter columns, 155 apart: 10, 165, 320 and 475. Each quarter's tax form starts on
        // "Real" (index 1).
        const int col = 10 + 155 * qn;
        dlg.group(305, col, 150, 120, QStringLiteral("%1º TRIMESTRE").arg(qn + 1));
        arbitrated[qn] = &dlg.radio(320, col + 5, {QStringLiteral("sem Lucro Arbitrado"),
                                                   QStringLiteral("com Lucro Arbitrado")}, 0, 140, 30);
        arbitrated[qn]->setName(QStringLiteral("%1º TRIMESTRE Lucro Arbitrado").arg(qn + 1));
        forms[qn] = &dlg.radio(352, col + 5, {QStringLiteral("Fora do Periodo"), QStringLiteral("Real"),
                                              QStringLiteral("Arbitrado"), QStringLiteral("Presumido"),
                                              QStringLiteral("Inativo")}, 1, 140, 70);
        forms[qn]->setName(QStringLiteral("%1º TRIMESTRE Forma Tributação").arg(qn + 1));
    }
    dlg.okButton(440, 230);
    dlg.cancelButton(440, 330);
    const int answer = dlg.exec();
    // Every table handle is released before the choices are read and the export opens its own
    // tables.
    core::CLOSEALL();
    enc.reset();
    con.reset();
    pla.reset();
    if (answer != kit::IdOk)
        return;

    // The codes of the choices.
    req.yy = year.trimmed().rightJustified(2, QLatin1Char('0'));
    app.TANO = req.yy;
    req.start = start;
    req.end = end;
    // Radio choices are written as their zero-based index.
    req.purpose = QString::number(purpose.current());
    req.blockData = QString::number(blockData.current());
    req.periodCode = QString::number(period.current());
    req.special = special.current() <= 0 ? QString() : QString::number(special.current() - 1);
    static const char* legalCodes[] = {"10", "00", "20"};
    // With no choice, legal is treated as the first entry and gives "10".
    req.legal = QString::fromLatin1(legalCodes[std::max(0, legal.current())]);
    req.receipt = receipt.trimmed();
    req.profit = profit.trimmed();
    req.loss = loss.trimmed();
    req.startIndicator = QString::number(std::max(0, indicator.current()));
    req.taxation = taxation.current() < 0 ? QString() : QString::number(taxation.current() + 1);
    for (int qn = 0; qn < 4; ++qn) {
        // Both quarter codes are radio indexes; "Fora do Periodo" gives "0" and "Inativo" gives
        // "4".
        req.arbitrated[size_t(qn)] = QString::number(arbitrated[qn]->current());
        req.forms[size_t(qn)] = QString::number(forms[qn]->current());
    }
    const QString targetFolder = base::resolveDrivePath(QStringLiteral("C:\\Fcont\\") + app.TEMP, base::Settings());
    // An unresolved folder only shows the alert; no export runs.
    if (targetFolder.isEmpty()) {
        kit::MsgAlert(QStringLiteral("o Arquivo Fcont.txt não foi gerado !!!"), QStringLiteral("Atenção"));
    } else {
        core::ScreenProgress progress;
        core::ScreenNotices notices;
        engine::fcont::exportFcont(app.session(), req, targetFolder, progress, notices);
    }
    core::CLOSEALL();
}

} // namespace pemk::statutory

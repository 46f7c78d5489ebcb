/*
 * Gathers the ECD export's parameters in one dialog and hands them to the engine's writer. The
 * year field's validator fills both date pickers with the calendar year 2000+year, so the pickers
 * follow what is typed. The radio is read after exec, and the combos write their chosen indexes
 * into local ints. The options are built from those indexes as text codes, and the year is checked
 * again after the dialog closes. The two-digit year is then stored in app.TANO and the run goes
 * through runExport with a progress dialog and a notices sink.
 */
#include "statutory/sped.h"

#include "base/codepage.h"
#include "base/date.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/text.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/ecd.h"
#include "kit/dialog.h"
#include "kit/messages.h"

#include <QStringList>

namespace pemk::statutory {

namespace {

// In this table and the ones below, except kEntities, the position of an entry is the code written
// into the options, so the entries must stay in code order.
const QStringList kPurposes = {
    QStringLiteral("0 - Remessa Arquivo Original"),
    QStringLiteral("1 - Remessa Arquivo Substituto"),
};

const QStringList kPeriodStarts = {
    QStringLiteral("Inicio no primeiro dia do ano"),
    QStringLiteral("Abertura"),
    QStringLiteral("Resultante de cisão/fusão ou remanescente de cisão ou realizou Incorporação"),
    QStringLiteral("Início da obrigatoriedade da entrega da FCONT no curso do ano-calendário"),
};

const QStringList kEcdTypes = {
    QStringLiteral("0 - ECD de empresa não participante de SCP como sócio ostensivo."),
    QStringLiteral("1 – ECD de empresa participante de SCP como sócio ostensivo."),
    QStringLiteral("2 – ECD da SCP."),
};

// Read by the first character of its label, not by index: entry 0 gives code "1", entry 8 gives
// "9".
const QStringList kEntities = {
    QStringLiteral("1 - PJ em Geral (L100A + L300A da ECF)"),
    QStringLiteral("2 – PJ em Geral – Lucro Presumido (P100 + P150 da ECF)"),
    QStringLiteral("3 – Financeiras (L100B + L300B da ECF)"),
    QStringLiteral("4 - Seguradoras (L100C + L300C da ECF)"),
    QStringLiteral("5 - Imunes e Isentas em Geral (U100A + U150A da ECF)"),
    QStringLiteral("6 - Financeiras – Imunes e Isentas (U100B + U150B da ECF)"),
    QStringLiteral("7 - Seguradoras – Imunes e Isentas (U100C + U150C da ECF)"),
    QStringLiteral("8 - Entidades Fechadas de Previdência Complementar (U100D + U150D da ECF)"),
    QStringLiteral("9 - Partidos Políticos (U100E + U150E da ECF)"),
};

const QStringList kStatements = {
    QStringLiteral("0 – DLPA – Demonstração de Lucro ou Prejuízos Acumulados"),
    QStringLiteral("1 – DMPL – Demonstração de Mutações do Patrimônio Líquido"),
};

// The code of a chosen entry: its index in a table of codes "0", "1", ...
QString indexCode(int index)
{
    // A negative index (a combo or radio with nothing chosen) becomes code "0"; index 2 gives "2".
    return QString::number(index < 0 ? 0 : index);
}

// The run of the writer inside the progress dialog; its outcome shown.
engine::ecd::Result runExport(const engine::Session& session, const engine::ecd::Options& options)
{
    // The fixed export root goes through the same drive resolution as the SINCO folders, and the
    // writer receives whatever it yields.
    const QString exportRoot = base::resolveDrivePath(QStringLiteral("C:\\Sped_Con"), base::Settings());
    core::ScreenProgress progress;
    core::ScreenNotices notices;
    return engine::ecd::exportEcd(session, options, exportRoot, progress, notices);
}

} // namespace

void SPED2()
{
    core::App& app = core::App::get();
    // Cleared first, so a cancelled dialog or a blank year leaves no year from an earlier run.
    app.TANO = QString();
    // Two spaces fill the field's bound width of 2, so it starts blank.
    QString year = QStringLiteral("  ");
    base::Date start, end;
    // Starts as "  1", right-aligned in the 3-character field.
    QString bookNumber = QStringLiteral("  1");
    QString bookNature = base::padRight(u"Autenticacao de Livros", 40);

    kit::Dialog dlg(QStringLiteral("Selecionar Ano "), 560, 330);
    dlg.say(10, 10, QStringLiteral("Ano:"));
    kit::Get& yearGet = dlg.get(10, 150, kit::bind(year, 2), QStringLiteral("99"), 30, 20);
    dlg.say(40, 10, QStringLiteral("Periodo de"));
    kit::Get& startGet = dlg.datePicker(40, 150, start, 100, 20);
    dlg.say(40, 270, QStringLiteral("Até:"));
    kit::Get& endGet = dlg.datePicker(40, 310, end, 100, 20);
    // MOSTDATA2: the whole calendar year of the year typed.
    yearGet.valid = [&] {
        // A blank year is refused. Otherwise "24" gives 2024-01-01 to 2024-12-31, and a year that
        // does not parse as a number gives 0, hence 2000.
        if (year.trimmed().isEmpty())
            return false;
        const int y = 2000 + year.trimmed().toInt();
        start = base::Date(y, 1, 1);
        end = base::Date(y, 12, 31);
        // load() makes the two pickers show the dates just set behind them.
        startGet.load();
        endGet.load();
        return true;
    };
    dlg.say(70, 10, QStringLiteral("Numero de Ordem :"));
    dlg.get(70, 150, kit::bind(bookNumber, 3), QStringLiteral("XXX"), 40, 20);
    dlg.say(100, 10, QStringLiteral("Natureza do Livro :"));
    dlg.get(100, 150, kit::bind(bookNature, 40), QString(), 300, 20);
    dlg.say(130, 10, QStringLiteral("Finalidade do Arquivo :"));
    kit::Radio& purpose = dlg.radio(130, 150, kPurposes, 0, 300, 40);
    dlg.say(180, 10, QStringLiteral("Indicador de periodo"));
    int periodStart = 0, ecdType = 0, entity = 0, statement = 0;
    dlg.combo(180, 150, kPeriodStarts, &periodStart, 400);
    dlg.say(210, 10, QStringLiteral("Tipo ECD - SCP"));
    dlg.combo(210, 150, kEcdTypes, &ecdType, 400);
    dlg.say(240, 10, QStringLiteral("Responsável Pelo Plano Referencial"));
    dlg.combo(240, 150, kEntities, &entity, 400);
    dlg.say(270, 10, QStringLiteral("Demostração Patrimonial"));
    dlg.combo(270, 150, kStatements, &statement, 400);
    dlg.okButton(300, 380);
    dlg.cancelButton(300, 450);
    const int result = dlg.exec();
    // Closed before the result is looked at, so cancel and OK both leave the tables closed.
    core::CLOSEALL();
    if (result != kit::IdOk)
        return;

    engine::ecd::Options o;
    o.purpose = indexCode(purpose.current());
    o.periodIndicator = indexCode(periodStart);
    o.ecdType = indexCode(ecdType);
    // An index outside the table falls back to code "1".
    o.entity = entity >= 0 && entity < kEntities.size() ? kEntities[entity].left(1) : QStringLiteral("1");
    o.statement = indexCode(statement);
    // Checked again after the dialog closes; a blank year ends here before TANO is set.
    if (year.trimmed().isEmpty()) {
        kit::MsgInfo(QStringLiteral("Ano não pode ser deixado em branco!!"));
        core::CLOSEALL();
        return;
    }
    // Left-padded with zeros to two digits: " 5" trimmed to "5" becomes "05".
    o.yy = base::padLeft(year.trimmed(), 2, u'0');
    app.TANO = o.yy;
    o.start = start;
    o.end = end;
    o.bookNumber = bookNumber;
    o.bookNature = bookNature;
    // The dates are those last put into the pickers, either by the year validator or by the user.
    runExport(app.session(), o);
    core::CLOSEALL();
}

} // namespace pemk::statutory

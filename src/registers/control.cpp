#include "registers/control.h"

#include "base/paths.h"
#include "core/app.h"
#include "core/opening.h"
#include "core/entryroutines.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/table.h"

#include <array>

namespace pemk::registers {

namespace {

const std::array<const char*, 12> kMonths = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                             "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// The edit buffers of the screen, one per field of the record.
struct ControlBuffers {
    int C_NDI = 0;
    QString C_GRAUS;
    std::array<int, 12> DIAPAG {};
    int DIAPAGFN = 0;
    int DIAPAGDR = 0;
};

std::string pageField(int month) { return QStringLiteral("DIAPAG%1").arg(month, 2, 10, QLatin1Char('0')).toStdString(); }

int numberField(const xbase::Table& t, const std::string& name) { return static_cast<int>(t.scaled(name)); }

ControlBuffers readBuffers(xbase::Table& con)
{
    ControlBuffers b;
    b.C_GRAUS = QString(15, QLatin1Char(' '));
    con.goTop();
    if (con.eof())
        return b;
    b.C_NDI = numberField(con, "C_NDI");
    b.C_GRAUS = core::fieldText(con, "C_GRAUS").leftJustified(15, QLatin1Char(' '));
    for (int m = 1; m <= 12; ++m)
        b.DIAPAG[static_cast<size_t>(m - 1)] = numberField(con, pageField(m));
    b.DIAPAGFN = numberField(con, "DIAPAGFN");
    b.DIAPAGDR = numberField(con, "DIAPAGDR");
    return b;
}

// The screen; true after "&Ok".
bool controlDialog(ControlBuffers& b, bool openYear)
{
    kit::Dialog dlg(QStringLiteral("Manutenção do Controle"), openYear ? 400 : 370, 500);
    const int lines = openYear ? 16 : 15;
    dlg.group(5, 5, (openYear ? 400 : 370) - 15, 30 + lines * 25);
    int row = 20;
    auto line = [&](const QString& caption, kit::Binding bind, const QString& picture, int width) -> kit::Get& {
        dlg.say(row + 2, 15, caption, 230, 14).font.family = QStringLiteral("Times New Roman");
        kit::Get& g = dlg.get(row, 250, std::move(bind), picture, width, 18);
        g.font.family = QStringLiteral("Arial");
        row += 25;
        return g;
    };

    kit::Get& ndi = line(QStringLiteral("Numero de Digitos na Conta"), kit::bind(b.C_NDI, 2), QStringLiteral("99"), 30);
    ndi.valid = [&b] { return b.C_NDI > 2; };
    const int grausRow = row;
    line(QStringLiteral("Localização do Ponto na Conta"), kit::bind(b.C_GRAUS, 15), QStringLiteral("@!"), 110);
    dlg.say(grausRow + 20, 150, QStringLiteral("Exemplo:02040709 ou 02040811"), 200, 12);
    // The example line stands between the mask and January's line, clear of both.
    row += 12;
    for (int m = 0; m < 12; ++m)
        line(QStringLiteral("Nº da página inicial diario de ") + QString::fromUtf8(kMonths[static_cast<size_t>(m)]),
             kit::bind(b.DIAPAG[static_cast<size_t>(m)], 6), QStringLiteral("999999"), 60);
    line(QStringLiteral("Nº da página do Termo de Encerramento"), kit::bind(b.DIAPAGFN, 6), QStringLiteral("999999"),
         60);
    if (openYear)
        line(QStringLiteral("Nº da página do Demostrativo de Resultados"), kit::bind(b.DIAPAGDR, 6),
             QStringLiteral("999999"), 60);

    dlg.okButton(row + 15, openYear ? 120 : 105);
    dlg.cancelButton(row + 15, openYear ? 230 : 215);
    return dlg.exec() == kit::IdOk;
}

// Writes the buffers under one record lock (a table without a record gets
// one); false when the lock was refused, nothing written then.
bool writeBuffers(xbase::Table& con, const ControlBuffers& b, bool openYear)
{
    con.goTop();
    if (con.eof()) {
        // A new record comes locked with the append.
        if (!con.append()) {
            kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
            return false;
        }
    } else if (!core::TRAVAREG(con)) {
        return false;
    }
    con.setNumber("C_NDI", b.C_NDI);
    core::setFieldText(con, "C_GRAUS", b.C_GRAUS);
    for (int m = 1; m <= 12; ++m)
        con.setNumber(pageField(m), b.DIAPAG[static_cast<size_t>(m - 1)]);
    con.setNumber("DIAPAGFN", b.DIAPAGFN);
    if (openYear)
        con.setNumber("DIAPAGDR", b.DIAPAGDR);
    con.commit();
    con.unlock();
    return true;
}

} // namespace

void CADCON1()
{
    core::CLOSEALL();
    core::TablePtr con = core::USE(core::CONTROLE(), false);
    if (!con) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), QStringLiteral("Informação"));
        core::CLOSEALL();
        return;
    }
    ControlBuffers b = readBuffers(*con);
    if (controlDialog(b, true))
        writeBuffers(*con, b, true);
    core::CLOSEALL();
}

void CONTROLECONSERTO(const std::function<bool()>& askYear)
{
    if (!askYear || !askYear())
        return;
    const core::TableDef def = core::CONTROyy(core::App::get().TANO.toStdString());
    const std::string path = core::tablePath(def);
    if (!xbase::Table::exists(path)) {
        kit::MsgInfo(QStringLiteral("arquivo de controle do ano solicitado não existe"), QStringLiteral("informação"));
        core::CLOSEALL();
        return;
    }
    core::TablePtr con = core::USE(path);
    if (!con) {
        kit::MsgInfo(QStringLiteral("arquivo está em uso em modo exclusivo"), QStringLiteral("informação"));
        core::CLOSEALL();
        return;
    }
    ControlBuffers b = readBuffers(*con);
    if (controlDialog(b, false))
        writeBuffers(*con, b, false);
    core::CLOSEALL();
}

void registerEntryRoutines()
{
    core::registerEntryRoutine(QStringLiteral("CADCON1"), [] { CADCON1(); });
}

void registerControlOperations()
{
    kit::registerOperation(QStringLiteral("CADCON1"), [](const kit::OperationContext& ctx) {
        core::App& app = core::App::get();
        app.TMAE = ctx.root;
        const QString number = !ctx.args.isEmpty() ? ctx.args.first() : QStringLiteral("01");
        if (!base::isCompanyNumber(number))
            return 2;
        core::selectCompany(number);
        CADCON1();
        return 0;
    });
}

} // namespace pemk::registers

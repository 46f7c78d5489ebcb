#include "core/periodtwin.h"

#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"

namespace pemk::core {

std::optional<engine::Period> VELL_SPMESANO()
{
    for (;;) {
        QString tmes = QStringLiteral("  "), tano = QStringLiteral("  ");
        kit::Dialog dlg(QStringLiteral("Selecionar Mês/Ano"), 320, 110);
        dlg.group(5, 5, 305, 65);
        dlg.say(25, 20, QStringLiteral("Mês:"));
        dlg.get(22, 60, kit::bind(tmes, 2), QStringLiteral("99"), 30, 14).setName(QStringLiteral("mes"));
        dlg.say(25, 140, QStringLiteral("Ano:"));
        dlg.get(22, 180, kit::bind(tano, 2), QStringLiteral("99"), 30, 14).setName(QStringLiteral("ano"));
        dlg.okButton(80, 95);
        dlg.cancelButton(80, 175);
        if (dlg.exec() != kit::IdOk) {
            CLOSEALL();
            return std::nullopt;
        }
        if (tmes.trimmed().isEmpty()) {
            kit::MsgInfo(QStringLiteral("Mês não pode ser deixado em branco!!"), QStringLiteral("Informação"));
            continue;
        }
        if (tano.trimmed().isEmpty()) {
            kit::MsgInfo(QStringLiteral("Ano não pode ser deixado em branco!!"), QStringLiteral("Informação"));
            continue;
        }
        const int month = tmes.trimmed().toInt();
        const int year = tano.trimmed().toInt();
        if (month < 1 || month > 12) {
            kit::MsgInfo(QStringLiteral("Mês invalido."), QStringLiteral("Informação"));
            continue;
        }
        CLOSEALL();
        return engine::Period(month, year);
    }
}

kit::Get& VOTGET(kit::Dialog& dlg, int row, int col, kit::Binding b, const QString& picture, int w, int h)
{
    kit::Get& g = dlg.get(row, col, std::move(b), picture, w, h);
    g.focusFore = QColor(255, 255, 255);
    g.focusBack = QColor(0, 0, 255);
    return g;
}

} // namespace pemk::core

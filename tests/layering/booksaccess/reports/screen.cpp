// A screen that reads and writes the books itself: every line below but the comments and the
// names through the field list is a finding of the books' access check.
#include "reports/screen.h"

void screen(xbase::Table& pla, xbase::Table& con, xbase::Table& lote, int month)
{
    // "P_NOME" in a comment is no finding.
    const QString name = core::fieldText(pla, "P_NOME");
    const QString same = core::fieldText(pla, engine::fieldName(engine::Chart::P_NOME));
    const auto page = con.scaled("DIAPAG" + base::strZero(month, 2).toStdString());
    const QString balance = QStringLiteral("P%1%2").arg(month, 2, 10, QLatin1Char('0')).arg("SI");
    lote.setOrder(std::string_view("dtos(datala)+lancam"));
    pla.setStr(1, "x");
    if (lote.append())
        core::setFieldText(lote, 3, name);
    engine::ChartRecord(pla).setBalance(month, engine::Balance::DE, {});
    pla.pack();
    QStringList list;
    list.append(QStringLiteral("Plano de Contas"));
}

#include "engine/journalbook.h"

#include "base/text.h"
#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

std::vector<JournalBookDay> walkJournalBook(xbase::Table& dia, xbase::Table& his)
{
    std::vector<JournalBookDay> days;
    const JournalRecord jr(dia);
    const HistorRecord hr(his);
    his.setOrder("histori1");
    dia.setOrder("diario1");
    for (dia.goTop(); !dia.eof();) {
        JournalBookDay day;
        day.date = jr.dtos(Journal::DATADI);
        while (!dia.eof() && jr.dtos(Journal::DATADI) == day.date) {
            JournalBookLine l;
            l.contas = jr.text(Journal::CONTAS);
            l.codcta = jr.text(Journal::CODCTA);
            l.contra = jr.text(Journal::CONTRA);
            l.lancam = jr.text(Journal::LANCAM);
            l.histor = jr.text(Journal::HISTOR);
            l.histText = his.seek(jr.raw(Journal::HISTOR)) ? hr.text(Histor::H_DESCRI).left(20) : QString();
            QString comp = jr.text(Journal::COMPLE);
            comp.remove(QStringLiteral("#E#"));
            l.comp1 = base::rtrim(comp.left(20));
            l.comp2 = base::rtrim(comp.mid(20, 80));
            l.debit = jr.money(Journal::VALORD);
            l.credit = jr.money(Journal::VALORC);
            day.lines.push_back(std::move(l));
            dia.skip();
        }
        days.push_back(std::move(day));
    }
    return days;
}

} // namespace pemk::engine

/*
 * Walks a month's journal in diario1 order in one pass and turns each record into a book line.
 * Each line carries the standard text found for its history code and its complement cut into two
 * parts. The callback overload hands every line on with its "yyyymmdd" date as soon as it is read.
 * The vector overload builds on it, starting a new day whenever the date changes from the previous
 * line.
 */
#include "engine/journalbook.h"

#include "base/text.h"
#include "engine/records.h"
#include "engine/standardtexts.h"
#include "xbase/table.h"

namespace pemk::engine {

void walkJournalBook(xbase::Table& dia, xbase::Table& his,
                     const std::function<void(const std::string& date, const JournalBookLine&)>& line)
{
    const JournalRecord jr(dia);
    const StandardTexts texts(his);
    dia.setOrder("diario1");
    const auto pass = dia.readPass();
    const QString marker = QStringLiteral("#E#");
    // One line object is reused for every record, and each of its fields is overwritten on every
    // pass.
    JournalBookLine l;
    for (dia.goTop(); !dia.eof(); dia.skip()) {
        l.contas = jr.text(Journal::CONTAS);
        l.codcta = jr.text(Journal::CODCTA);
        l.contra = jr.text(Journal::CONTRA);
        l.lancam = jr.text(Journal::LANCAM);
        l.histor = jr.text(Journal::HISTOR);
        const QString* text = texts.find(jr.raw(Journal::HISTOR));
        l.histText = text ? text->left(20) : QString();
        QString comp = jr.text(Journal::COMPLE);
        // The marker is removed before the cut, so it does not shift the parts. comp1 takes
        // characters 0 to 19 and comp2 takes 20 to 99.
        comp.remove(marker);
        l.comp1 = base::rtrim(comp.left(20));
        l.comp2 = base::rtrim(comp.mid(20, 80));
        l.debit = jr.money(Journal::VALORD);
        l.credit = jr.money(Journal::VALORC);
        line(jr.dtos(Journal::DATADI), l);
    }
}

std::vector<JournalBookDay> walkJournalBook(xbase::Table& dia, xbase::Table& his)
{
    std::vector<JournalBookDay> days;
    walkJournalBook(dia, his, [&](const std::string& date, const JournalBookLine& l) {
        // Only consecutive equal dates are merged, so this relies on diario1 keeping each date's
        // lines together.
        if (days.empty() || days.back().date != date)
            days.push_back(JournalBookDay{date, {}});
        days.back().lines.push_back(l);
    });
    return days;
}

} // namespace pemk::engine

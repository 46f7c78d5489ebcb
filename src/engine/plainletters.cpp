#include "engine/plainletters.h"

#include "base/codepage.h"
#include "engine/records.h"
#include "engine/recovery.h"
#include "xbase/table.h"

#include <QString>
#include <array>
#include <utility>
#include <vector>

namespace pemk::engine {

namespace {

// For each byte, its plain letter when the byte is an accented letter of Windows-1252
// (its canonical decomposition is an ASCII letter and combining marks), else 0.
std::array<char, 256> makePlainTable()
{
    std::array<char, 256> table{};
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        const QString decomposed = base::fromCp1252(std::string_view(&byte, 1)).normalized(QString::NormalizationForm_D);
        if (decomposed.size() < 2)
            continue;
        const QChar first = decomposed[0];
        const bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
        bool marks = true;
        for (qsizetype i = 1; i < decomposed.size(); ++i)
            marks = marks && decomposed[i].isMark();
        if (letter && marks)
            table[static_cast<size_t>(b)] = static_cast<char>(first.unicode());
    }
    return table;
}

template <class F>
PlainLettersResult convertTable(const std::string& path, const std::string& recoveryFolder, F field)
{
    // Declared before the table, so that the table is closed before anything is put back.
    Recovery recovery(recoveryFolder);
    if (!xbase::Table::exists(path))
        return {PlainLettersOutcome::InUse};
    auto opened = xbase::Table::open(path, xbase::OpenMode::Exclusive);
    if (!opened)
        return {PlainLettersOutcome::InUse};
    xbase::Table& t = *opened.table;
    Record<F> rec(t);
    // Every new value is worked out before the first one is written.
    t.setOrder(0);
    std::vector<std::pair<uint32_t, std::string>> changes;
    for (t.goTop(); !t.eof(); t.skip()) {
        std::string value = rec.raw(field);
        if (plainLetters(value))
            changes.emplace_back(t.recNo(), std::move(value));
    }
    if (changes.empty())
        return {PlainLettersOutcome::Done};
    if (!recovery.willChange(t.path()))
        return {PlainLettersOutcome::NotRecorded, recovery.error()};
    for (const auto& [recno, value] : changes) {
        t.goTo(recno);
        rec.setRaw(field, value);
        t.commit();
    }
    opened.table.reset();
    if (!recovery.commit())
        return {PlainLettersOutcome::NotRecorded, recovery.error()};
    return {PlainLettersOutcome::Done};
}

} // namespace

bool plainLetters(std::string& value)
{
    static const std::array<char, 256> table = makePlainTable();
    bool changed = false;
    for (char& c : value) {
        const char plain = table[static_cast<unsigned char>(c)];
        if (plain != 0) {
            c = plain;
            changed = true;
        }
    }
    if (changed)
        for (char& c : value)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    return changed;
}

PlainLettersResult plainChartNames(const std::string& chartPath, const std::string& recoveryFolder)
{
    return convertTable(chartPath, recoveryFolder, Chart::P_NOME);
}

PlainLettersResult plainStandardTexts(const std::string& textsPath, const std::string& recoveryFolder)
{
    return convertTable(textsPath, recoveryFolder, Histor::H_DESCRI);
}

} // namespace pemk::engine

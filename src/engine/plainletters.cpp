#include "engine/plainletters.h"

#include "base/codepage.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "engine/schema.h"
#include "xbase/field.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFileInfo>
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

// A table of the run and the new values of the records that change.
struct Converted {
    xbase::Table* table = nullptr;
    std::vector<std::pair<uint32_t, std::string>> changes;
};

// Opens a table of the run exclusively: null (with the notice) when it is missing or held
// elsewhere. An index file that is there but could not be opened (the table would change
// without it) throws as a file that cannot be opened does.
template <class F>
Converted openConverted(RunGuard& run, const std::string& path, F field, Notices& notices)
{
    Converted c;
    if (!xbase::Table::exists(path) || !(c.table = run.open(path, xbase::OpenMode::Exclusive))) {
        notices.info(QStringLiteral("Arquivo não está disponivel , necessário ficar todos em modo exclusivo:")
                         + QFileInfo(QString::fromStdString(path)).fileName(),
                     QStringLiteral("Informação"));
        return {};
    }
    xbase::Table& t = *c.table;
    if (!t.hasIndex() && xbase::fileExists(xbase::Table::indexPath(path)))
        throw xbase::IoError("cannot open " + xbase::Table::indexPath(path), xbase::os::lastError());
    // Every new value is worked out before the first one is written.
    Record<F> rec(t);
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip()) {
        std::string value = rec.raw(field);
        if (plainLetters(value))
            c.changes.emplace_back(t.recNo(), std::move(value));
    }
    return c;
}

template <class F>
void writeConverted(const Converted& c, F field)
{
    if (c.changes.empty())
        return;
    Record<F> rec(*c.table);
    for (const auto& [recno, value] : c.changes) {
        c.table->goTo(recno);
        rec.setRaw(field, value);
        c.table->commit();
    }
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

PlainLettersOutcome plainNamesAndTexts(const Session& session, Notices& notices,
                                       const std::function<void(int, const std::string&)>& converting)
{
    if (!putBackInterrupted(session, notices))
        return PlainLettersOutcome::InUse;
    RunGuard run(session);
    const std::string chartPath = session.tablePath(PLANO());
    const std::string textsPath = session.tablePath(HISTOR());
    Converted chart, texts;
    const bool opened = run.attempt([&] {
        if (converting)
            converting(0, chartPath);
        chart = openConverted(run, chartPath, Chart::P_NOME, notices);
        if (converting)
            converting(1, textsPath);
        texts = openConverted(run, textsPath, Histor::H_DESCRI, notices);
    });
    if (!opened) {
        tellNotWritten(notices, run);
        return PlainLettersOutcome::NotWritten;
    }
    for (const Converted* c : {&chart, &texts}) {
        if (c->changes.empty())
            continue;
        if (!run.willChange(*c->table)) {
            refuseUnrecorded(notices, run, kNothingChanged);
            return PlainLettersOutcome::NotRecorded;
        }
    }
    const bool written = run.attempt([&] {
        writeConverted(chart, Chart::P_NOME);
        writeConverted(texts, Histor::H_DESCRI);
    });
    if (!written || !run.commit()) {
        tellNotWritten(notices, run);
        return PlainLettersOutcome::NotWritten;
    }
    return PlainLettersOutcome::Done;
}

} // namespace pemk::engine

#pragma once
// Engine runs against company tables made by the test: a data root with company 01's folder,
// the Session that points at it, the recorders of a run, and the chart and journal read back.
// Uses the engine only (no App, no kit).
#include "base/text.h"
#include "engine/notices.h"
#include "engine/records.h"
#include "engine/schema.h"
#include "engine/session.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pemk::test {

class EngineRoot : public ::testing::Test {
protected:
    EngineRoot()
    {
        QDir(dir.path()).mkdir(QStringLiteral("EMP01"));
        session.root = dir.path();
        session.company = QStringLiteral("EMP01");
        session.number = QStringLiteral("01");
    }
    void TearDown() override { xbase::Table::closeAll(); }

    // An empty table of `def` with its index tags; its path.
    std::string make(const engine::TableDef& def)
    {
        const std::string path = session.tablePath(def);
        xbase::Table::create(path, def.fields);
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        for (const auto& tag : def.tags)
            t->createTag(tag.name, tag.expr);
        return path;
    }
    bool exists(const engine::TableDef& def) const { return xbase::Table::exists(session.tablePath(def)); }
    std::unique_ptr<xbase::Table> open(const engine::TableDef& def, xbase::OpenMode mode = xbase::OpenMode::Shared)
    {
        return xbase::Table::open(session.tablePath(def), mode).table;
    }

    // Every record of the chart (or of a chart archive), one line each: the code, then the
    // month's SI DE CR SF and the field `extra`, in cents.
    std::vector<std::string> chart(int month, const std::string& extra, const engine::TableDef& def = engine::PLANO())
    {
        auto t = open(def);
        engine::ChartRecord pla(*t);
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip()) {
            std::string line = pla.str(engine::Chart::P_CODIGO);
            for (auto k : {engine::Balance::SI, engine::Balance::DE, engine::Balance::CR, engine::Balance::SF})
                line += " " + std::to_string(pla.balance(month, k).cents());
            line += " " + std::to_string(t->scaled(extra));
            out.push_back(line);
        }
        return out;
    }

    bool noWorkFiles() const
    {
        return QDir(dir.path() + QStringLiteral("/EMP01")).entryList({QStringLiteral("~*")}, QDir::Files).isEmpty();
    }

    TempDir dir;
    engine::Session session;
    engine::RecordingProgress progress;
    engine::RecordingNotices notices;
};

// An account of a test chart: its opening balance in the month the test sets.
struct Account {
    const char* code;
    const char* codcta;
    const char* grau;
    int64_t openingCents;
};

// An entry of a month's entry file.
struct Line {
    const char* date;  // yyyymmdd, or "" for none
    const char* debit;
    const char* credit;
    int64_t debitCents;
    int64_t creditCents;
};

// Books made line by line: the period chain before a month, the chart, the entries, and
// the journal read back.
class EngineBooks : public EngineRoot {
protected:
    // The months before: the previous month keyed and posted, December of `lastYear`
    // posted and its year archived.
    void chainFor(const char* prevMm, const char* prevYy, const char* lastYear)
    {
        make(engine::LOTE(prevMm, prevYy));
        make(engine::DIAR(prevMm, prevYy));
        if (!exists(engine::DIAR("12", lastYear)))
            make(engine::DIAR("12", lastYear));
        make(engine::PLANOyy(lastYear));
    }

    void makeChart(int month, const std::vector<Account>& accounts)
    {
        auto t = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        engine::ChartRecord pla(*t);
        for (const Account& a : accounts) {
            t->append();
            pla.setRaw(engine::Chart::P_CODIGO, a.code);
            pla.setRaw(engine::Chart::P_CODCTA, a.codcta);
            pla.setRaw(engine::Chart::P_GRAU, a.grau);
            pla.setBalance(month, engine::Balance::SI, base::Money::fromCents(a.openingCents));
            t->commit();
        }
    }

    // The month's entry file with `lines` keyed in their order, numbered 000001, 000002, ...
    // as the entry screens number them.
    void makeEntries(const char* mm, const char* yy, const std::vector<Line>& lines)
    {
        make(engine::LOTE(mm, yy));
        auto t = open(engine::LOTE(mm, yy), xbase::OpenMode::Exclusive);
        engine::EntryRecord lote(*t);
        int keyed = 0;
        for (const Line& e : lines) {
            t->append();
            lote.setRaw(engine::Entry::LANCAM, base::strZero(++keyed, 6).toStdString());
            lote.setDtos(engine::Entry::DATALA, e.date);
            lote.setRaw(engine::Entry::CONTAD, e.debit);
            lote.setRaw(engine::Entry::CONTAC, e.credit);
            lote.setMoney(engine::Entry::VALORD, base::Money::fromCents(e.debitCents));
            lote.setMoney(engine::Entry::VALORC, base::Money::fromCents(e.creditCents));
            lote.setRaw(engine::Entry::HISTOR, "001");
            t->commit();
        }
    }

    // The month's journal, one line a record: LANCAM|CONTAS|CODCTA|CONTRA|debit|credit|date.
    std::vector<std::string> journal(const char* mm, const char* yy)
    {
        auto t = open(engine::DIAR(mm, yy));
        engine::JournalRecord dia(*t);
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(dia.raw(engine::Journal::LANCAM) + "|" + dia.raw(engine::Journal::CONTAS) + "|"
                          + dia.str(engine::Journal::CODCTA) + "|" + dia.raw(engine::Journal::CONTRA) + "|"
                          + std::to_string(dia.money(engine::Journal::VALORD).cents()) + "|"
                          + std::to_string(dia.money(engine::Journal::VALORC).cents()) + "|"
                          + dia.dtos(engine::Journal::DATADI));
        return out;
    }
};

} // namespace pemk::test

#pragma once
// Engine runs against company tables made by the test: a data root with company 01's folder,
// the Session that points at it, the recorders of a run, and the chart and journal read back.
// Uses the engine only (no App, no kit).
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

    // Every record of the chart, one line each: the code, then the month's SI DE CR SF and
    // the field `extra`, in cents.
    std::vector<std::string> chart(int month, const std::string& extra)
    {
        auto t = open(engine::PLANO());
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

} // namespace pemk::test

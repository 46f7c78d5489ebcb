#pragma once
// The books the tests of whole runs start from: company 01 with its chart (result, profit
// and loss accounts 000030..000032, then `accounts` analytic accounts of expenses "3",
// revenues "4" and assets), the months before 03/24 posted, December 23 posted and its year
// archived, and `entries` balanced entries keyed in 03/24.
#include "engine/records.h"
#include "engine/schema.h"
#include "engine/session.h"
#include "xbase/table.h"

#include <cstdio>
#include <memory>
#include <string>

namespace pemk::test {

inline std::unique_ptr<xbase::Table> makeTableIn(const engine::Session& session, const engine::TableDef& def)
{
    const std::string path = session.tablePath(def);
    xbase::Table::create(path, def.fields);
    auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    for (const auto& tag : def.tags)
        t->createTag(tag.name, tag.expr);
    return t;
}

inline void makeRunBooks(const engine::Session& session, int accounts, int entries)
{
    using namespace engine;
    {
        auto his = makeTableIn(session, HISTOR());
        for (const char* code : {"001", "010", "011"}) {
            his->append();
            his->setStr("H_CODIGO", code);
            his->setStr("H_DESCRI", "HISTORICO");
            his->commit();
        }
        auto con = makeTableIn(session, CONTROLE());
        con->append();
        con->commit();
    }
    makeTableIn(session, DADOSENC());
    for (const TableDef& def : {LOTE("02", "24"), DIAR("02", "24"), DIAR("12", "23"), PLANOyy("23")})
        makeTableIn(session, def);
    {
        auto t = makeTableIn(session, PLANO());
        ChartRecord pla(*t);
        auto add = [&](const std::string& code, const std::string& cta, int64_t cents) {
            t->append();
            pla.setRaw(Chart::P_CODIGO, code);
            pla.setRaw(Chart::P_CODCTA, cta);
            pla.setRaw(Chart::P_GRAU, "4");
            pla.setBalance(3, Balance::SI, base::Money::fromCents(cents));
            t->commit();
        };
        add("000030", "2.9.01", 0);
        add("000031", "2.9.02", 0);
        add("000032", "2.9.03", 0);
        for (int i = 0; i < accounts; ++i) {
            char code[12], cta[16];
            std::snprintf(code, sizeof code, "%06d", 100 + i);
            std::snprintf(cta, sizeof cta, "%d.1.%04d", i % 3 == 0 ? 3 : i % 3 == 1 ? 4 : 1, i);
            add(code, cta, 1000 * (i % 7));
        }
    }
    auto t = makeTableIn(session, LOTE("03", "24"));
    EntryRecord lote(*t);
    for (int i = 0; i < entries; ++i) {
        char debit[12], credit[12], date[12];
        std::snprintf(debit, sizeof debit, "%06d", 100 + (i * 7) % accounts);
        std::snprintf(credit, sizeof credit, "%06d", 100 + (i * 13 + 1) % accounts);
        std::snprintf(date, sizeof date, "202403%02d", 1 + i % 28);
        t->append();
        lote.setRaw(Entry::LANCAM, "999999");
        lote.setDtos(Entry::DATALA, date);
        lote.setRaw(Entry::CONTAD, debit);
        lote.setRaw(Entry::CONTAC, credit);
        lote.setMoney(Entry::VALORD, base::Money::fromCents(100 + i));
        lote.setMoney(Entry::VALORC, base::Money::fromCents(100 + i));
        lote.setRaw(Entry::HISTOR, "001");
        t->commit();
    }
}

} // namespace pemk::test

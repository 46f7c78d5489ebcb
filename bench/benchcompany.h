#pragma once
// The company the benchmarks work on: a 2,000-account chart with opening balances, the
// month before posted, the closed year before, and LOTE0324 with N two-sided entries drawn
// from a fixed pseudo-random sequence, optionally written as a ledger journal as well (one
// transaction per entry, accounts named by their reduced codes).
#include "engine/records.h"
#include "engine/schema.h"
#include "engine/session.h"
#include "xbase/table.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pemk::bench {

using engine::Balance;


constexpr int kGroups = 2, kSubgroups = 4, kLedgers = 5, kAnalytic = 50; // 2*4*5*50 = 2,000

struct Account {
    std::string code;   // reduced code
    std::string codcta; // classified code
    char grau;
};

inline std::vector<Account> chartAccounts()
{
    std::vector<Account> out;
    int code = 0;
    auto add = [&](const std::string& codcta, char grau) {
        char b[16];
        std::snprintf(b, sizeof b, "%06d", ++code);
        out.push_back({b, codcta, grau});
    };
    for (int g = 1; g <= kGroups; ++g) {
        const std::string g1 = std::to_string(g);
        add(g1, '1');
        for (int s = 1; s <= kSubgroups; ++s) {
            const std::string g2 = g1 + std::to_string(s);
            add(g2, '2');
            for (int l = 1; l <= kLedgers; ++l) {
                char b[16];
                std::snprintf(b, sizeof b, "%02d", l);
                const std::string g3 = g2 + b;
                add(g3, '3');
                for (int a = 1; a <= kAnalytic; ++a) {
                    std::snprintf(b, sizeof b, "%03d", a);
                    add(g3 + b, '4');
                }
            }
        }
    }
    return out;
}

// A fixed pseudo-random sequence, the same in every run.
struct Lcg {
    uint64_t s = 0x2545F4914F6CDD1DULL;
    uint32_t next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(s >> 33);
    }
};

inline void makeTable(const engine::Session& s, const engine::TableDef& def)
{
    xbase::Table::create(s.tablePath(def), def.fields);
    auto t = xbase::Table::open(s.tablePath(def), xbase::OpenMode::Exclusive).table;
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& tag : def.tags)
        tags.emplace_back(tag.name, tag.expr);
    if (!tags.empty())
        t->createTags(tags);
}

inline void makeCompany(const engine::Session& s, long entries, const char* ledgerPath)
{
    QDir(s.root).mkdir(s.company);
    for (const engine::TableDef& def :
         {engine::HISTOR(), engine::CONTROLE(), engine::LOTE("02", "24"), engine::DIAR("02", "24"),
          engine::DIAR("12", "23"), engine::PLANOyy("23")})
        makeTable(s, def);

    const std::vector<Account> accounts = chartAccounts();
    std::vector<const Account*> analytic;
    {
        // Records appended without an index, the tags built once at the end.
        xbase::Table::create(s.tablePath(engine::PLANO()), engine::PLANO().fields);
        auto t = xbase::Table::open(s.tablePath(engine::PLANO()), xbase::OpenMode::Exclusive).table;
        engine::ChartRecord pla(*t);
        for (const Account& a : accounts) {
            t->append();
            pla.setRaw(engine::Chart::P_NOME, "CONTA " + a.codcta);
            pla.setRaw(engine::Chart::P_CODIGO, a.code);
            pla.setRaw(engine::Chart::P_CODCTA, a.codcta);
            pla.setRaw(engine::Chart::P_GRAU, std::string(1, a.grau));
            if (a.grau == '4') {
                pla.setBalance(3, Balance::SI, base::Money::fromCents(int64_t(analytic.size() % 97) * 1000));
                analytic.push_back(&a);
            }
            t->commit();
        }
        std::vector<std::pair<std::string, std::string>> tags;
        for (const auto& tag : engine::PLANO().tags)
            tags.emplace_back(tag.name, tag.expr);
        t->createTags(tags);
    }

    FILE* ledger = ledgerPath ? std::fopen(ledgerPath, "w") : nullptr;
    if (ledgerPath && !ledger) {
        std::perror(ledgerPath);
        std::exit(2);
    }
    const engine::TableDef loteDef = engine::LOTE("03", "24");
    xbase::Table::create(s.tablePath(loteDef), loteDef.fields);
    auto t = xbase::Table::open(s.tablePath(loteDef), xbase::OpenMode::Exclusive).table;
    engine::EntryRecord lote(*t);
    Lcg rng;
    for (long i = 0; i < entries; ++i) {
        const Account& d = *analytic[rng.next() % analytic.size()];
        const Account* c = analytic[rng.next() % analytic.size()];
        if (c == &d)
            c = analytic[(size_t(c - accounts.data()) + 1) % analytic.size()];
        const int day = int(rng.next() % 31) + 1;
        const int64_t cents = int64_t(rng.next() % 1000000) + 1;
        char date[9], text[48];
        std::snprintf(date, sizeof date, "202403%02d", day);
        std::snprintf(text, sizeof text, "Nota fiscal %ld", i + 1);
        t->append();
        lote.setRaw(engine::Entry::LANCAM, "999999");
        lote.setDtos(engine::Entry::DATALA, date);
        lote.setRaw(engine::Entry::CONTAD, d.code);
        lote.setRaw(engine::Entry::CONTAC, c->code);
        lote.setMoney(engine::Entry::VALORD, base::Money::fromCents(cents));
        lote.setMoney(engine::Entry::VALORC, base::Money::fromCents(cents));
        lote.setRaw(engine::Entry::HISTOR, "001");
        lote.setRaw(engine::Entry::COMPLE, text);
        t->commit();
        if (ledger)
            std::fprintf(ledger, "2024-03-%02d %s\n    %s  %lld.%02lld\n    %s  -%lld.%02lld\n\n", day, text,
                         d.code.c_str(), (long long)(cents / 100), (long long)(cents % 100), c->code.c_str(),
                         (long long)(cents / 100), (long long)(cents % 100));
    }
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& tag : loteDef.tags)
        tags.emplace_back(tag.name, tag.expr);
    t->createTags(tags);
    if (ledger && std::fclose(ledger) != 0) {
        std::perror(ledgerPath);
        std::exit(2);
    }
}

} // namespace pemk::bench

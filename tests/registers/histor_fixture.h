#pragma once
// A data root with the shared tables and their indexes, for the standard texts register.
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace pemk::test {

class HistorRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::App::reset();
        auto& app = core::App::get();
        app.TMAE = dir.path();
        app.USUARIO = QStringLiteral("ANA");
        {
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            core::CRIADBFE();
            core::CRIACDX();
        }
        core::CLOSEALL();
    }
    void TearDown() override
    {
        core::CLOSEALL();
        core::App::reset();
    }

    std::string hisPath() const { return core::tablePath(core::HISTOR()); }

    void add(const std::vector<std::pair<QString, QString>>& texts)
    {
        core::TablePtr his = core::USE(core::HISTOR(), false);
        ASSERT_TRUE(his);
        for (const auto& [c, t] : texts) {
            ASSERT_TRUE(his->append());
            core::setFieldText(*his, "H_CODIGO", c);
            core::setFieldText(*his, "H_DESCRI", t);
            his->commit();
        }
    }
    // Two municipalities for the IBGE fields: 2507507 JOAO PESSOA (PB), 3550308 SAO PAULO (SP).
    void addTwoMunicipalities()
    {
        core::TablePtr mun = core::USE(core::MUNICIP(), false);
        ASSERT_TRUE(mun);
        for (auto [c, n, u] : {std::tuple{"2507507", "JOAO PESSOA", "PB"}, std::tuple{"3550308", "SAO PAULO", "SP"}}) {
            ASSERT_TRUE(mun->append());
            core::setFieldText(*mun, "CODIBGE", c);
            core::setFieldText(*mun, "MUNICIP", n);
            core::setFieldText(*mun, "ESTA_DO", u);
            mun->commit();
        }
    }
    // "001" .. "0nn" with texts "TEXTO 001" ...
    void addNumbered(int n)
    {
        std::vector<std::pair<QString, QString>> v;
        for (int i = 1; i <= n; ++i) {
            const QString c = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            v.push_back({c, QStringLiteral("TEXTO ") + c});
        }
        add(v);
    }

    // The live texts as "code text", in record order.
    std::vector<QString> stored() const
    {
        std::vector<QString> out;
        auto r = xbase::Table::open(hisPath(), xbase::OpenMode::Shared);
        if (!r.table)
            return out;
        xbase::Table& t = *r.table;
        t.setOrder(0);
        for (t.goTop(); !t.eof(); t.skip())
            out.push_back(core::fieldText(t, "H_CODIGO") + QStringLiteral(" ") + core::fieldText(t, "H_DESCRI"));
        return out;
    }

    static bool hasTone(const kit::ScriptBackend& sb, const QString& tones)
    {
        for (const auto& r : sb.records())
            if (r.kind == QLatin1String("tone") && r.text == tones)
                return true;
        return false;
    }

    // The first column of the highlighted row of the dialog's list.
    static QString highlighted(kit::Dialog& d)
    {
        for (const auto& c : d.controls())
            if (auto* b = dynamic_cast<kit::Browse*>(c.get()))
                return b->source().cell(b->currentRow(), 0);
        return {};
    }
    // The first column of every row of the dialog's list.
    static QStringList listed(kit::Dialog& d)
    {
        QStringList out;
        for (const auto& c : d.controls())
            if (auto* b = dynamic_cast<kit::Browse*>(c.get()))
                for (int r = 0; r < b->source().rowCount(); ++r)
                    out << b->source().cell(r, 0);
        return out;
    }

    TempDir dir;
};

} // namespace pemk::test

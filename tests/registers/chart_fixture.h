/*
 * Builds, for each test, a data root with its root and company tables, writes the level count and
 * mask into the control record, seeds the ECD and ECF referential charts, and opens the company
 * chart in order plano3 with no accounts yet. Tests then add accounts through add, read the chart
 * back as text through accounts, and turn a scripted back-end's records into lines through lines.
 * SetUp must run before any of these, and TearDown drops the three shared handles before the base
 * teardown runs.
 */
#pragma once
// A company 01 with its chart, the data root's referential charts (ECD and ECF rows of
// regime 01) and the mask "02040709" (1.1.01.01.001); the charts are open shared.
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/scripted.h"
#include "registers/chartrules.h"
#include "support/companyroot.h"
#include "support/companytables.h"
#include "xbase/table.h"

#include <QDir>
#include <array>
#include <string>
#include <vector>

// Included inside Qt's namespace, which is where argument-dependent lookup on Qt types such as
// QString looks.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

namespace pemk::test {

// The tone line the scripted back-end records, compared by the tests exactly as written.
inline const char* const kTones = R"(tone "" "1000/1 2000/1")";

class ChartFixture : public CompanyRoot {
protected:
    void SetUp() override
    {
        makeCompanyFolder = false;
        CompanyRoot::SetUp();
        core::App& app = core::App::get();
        app.VNUMREMP = QStringLiteral("01");
        app.VPLANECF = QStringLiteral("01");
        app.USUARIO = QStringLiteral("ANA");
        makeRootAndCompanyTables();
        {
            // The control record carries the same count and mask as the mask field set below, so a
            // change to one must be made to both.
            core::TablePtr con = core::USE(core::CONTROLE(), false);
            con->goTop();
            con->lockRecord();
            con->setNumber("C_NDI", 12);
            con->setStr("C_GRAUS", "02040709");
            con->commit();
            con->unlock();
        }
        mask = engine::Mask{12, "02040709"};
        ref = core::USE(core::PLANOREF(), false);
        ecf = core::USE(core::PLANOECF(), false);
        // Referential rows leave RESPONS unset, while the ECF rows carry 01, the value also given
        // to VPLANECF.
        for (const auto& r : std::vector<std::array<const char*, 3>>{
                 {"1", "ATIVO", ""}, {"1.01", "CIRCULANTE", ""}, {"1.01.01", "CAIXA GERAL", ""}})
            addRef(*ref, r);
        for (const auto& r : std::vector<std::array<const char*, 3>>{
                 {"1", "ATIVO LUCRO REAL", "01"}, {"1.01", "CIRCULANTE LUCRO REAL", "01"}})
            addRef(*ecf, r, true);
        pla = core::USE(core::PLANO(), false);
        pla->setOrder("plano3");
    }
    void TearDown() override
    {
        // The handles are released before the base teardown so that no chart table is still open
        // when the root goes.
        pla.reset();
        ref.reset();
        ecf.reset();
        CompanyRoot::TearDown();
    }

    static void addRef(xbase::Table& t, const std::array<const char*, 3>& r, bool regime = false)
    {
        // The new record is filled, committed and then unlocked, the same order add uses.
        core::appendRecord(t);
        t.setStr("P_CODCTA", r[0]);
        t.setStr("P_NOME", r[1]);
        if (regime)
            t.setStr("RESPONS", r[2]);
        t.commit();
        t.unlock();
    }

    // An account: classified code, reduced code, name, group.
    void add(const char* codcta, const char* codigo, const char* name, const char* group = "01")
    {
        core::appendRecord(*pla);
        pla->setStr("P_CODCTA", codcta);
        pla->setStr("P_CODIGO", codigo);
        pla->setStr("P_NOME", name);
        pla->setStr("P_GRUPO", group);
        pla->commit();
        pla->unlock();
    }

    // Every account in classified-code order: "codigo|codcta|name|grau|grupo|codref|codecf".
    std::vector<std::string> accounts()
    {
        // The caller's record and order are put back, so accounts can run mid-test without moving
        // the chart; the record is restored only while keep lies within recCount, so a position
        // past the last record is left where the scan ends.
        const uint32_t keep = pla->recNo();
        const int order = pla->order();
        pla->setOrder("plano3");
        std::vector<std::string> out;
        for (pla->goTop(); !pla->eof(); pla->skip())
            out.push_back(pla->str("P_CODIGO") + "|" + pla->str("P_CODCTA") + "|" + pla->str("P_NOME") + "|" +
                          pla->str("P_GRAU") + "|" + pla->str("P_GRUPO") + "|" + pla->str("P_CODREF") + "|" +
                          pla->str("P_CODECF"));
        pla->setOrder(order);
        if (keep <= pla->recCount())
            pla->goTo(keep);
        return out;
    }

    static std::vector<std::string> lines(const kit::ScriptBackend& sb)
    {
        std::vector<std::string> out;
        // Messages, inputs, wait boxes and tones; the dialogs opened are left out.
        for (const auto& m : sb.records())
            if (m.kind != QLatin1String("dialog"))
                out.push_back(m.toLine().toStdString());
        return out;
    }

    engine::Mask mask;
    // pla is the company chart, ref the ECD referential chart and ecf the ECF one, all opened in
    // SetUp.
    core::TablePtr pla, ref, ecf;
};

} // namespace pemk::test

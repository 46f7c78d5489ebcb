// The company validator and lookup over a real company register.
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/password.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "registers/companylookup.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::core;
using namespace pemk::registers;
using pemk::test::TempDir;

namespace {

class CompanyLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::reset();
        App::get().TMAE = dir.path();
        {
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            CRIADBFE();
            CRIACDX();
        }
        CLOSEALL();
        emp = USE(SEMPRE09(), false);
        ASSERT_TRUE(emp);
        // 01 EMPRESA DEMONSTRACAO is there already.
        add("03", "TERCEIRA COMERCIO LTDA", "", "12345678000195");
        add("05", "ALFA SERVICOS", "SENHA", "");
        add("10", "BETA INDUSTRIA", "", "");
        pick.emp = emp.get();
    }
    void TearDown() override { CLOSEALL(); }

    void add(const QString& n, const QString& name, const QString& pw, const QString& cnpj)
    {
        ASSERT_TRUE(emp->append());
        setFieldText(*emp, "NUMREMP", n);
        setFieldText(*emp, "RASOEMP", name);
        setFieldText(*emp, "SENHAEM", pw);
        setFieldText(*emp, "CGC1EMP", cnpj);
        emp->commit();
        emp->unlock();
    }

    void run(kit::ScriptBackend& sb, const std::function<void()>& fn)
    {
        kit::ScopedBackend scope(sb);
        fn();
    }

    TempDir dir;
    TablePtr emp;
    CompanyPick pick;
};

TEST_F(CompanyLookup, TypedNumberIsPaddedAndFoundWithoutTheLookup)
{
    kit::ScriptBackend sb;
    pick.number = "3 ";
    run(sb, [&] { EXPECT_TRUE(CHECKEMP(pick)); });
    EXPECT_TRUE(sb.records().empty());
    EXPECT_EQ(pick.number, "03");
    EXPECT_EQ(pick.name, "TERCEIRA COMERCIO LTDA");
    EXPECT_FALSE(pick.hasPassword);

    pick.number = "5";
    run(sb, [&] { CHECKEMP(pick); });
    EXPECT_EQ(pick.number, "05");
    EXPECT_TRUE(pick.hasPassword);
}

TEST_F(CompanyLookup, UnknownNumberOpensTheLookupAndReturnGivesTheFirstByName)
{
    kit::ScriptBackend sb;
    sb.expectValue("Ordem", "Nome").press("&Retornar");
    pick.number = "42";
    run(sb, [&] { CHECKEMP(pick); });
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].text, "Atenção, Código não localizado !!!, Será Aberto a Consulta !!!");
    EXPECT_EQ(sb.messages()[0].title, "Informação");
    EXPECT_EQ(pick.number, "05");
    EXPECT_EQ(pick.name, "ALFA SERVICOS");
    EXPECT_TRUE(pick.hasPassword);
}

TEST_F(CompanyLookup, SearchesAndPicks)
{
    {
        // "5" by number finds 05: the two tones; a pick hands it back.
        kit::ScriptBackend sb;
        sb.press("Número").answer("5").press("&Seleciona");
        run(sb, [&] { PESQEMP(pick); });
        EXPECT_EQ(pick.number, "05");
        bool tones = false;
        for (const auto& r : sb.records())
            tones = tones || (r.kind == "tone" && r.text == "1000/1 2000/1");
        EXPECT_TRUE(tones);
    }
    {
        // A name in small letters finds the first legal name that begins with it.
        kit::ScriptBackend sb;
        sb.press("Razão Social").answer("beta").activate();
        run(sb, [&] { PESQEMP(pick); });
        EXPECT_EQ(pick.number, "10");
        EXPECT_EQ(pick.name, "BETA INDUSTRIA");
        EXPECT_FALSE(pick.hasPassword);
    }
    {
        // Not found: the message, the list back on the record it was on, no pick on Retornar.
        kit::ScriptBackend sb;
        sb.pick("Razão Social", "TERCEIRA COMERCIO LTDA")
            .press("Razão Social").answer("gama")
            .expectMessage("Informação", "Nome não Localizado !!!")
            .press("Número").answer("77")
            .expectMessage("Informação", "Numero não Localizado !!!")
            .press("&Seleciona");
        run(sb, [&] { PESQEMP(pick); });
        EXPECT_EQ(pick.number, "03");
    }
    {
        // A blank name begins every name: the first by name; a blank number is 00.
        kit::ScriptBackend sb;
        sb.pick("Razão Social", "TERCEIRA COMERCIO LTDA")
            .press("Número").answer("")
            .expectMessage("Informação", "Numero não Localizado !!!")
            .press("Razão Social").answer("  ")
            .press("&Seleciona");
        run(sb, [&] { PESQEMP(pick); });
        EXPECT_EQ(pick.number, "05");
        int infos = 0, tones = 0;
        for (const auto& r : sb.records()) {
            infos += r.kind == "info";
            tones += r.kind == "tone" && r.text == "1000/1 2000/1";
        }
        EXPECT_EQ(infos, 1);
        EXPECT_EQ(tones, 1);
    }
    {
        // The order selector; Retornar hands nothing back.
        kit::ScriptBackend sb;
        sb.order("Nº Empresa").call([](kit::Dialog& d) {
            kit::Browse* b = nullptr;
            for (const auto& c : d.controls())
                if (!b)
                    b = dynamic_cast<kit::Browse*>(c.get());
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->source().cell(0, 0), "01");
            EXPECT_EQ(b->source().cell(1, 2), "12.345.678/0001-95");
        }).press("&Retornar");
        pick.number = "xx";
        run(sb, [&] { PESQEMP(pick); });
        EXPECT_EQ(pick.number, "xx");
    }
}

} // namespace

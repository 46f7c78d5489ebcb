// Every dialog that loads a stored record and writes all its fields back at "&Ok", held
// open while another station (a second process running the same screen through the test
// driver) changes or deletes that record: "&Ok" writes nothing over it, names the record,
// and shows the stored values so that the user decides again, holding no lock on the record
// while the user decides nor once the screen has written it.
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "registers/chart.h"
#include "registers/company.h"
#include "registers/contador.h"
#include "registers/control.h"
#include "registers/histor.h"
#include "registers/municip.h"
#include "registers/registerscreen.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QFile>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace pemk;

namespace {

struct Screen {
    const char* name;
    const char* operation;               // the driver operation of the screen
    void (*run)();                       // the same screen in this process
    const core::TableDef& (*table)();    // the record's table; record 1 is the one altered
    std::vector<std::pair<const char*, const char*>> record;
    const char* open;                    // steps up to the Alter dialog
    const char* field;                   // the caption of the field typed
    const char* column;                  // the record's field behind it
    const char* ok;                      // the dialog's confirming button
    const char* exit;                    // steps that leave the screen
    const char* remove;                  // steps that delete the record ("" when none can)
    const char* changed;                 // what "&Ok" says after a change elsewhere
    const char* deleted;                 // after a deletion elsewhere
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

void control() { registers::CADCON1(); }

const std::vector<Screen>& screens()
{
    static const std::vector<Screen> all = {
        {"StandardTexts", "CADHIS1", registers::CADHIS1, core::HISTOR,
         {{"H_CODIGO", "002"}, {"H_DESCRI", "ALUGUEL"}},
         "pick Codigo 002\npress &Alterar\n", "Nome", "H_DESCRI", "&Ok", "press &Sair\n",
         "pick Codigo 002\npress &Excluir\nanswer yes\n",
         "O registro 002 foi alterado em outra estação", "O registro 002 foi excluído em outra estação"},
        {"Municipalities", "CONSUMUN1", registers::CONSUMUN1, core::MUNICIP,
         {{"CODIBGE", "2507507"}, {"MUNICIP", "JOAO PESSOA"}, {"ESTA_DO", "PB"}},
         "pick Codigo 2507507\npress &Alterar\n", "Nome", "MUNICIP", "&Ok", "press Sai&r\n",
         "pick Codigo 2507507\npress &Excluir\nanswer yes\n",
         "O registro 2507507 foi alterado em outra estação", "O registro 2507507 foi excluído em outra estação"},
        {"Accountants", "CONTADOR1", registers::CONTADOR1, core::CONTADOR,
         {{"CONTCPF", "11111111111"}, {"CONTNOM", "ANA"}},
         "pick 0\npress &Alterar\n", "Nome", "CONTNOM", "&Ok", "press Sai&r\n",
         "pick 0\npress &Excluir\nanswer yes\n",
         "O registro 11111111111 foi alterado em outra estação",
         "O registro 11111111111 foi excluído em outra estação"},
        {"Companies", "CONSUEMP1", registers::CONSUEMP1, core::SEMPRE09,
         {{"NUMREMP", "01"}, {"RASOEMP", "PRIMEIRA"}, {"FANTASI", "PRIMEIRA"}, {"SIU1EMP", "PB"}},
         "pick 0\npress &Alterar\n", "Fantasia", "FANTASI", "&Ok", "press Sai&r\n",
         "pick 0\npress &Excluir\nanswer yes\n",
         "O registro 01 foi alterado em outra estação", "O registro 01 foi excluído em outra estação"},
        {"ChartAccount", "CONSUPLA1", registers::CONSUPLA1, core::PLANO,
         {{"P_CODIGO", "000019"}, {"P_CODCTA", "1"}, {"P_NOME", "ATIVO"}, {"P_GRAU", "1"}, {"P_GRUPO", "01"}},
         "pick Código 000019\npress &Alterar\n", "Nome da Conta", "P_NOME", "&OK", "press &Sair\n",
         "pick Código 000019\npress &Excluir\nanswer yes\n",
         "A conta 000019 foi alterada em outra estação", "A conta 000019 foi excluída em outra estação"},
        {"ControlRecord", "CADCON1", control, core::CONTROLE,
         {{"C_NDI", "12"}, {"C_GRAUS", "02040709"}, {"DIAPAG03", "30"}},
         "", "Nº da página inicial diario de Março", "DIAPAG03", "&Ok", "", "",
         "O registro de controle foi alterado em outra estação", ""},
        // A control table without a record: the other station's "&Ok" adds it meanwhile.
        {"ControlRecordAddedMeanwhile", "CADCON1", control, core::CONTROLE, {},
         "type \"Numero de Digitos na Conta\" 12\n", "Nº da página inicial diario de Março", "DIAPAG03", "&Ok", "", "",
         "O registro de controle foi alterado em outra estação", ""},
    };
    return all;
}

std::vector<Screen> deletable()
{
    std::vector<Screen> out;
    for (const Screen& s : screens())
        if (*s.remove)
            out.push_back(s);
    return out;
}

class AlterElsewhere : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override
    {
        driver = pemk::test::helperProgram(QStringLiteral("pemk_driver"));
        if (!QFile::exists(driver))
            GTEST_SKIP() << "pemk_driver is not built";
        core::App::reset();
        core::App::get().USUARIO = QStringLiteral("ANA");
        ASSERT_TRUE(registers::prepareCompanyRoot(dir.path(), QStringLiteral("01")));
        if (GetParam().record.empty()) {
            auto x = xbase::Table::open(core::tablePath(GetParam().table()), xbase::OpenMode::Exclusive);
            ASSERT_TRUE(x.table);
            x.table->zap();
            return;
        }
        core::TablePtr t = core::USE(GetParam().table(), false);
        ASSERT_TRUE(t);
        if (t->recCount() == 0)
            ASSERT_TRUE(t->append());
        else
            t->goTo(1);
        ASSERT_TRUE(t->lockRecord());
        for (const auto& [field, value] : GetParam().record) {
            if (t->field(field).type == 'N')
                t->setNumber(field, QString(value).toDouble());
            else
                core::setFieldText(*t, field, QString::fromUtf8(value));
        }
        t->commit();
        t.reset();
        core::CLOSEALL();
    }
    void TearDown() override { core::CLOSEALL(); }

    // The other station runs the screen with these steps; it ends well.
    void otherStation(const QString& steps)
    {
        const Screen& s = GetParam();
        QFile f(dir.file("other.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(steps.toUtf8());
        f.close();
        QByteArray out;
        QStringList args{"--root", dir.path(), "--script", f.fileName(), s.operation};
        if (QString(s.operation) == "CADCON1" || QString(s.operation) == "CONSUPLA1")
            args << "01";
        EXPECT_EQ(test::runProgram(driver, args, &out), 0);
        EXPECT_TRUE(out.endsWith("exit 0\n")) << out.toStdString();
    }
    // Record 1's field as stored, "*" before it when deleted; the table holds that record only.
    QString stored() const
    {
        const Screen& s = GetParam();
        auto r = xbase::Table::open(core::tablePath(s.table()), xbase::OpenMode::Shared);
        EXPECT_TRUE(r.table);
        if (!r.table)
            return {};
        EXPECT_EQ(r.table->recCount(), 1u);
        r.table->goTo(1);
        return QString(r.table->isDeleted() ? "*" : "") + core::fieldText(*r.table, s.column).trimmed();
    }
    // Whether another open of the table can lock record 1 now.
    bool lockable() const
    {
        auto r = xbase::Table::open(core::tablePath(GetParam().table()), xbase::OpenMode::Shared);
        EXPECT_TRUE(r.table);
        return r.table && r.table->lockRecord(1);
    }
    void run(kit::ScriptBackend& sb)
    {
        {
            kit::ScopedBackend scope(sb);
            GetParam().run();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        core::CLOSEALL();
    }
    static std::vector<kit::Step> steps(const QString& text) { return kit::parseScript(text); }
    static QString quoted(const char* s) { return "\"" + QString::fromUtf8(s) + "\""; }

    test::TempDir dir;
    QString driver;
};

TEST_P(AlterElsewhere, AChangeMadeMeanwhileIsShownNotOverwritten)
{
    const Screen& s = GetParam();
    const QString field = quoted(s.field);
    const bool number = QString(s.column).startsWith("DIAPAG");
    const QString mine = number ? "41" : "DE A", theirs = number ? "77" : "EDITADO EM B";
    const QString shown = number ? theirs.rightJustified(6) : theirs;
    kit::ScriptBackend sb;
    sb.add(steps(s.open + QString("type %1 \"%2\"\n").arg(field, mine)))
        .call([&](kit::Dialog&) {
            otherStation(s.open + QString("type %1 \"%2\"\npress %3\n").arg(field, theirs, quoted(s.ok)) + s.exit);
            EXPECT_EQ(stored(), theirs);
        })
        .add(steps(QString("press %1\nexpect-message Atenção %2\nexpect-value %3 \"%4\"\n")
                       .arg(quoted(s.ok), quoted(s.changed), field, shown)))
        .call([&](kit::Dialog&) {
            EXPECT_EQ(stored(), theirs) << "nothing written over the other station's change";
            EXPECT_TRUE(lockable()) << "the record is not held while the user decides again";
        })
        // decided again over the stored values: written
        .add(steps(QString("type %1 \"%2\"\npress %3\n").arg(field, mine, quoted(s.ok))));
    if (*s.exit)  // a screen that stays open after the write holds no lock on the record
        sb.call([&](kit::Dialog&) { EXPECT_TRUE(lockable()) << "the record is held after its write"; });
    sb.add(steps(s.exit));
    run(sb);
    EXPECT_EQ(stored(), mine);
}

using AlterDeleted = AlterElsewhere;

TEST_P(AlterDeleted, ARecordDeletedMeanwhileIsToldAndNothingWritten)
{
    const Screen& s = GetParam();
    const QString field = quoted(s.field);
    kit::ScriptBackend sb;
    sb.add(steps(s.open + QString("type %1 \"DE A\"\n").arg(field)))
        .call([&](kit::Dialog&) { otherStation(s.remove + QString(s.exit)); })
        .add(steps(QString("press %1\nexpect-message Atenção %2\n").arg(quoted(s.ok), quoted(s.deleted))))
        .call([&](kit::Dialog&) { EXPECT_TRUE(lockable()) << "the deleted record is held"; })
        .add(steps(s.exit));
    run(sb);
    EXPECT_EQ(stored().left(1), "*");
    EXPECT_NE(stored(), "*DE A");
}

using DeleteElsewhere = AlterElsewhere;

// "&Excluir" over a record another station changed after the list showed it: the record is
// named as at "&Ok" and stays with the other station's values.
TEST_P(DeleteElsewhere, ADeleteOverAChangeMadeMeanwhileIsToldAndKeepsTheRecord)
{
    const Screen& s = GetParam();
    const QString field = quoted(s.field);
    kit::ScriptBackend sb;
    sb.call([&](kit::Dialog&) {
          otherStation(s.open + QString("type %1 \"EDITADO EM B\"\npress %2\n").arg(field, quoted(s.ok)) + s.exit);
      })
        .add(steps(s.remove + QString("expect-message Atenção %1\n").arg(quoted(s.changed))))
        .call([&](kit::Dialog&) { EXPECT_TRUE(lockable()) << "the record is held after the refusal"; })
        .add(steps(s.exit));
    run(sb);
    EXPECT_EQ(stored(), "EDITADO EM B");
}

// "&Excluir" over a record another station deleted after the list showed it: named.
TEST_P(DeleteElsewhere, ADeleteOfARecordDeletedMeanwhileIsTold)
{
    const Screen& s = GetParam();
    kit::ScriptBackend sb;
    sb.call([&](kit::Dialog&) { otherStation(s.remove + QString(s.exit)); })
        .add(steps(s.remove + QString("expect-message Atenção %1\n").arg(quoted(s.deleted))))
        .add(steps(s.exit));
    run(sb);
    EXPECT_EQ(stored().left(1), "*");
}

std::string screenName(const ::testing::TestParamInfo<Screen>& i) { return i.param.name; }
INSTANTIATE_TEST_SUITE_P(Screens, AlterElsewhere, ::testing::ValuesIn(screens()), screenName);
INSTANTIATE_TEST_SUITE_P(Screens, AlterDeleted, ::testing::ValuesIn(deletable()), screenName);
INSTANTIATE_TEST_SUITE_P(Screens, DeleteElsewhere, ::testing::ValuesIn(deletable()), screenName);

} // namespace

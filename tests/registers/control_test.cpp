// The control record screens against real company tables, run headless.
#include "bookkeeping/period.h"
#include "bookkeeping/registrations.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/menu.h"
#include "core/opening.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "registers/control.h"
#include "registers/registrations.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;
using core::App;

namespace {

const char* const kJaneiro = "Nº da página inicial diario de Janeiro";
const char* const kMarco = "Nº da página inicial diario de Março";
const char* const kDezembro = "Nº da página inicial diario de Dezembro";
const char* const kNdi = "Numero de Digitos na Conta";
const char* const kGraus = "Localização do Ponto na Conta";
const char* const kTermo = "Nº da página do Termo de Encerramento";
const char* const kDemo = "Nº da página do Demostrativo de Resultados";

QString lastMessage(const kit::ScriptBackend& sb)
{
    const auto m = sb.messages();
    return m.empty() ? QString() : m.back().toLine();
}

class Control : public test::CompanyRoot {
protected:

    // A control table; with a record: mask 12 "2479", January page 1, page n of month n
    // times ten for the others, closing term 500, income statement 600.
    std::string makeControl(const core::TableDef& def, bool withRecord = true)
    {
        const std::string path = core::tablePath(def);
        xbase::Table::create(path, def.fields);
        if (withRecord) {
            auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
            t->append();
            t->setNumber("C_NDI", 12);
            t->setStr("C_GRAUS", "2479");
            for (int m = 1; m <= 12; ++m)
                t->setNumber(page(m), m == 1 ? 1 : m * 10);
            t->setNumber("DIAPAGFN", 500);
            t->setNumber("DIAPAGDR", 600);
            t->commit();
        }
        return path;
    }
    static std::string page(int m) { return QString("DIAPAG%1").arg(m, 2, 10, QChar('0')).toStdString(); }

    // The record of a control table: C_NDI, C_GRAUS, the twelve pages, DIAPAGFN, DIAPAGDR.
    QStringList record(const std::string& path)
    {
        auto t = xbase::Table::open(path, xbase::OpenMode::Shared).table;
        t->goTop();
        if (t->eof())
            return {};
        QStringList r{QString::number(t->number("C_NDI")), QString::fromStdString(t->str("C_GRAUS"))};
        for (int m = 1; m <= 12; ++m)
            r << QString::number(t->number(page(m)));
        r << QString::number(t->number("DIAPAGFN")) << QString::number(t->number("DIAPAGDR"));
        EXPECT_EQ(t->recCount(), 1u);
        return r;
    }
    static QStringList initial()
    {
        return {"12", "2479", "1", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110", "120", "500", "600"};
    }

};

TEST_F(Control, OpenYearScreenShowsTheRecordAndSavesEveryField)
{
    const std::string path = makeControl(core::CONTROLE());
    kit::ScriptBackend sb;
    sb.expectValue(kNdi, "12").expectValue(kGraus, "2479").expectValue(kJaneiro, "     1")
        .expectValue(kDezembro, "   120").expectValue(kTermo, "   500").expectValue(kDemo, "   600")
        .type(kGraus, "02040709").type(kMarco, "33").type(kDemo, "601").press("&Ok");
    kit::ScopedBackend use(sb);
    registers::CADCON1();
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_TRUE(sb.messages().empty());
    QStringList want = initial();
    want[1] = "02040709";
    want[4] = "33";
    want[15] = "601";
    EXPECT_EQ(record(path), want);
}

// The README's walk keys the account mask as its step words it: the values in
// backquotes typed key by key into the field that has the focus, the keys and
// buttons it names pressed.
TEST_F(Control, ReadmeWalkKeysTheAccountMask)
{
    const QString readme = QString::fromUtf8(test::readAll(test::sourcePath("../README.md")));
    const qsizetype from = readme.indexOf("2. **The account mask.**");
    const qsizetype to = readme.indexOf("3. **", from);
    ASSERT_GE(from, 0) << "the walk has no step for the account mask";
    ASSERT_GT(to, from);
    const QString step = readme.mid(from, to - from).simplified();
    const std::string path = makeControl(core::CONTROLE(), false);
    kit::ScriptBackend sb;
    static const QRegularExpression walk(QStringLiteral("`([^`]+)`|\\bpress (Enter|Tab)\\b|\\bpress \"([^\"]+)\""));
    QStringList done;
    for (auto it = walk.globalMatch(step); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            const QString typed = m.captured(1);
            sb.call([typed](kit::Dialog& d) {
                for (QChar c : typed) {
                    auto* g = dynamic_cast<kit::Get*>(d.focused());
                    ASSERT_NE(g, nullptr) << "no field has the focus for " << typed.toStdString();
                    d.type(*g, QString(c), false, false);
                }
            });
        } else if (!m.captured(2).isEmpty()) {
            sb.key(m.captured(2) == "Enter" ? QStringLiteral("Return") : m.captured(2));
        } else {
            sb.press(m.captured(3));
        }
        done << m.captured(0);
    }
    ASSERT_TRUE(done.contains("press \"&Ok\"")) << done.join(' ').toStdString();
    kit::ScopedBackend use(sb);
    registers::CADCON1();
    EXPECT_EQ(sb.pendingSteps(), 0u);
    const QStringList r = record(path);
    ASSERT_EQ(r.size(), 16) << done.join(' ').toStdString();
    EXPECT_EQ(r[0], "12");
    EXPECT_EQ(r[1], "02040709") << "keyed: " << done.join(' ').toStdString();
    EXPECT_EQ(r[2], "1");
}

TEST_F(Control, UnchangedSaveAndCancelKeepEveryPage)
{
    const std::string path = makeControl(core::CONTROLE());
    for (const char* button : {"&Ok", "&Cancela"}) {
        kit::ScriptBackend sb;
        sb.press(button);
        kit::ScopedBackend use(sb);
        registers::CADCON1();
        EXPECT_EQ(record(path), initial()) << button;
    }
    kit::ScriptBackend sb;
    sb.type(kJaneiro, "77").press("&Cancela");
    kit::ScopedBackend use(sb);
    registers::CADCON1();
    EXPECT_EQ(record(path), initial());
}

TEST_F(Control, DigitCountAboveTwoOnly)
{
    const std::string path = makeControl(core::CONTROLE());
    kit::ScriptBackend sb;
    for (const char* refused : {"0", "1", "2"})
        sb.type(kNdi, refused).expectFocus(kNdi).press("&Ok").expectFocus(kNdi);
    sb.type(kNdi, "3").press("&Ok");
    kit::ScopedBackend use(sb);
    registers::CADCON1();
    EXPECT_TRUE(sb.messages().empty());
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(record(path).value(0), "3");
}

TEST_F(Control, TableWithoutRecordGetsOneOnOk)
{
    const std::string path = makeControl(core::CONTROLE(), false);
    kit::ScriptBackend sb;
    sb.expectValue(kNdi, " 0").type(kNdi, "12").type(kGraus, "02040811").type(kJaneiro, "5").press("&Ok");
    kit::ScopedBackend use(sb);
    registers::CADCON1();
    EXPECT_EQ(record(path),
              (QStringList{"12", "02040811", "5", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
}

TEST_F(Control, RecordLockedElsewhereSavesNothing)
{
    const std::string path = makeControl(core::CONTROLE());
    test::HelperProcess locker("xbase_locker", {QString::fromStdString(path), "shared", "record", "1"});
    ASSERT_EQ(locker.line(), "ready");
    kit::ScriptBackend sb;
    sb.type(kJaneiro, "9").press("&Ok");
    kit::ScopedBackend use(sb);
    registers::CADCON1();
    EXPECT_EQ(lastMessage(sb), R"(stop "Atenção" "Registro em Uso Na Rede")");
    locker.release();
    EXPECT_EQ(record(path), initial());
}

TEST_F(Control, TableHeldExclusivelyElsewhere)
{
    const std::string path = makeControl(core::CONTROLE());
    test::HelperProcess holder("xbase_locker", {QString::fromStdString(path), "exclusive"});
    ASSERT_EQ(holder.line(), "ready");
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    registers::CADCON1();
    ASSERT_EQ(sb.records().size(), 1u);  // the message only: no screen
    EXPECT_EQ(lastMessage(sb), R"(info "Informação" "Arquivo está em uso em modo exclusivo")");
    holder.release();
}

TEST_F(Control, RepairChangesOnlyTheClosedYearsArchive)
{
    const std::string open = makeControl(core::CONTROLE());
    const std::string archive = makeControl(core::CONTROyy("23"));
    kit::ScriptBackend sb;
    sb.type("Ano", "23").press("&Ok")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Manutenção do Controle");
            EXPECT_EQ(d.find(kDemo), nullptr);
        })
        .expectValue(kGraus, "2479").type(kGraus, "02040709").type(kTermo, "501").press("&Ok");
    kit::ScopedBackend use(sb);
    registers::CONTROLECONSERTO(bookkeeping::FPEGAANO);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    QStringList want = initial();
    want[1] = "02040709";
    want[14] = "501";
    EXPECT_EQ(record(archive), want);  // the income statement's page (600) kept
    EXPECT_EQ(record(open), initial());
}

// The open company's mask travels in the session App hands out: read when the company is
// chosen, taken again when the control record is saved, and left alone by a closed year's
// archive being repaired or by a save that did not happen.
TEST_F(Control, TheSessionCarriesTheOpenCompanysMask)
{
    const auto sessionMask = [] {
        const engine::Mask m = core::App::get().session().mask;
        return std::to_string(m.ndi) + " " + QString::fromStdString(m.graus).trimmed().toStdString();
    };
    EXPECT_EQ(sessionMask(), "0 ");
    core::selectCompany(QStringLiteral("01"));
    EXPECT_EQ(sessionMask(), "0 ");  // no control table yet
    makeControl(core::CONTROLE());
    makeControl(core::CONTROyy("23"));
    core::selectCompany(QStringLiteral("01"));
    EXPECT_EQ(sessionMask(), "12 2479");
    {
        kit::ScriptBackend sb;
        sb.type("Ano", "23").press("&Ok").type(kNdi, "14").type(kGraus, "0305").press("&Ok");
        kit::ScopedBackend use(sb);
        registers::CONTROLECONSERTO(bookkeeping::FPEGAANO);
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    EXPECT_EQ(sessionMask(), "12 2479");
    for (const char* button : {"&Cancela", "&Ok"}) {
        kit::ScriptBackend sb;
        sb.type(kNdi, "13").type(kGraus, "02040709").press(button);
        kit::ScopedBackend use(sb);
        registers::CADCON1();
        EXPECT_EQ(sessionMask(), std::string(button) == "&Ok" ? "13 02040709" : "12 2479") << button;
    }
}

TEST_F(Control, RepairOfAYearWithoutArchive)
{
    const std::string open = makeControl(core::CONTROLE());
    kit::ScriptBackend sb;
    sb.type("Ano", "22").press("&Ok");
    kit::ScopedBackend use(sb);
    registers::CONTROLECONSERTO(bookkeeping::FPEGAANO);
    EXPECT_EQ(lastMessage(sb), R"(info "informação" "arquivo de controle do ano solicitado não existe")");
    EXPECT_FALSE(xbase::Table::exists(core::tablePath(core::CONTROyy("22"))));
    EXPECT_EQ(record(open), initial());

    // A cancelled year dialog ends the screen at once.
    kit::ScriptBackend sb2;
    sb2.press("&Cancela");
    kit::ScopedBackend use2(sb2);
    registers::CONTROLECONSERTO(bookkeeping::FPEGAANO);
    EXPECT_EQ(sb2.records().size(), 1u);
}

TEST_F(Control, RepairOfAnArchiveHeldExclusively)
{
    const std::string archive = makeControl(core::CONTROyy("23"));
    test::HelperProcess holder("xbase_locker", {QString::fromStdString(archive), "exclusive"});
    ASSERT_EQ(holder.line(), "ready");
    kit::ScriptBackend sb;
    sb.type("Ano", "23").press("&Ok");
    kit::ScopedBackend use(sb);
    registers::CONTROLECONSERTO(bookkeeping::FPEGAANO);
    EXPECT_EQ(lastMessage(sb), R"(info "informação" "arquivo está em uso em modo exclusivo")");
    holder.release();
}

TEST(ControlMenu, BothScreensAreEnabledMenuItems)
{
    registers::registerAll();
    bookkeeping::registerAll();
    for (const char* routine : {"CADCON1", "CONTROLECONSERTO"}) {
        SCOPED_TRACE(routine);
        EXPECT_NE(core::entryRoutine(routine), nullptr);
        const auto& menu = core::menuTable();
        EXPECT_TRUE(std::any_of(menu.begin(), menu.end(), [&](const core::MenuEntry& e) { return e.routine == routine; }));
    }
}

} // namespace

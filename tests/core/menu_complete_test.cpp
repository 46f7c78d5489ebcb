// The installed program as a whole: with every folder's routines registered, no item of
// the menu tree, no button of the bar and no button of the main screens is disabled for
// want of its routine.
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/menu.h"
#include "core/schema.h"
#include "core/tables.h"
#include "core/creators.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/mainwindow.h"
#include "kit/operations.h"
#include "kit/scripted.h"
#include "program/program.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace pemk {
namespace {

// Pieces other work is still building: each is taken off this list when its routine
// is installed. Every routine is installed now.
const QStringList kStillBuilding{};

class ProgramMenu : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        // as the program starts: the core's own routines (MENU1 registers them) and every folder's
        core::registerCoreEntryRoutines();
        program::registerAll();
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::CRIADBFE();
        core::CRIADBFF();
        core::CLOSEALL();
    }
    void TearDown() override
    {
        for (const QString& n : core::entryRoutineNames())
            core::unregisterEntryRoutine(n);
        CompanyRoot::TearDown();
    }

    // The disabled buttons of a screen, as "title button caption".
    static void disabledButtons(kit::Dialog& d, const QString& screen, QStringList& out)
    {
        for (const auto& c : d.controls())
            if (const auto* b = dynamic_cast<kit::Button*>(c.get()); b && !b->isEnabled())
                out << screen + " button " + b->caption();
    }

    static void expectOnlyStillBuilding(const QStringList& disabled)
    {
        for (const QString& d : disabled)
            EXPECT_TRUE(kStillBuilding.contains(d)) << d.toStdString() << " is disabled";
    }
};

void walk(const kit::MenuItem& node, const QString& path, QStringList& disabled, int& leaves)
{
    for (const auto& it : node.items) {
        if (it->separator)
            continue;
        const QString here = path.isEmpty() ? it->caption : path + "/" + it->caption;
        if (!it->items.empty()) {
            walk(*it, here, disabled, leaves);
            continue;
        }
        ++leaves;
        if (!it->isEnabled())
            disabled << "menu " + here;
    }
}

TEST_F(ProgramMenu, NoMenuItemOrBarButtonWantsItsRoutine)
{
    kit::ScriptBackend sb;
    kit::ScopedBackend scope(sb);
    auto win = core::buildMainWindow();
    QStringList disabled;
    int leaves = 0;
    walk(win->menu(), {}, disabled, leaves);
    EXPECT_GT(leaves, 45);
    ASSERT_FALSE(win->buttons().empty());
    for (const auto& b : win->buttons())
        if (!b->isEnabled())
            disabled << "menu-bar button " + b->caption;
    expectOnlyStillBuilding(disabled);
}

TEST_F(ProgramMenu, NoButtonOfTheMainScreensWantsItsRoutine)
{
    QStringList disabled;
    {
        kit::ScriptBackend sb;
        sb.call([&](kit::Dialog& d) { disabledButtons(d, d.title(), disabled); }).press("&Sair");
        kit::ScopedBackend scope(sb);
        ASSERT_TRUE(core::isEntryRoutineRegistered("CONSUPLA1"));
        (*core::entryRoutine("CONSUPLA1"))();
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    {
        const core::TableDef def = core::LOTE("02", "24");
        xbase::Table::create(core::tablePath(def), def.fields);
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        sb.call([&](kit::Dialog& d) { disabledButtons(d, "entry screen", disabled); }).press("&Retornar");
        kit::ScopedBackend scope(sb);
        (*core::entryRoutine("CADLOT1"))();
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    expectOnlyStillBuilding(disabled);
}

// Every routine the folders register for the menu and the bar is an operation of the
// test driver as well (a folder's table gives each row its driver form, or the folder
// registers the operation itself).
TEST_F(ProgramMenu, EveryRegisteredRoutineReachesTheDriver)
{
    // The window's own routines (the calendar, the calculator, leaving) need the window:
    // only the folders' registrations are asked for their driver operation.
    for (const QString& n : core::entryRoutineNames())
        core::unregisterEntryRoutine(n);
    program::registerAll();
    const QStringList registered = core::entryRoutineNames();
    EXPECT_GT(registered.size(), 40);
    for (const QString& n : registered)
        EXPECT_NE(kit::findOperation(n), nullptr) << n.toStdString() << " has no driver operation";
}

} // namespace
} // namespace pemk

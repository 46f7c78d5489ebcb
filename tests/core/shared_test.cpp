// Shared dialog routines: CNPJ check, record lock against another process, progress dialog.
#include "core/shared.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::core;

TEST(Cnpj, Cases)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},
        {"              ", true},
        {"11222333000181", true},
        {"11.222.333/0001-81", true},
        {"11222333000182", false},
        {"11.222.333/0001-80", false},
        {"04252011000110", true},
        {"04.252.011/0001-10", true},
        {"04252011000111", false},
    };
    for (const auto& c : cases) {
        kit::ScriptBackend b;
        kit::ScopedBackend scope(b);
        EXPECT_EQ(CNPJ(QString::fromLatin1(c.text)), c.ok) << c.text;
        const auto msgs = b.messages();
        if (c.ok) {
            EXPECT_TRUE(msgs.empty()) << c.text;
        } else {
            ASSERT_EQ(msgs.size(), 1u) << c.text;
            EXPECT_EQ(msgs[0].kind, "alert");
            EXPECT_EQ(msgs[0].title, QStringLiteral("Validação"));
            EXPECT_EQ(msgs[0].text, QStringLiteral("Cnpj Inválido"));
        }
    }
}

TEST(Travareg, RecordLockedByAnotherProcessFailsAtOnce)
{
    test::TempDir dir;
    const std::string path = dir.str() + "/HISTOR.DBF";
    xbase::Table::create(path, {{"H_CODIGO", 'C', 3, 0, 0}});
    {
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        t->append();
        t->setStr("H_CODIGO", "001");
    }
    test::HelperProcess h("xbase_locker", {QString::fromStdString(path), "shared", "record", "1"});
    ASSERT_EQ(h.line(), "ready");
    auto t = xbase::Table::open(path, xbase::OpenMode::Shared).table;
    t->goTop();
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    EXPECT_FALSE(TRAVAREG(*t));
    ASSERT_EQ(b.messages().size(), 1u);
    EXPECT_EQ(b.messages()[0].kind, "stop");
    EXPECT_EQ(b.messages()[0].title, QStringLiteral("Atenção"));
    EXPECT_EQ(b.messages()[0].text, QStringLiteral("Registro em Uso Na Rede"));
    EXPECT_EQ(h.release(), 0);
    EXPECT_TRUE(TRAVAREG(*t));
    EXPECT_EQ(b.messages().size(), 1u);
}

TEST(MsgMeter, CancelOnlySetsTheFlag)
{
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    int steps = 0;
    const bool cancelled = MSGMETER([&](kit::Meter& meter, kit::Say& text, kit::Dialog& dlg, bool& cancel,
                                        kit::Button& button) {
        meter.setTotal(3);
        for (int i = 1; i <= 3; ++i) {
            if (i == 2)
                dlg.press(button);  // the user presses Cancel half-way
            meter.set(i);
            text.setText(QString::number(i));
            ++steps;
        }
        EXPECT_TRUE(cancel);
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(steps, 3);
}

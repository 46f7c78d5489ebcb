// The layout check finds each fault it is there for on a small dialog that
// has it (one the fit cannot mend), and nothing on one laid out well.
#include "driver/layoutcheck.h"

#include "kit/backend.h"
#include "kit/dialog.h"

#include <gtest/gtest.h>

using namespace pemk::kit;

namespace {

QString offencesText(Dialog& dlg) { return pemk::driver::layoutOffences(dlg).join('\n'); }

} // namespace

TEST(LayoutCheckOfADialog, FindsSmallFontsOverlapsAndControlsOnAFrameLine)
{
    setBackend(nullptr);
    struct Case {
        const char* fault;
        std::function<void(Dialog&)> build;
        const char* expected;  // in the offence's text; empty: none at all
    };
    const Case cases[] = {
        {"well laid out",
         [](Dialog& d) {
             d.group(10, 10, 260, 80, "Opções");
             d.say(40, 20, "Dentro da moldura", 120, 14);
             d.button(110, 20, "Botão", 60, 20, {});
         },
         ""},
        {"a font below nine tenths of the screen's",
         [](Dialog& d) { d.say(20, 20, "Letra miúda", 150, 14).font = Font{QString(), 7, false}; },
         "\"Letra miúda\": fonte pequena"},
        {"two controls over each other",
         [](Dialog& d) {
             d.button(20, 20, "Um", 60, 20, {});
             d.button(25, 40, "Dois", 60, 20, {});
         },
         "\"Dois\": sobre \"Um\""},
        {"a control across a group box's bottom line",
         [](Dialog& d) {
             d.group(10, 10, 260, 60, "Opções");
             d.say(40, 20, "Sobre a linha", 100, 40);
         },
         "\"Sobre a linha\": sobre a moldura de \"Opções\""},
        {"a control on a group box's side",
         [](Dialog& d) {
             d.group(10, 10, 150, 80, "Opções");
             d.say(50, 120, "Metade fora", 100, 14);
         },
         "\"Metade fora\": sobre a moldura de \"Opções\""},
    };
    for (const Case& c : cases) {
        Dialog dlg("Teste", 300, 150);
        c.build(dlg);
        const QString found = offencesText(dlg);
        if (*c.expected)
            EXPECT_TRUE(found.contains(QString::fromUtf8(c.expected))) << c.fault << ":\n" << found.toStdString();
        else
            EXPECT_TRUE(found.isEmpty()) << c.fault << ":\n" << found.toStdString();
    }
}

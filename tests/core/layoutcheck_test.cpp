// The layout check finds each fault it is there for on a small dialog that
// has it (one the fit cannot mend), and nothing on one laid out well or on
// one whose faults the fit mends.
#include "driver/layoutcheck.h"

#include "kit/backend.h"
#include "kit/dialog.h"

#include <gtest/gtest.h>

using namespace pemk::kit;

namespace {

QString offencesText(Dialog& dlg) { return pemk::driver::layoutOffences(dlg).join('\n'); }

} // namespace

TEST(LayoutCheckOfADialog, FindsSmallFontsOverlapsTouchingRowsControlsOnAFrameLineAndRaggedColumns)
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
        // The first row at the top, so that the second starts where the first ends
        // at any scale of the font.
        {"two rows whose boxes touch",
         [](Dialog& d) {
             d.button(0, 20, "Um", 60, 30, {});
             d.button(30, 20, "Dois", 60, 30, {});
         },
         "\"Dois\": encostado embaixo de \"Um\""},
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
        {"fields of one column, of which one cannot follow the other's widening",
         [](Dialog& d) {
             d.combo(20, 20, {"um item bem mais longo do que a caixa"}, 0, 100);
             d.combo(50, 20, {"curto"}, 0, 100);
             d.button(50, 125, "Botão", 60, 20, {});
         },
         "termina em x"},
        // What the fit mends: a label as long as the room before its field (the fields
        // pushed along, clear of its text), lists of one column of which one is widened
        // for its items, a control at the top of a titled group box (moved below the
        // line the style draws under the title).
        {"a label up to its field, a column of lists, a control at a group box's top",
         [](Dialog& d) {
             d.say(10, 10, "Responsável Pelo Plano Referencial");
             d.combo(10, 150, {"1 - PJ em Geral"}, 0, 100);
             d.say(40, 10, "Tipo");
             d.combo(40, 150, {"8 - Entidades Fechadas de Previdência Complementar"}, 0, 100);
             d.group(70, 10, 280, 60, "Digite o Nº da Empresa");
             d.button(72, 220, "Ok", 40, 32, {});
         },
         ""},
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

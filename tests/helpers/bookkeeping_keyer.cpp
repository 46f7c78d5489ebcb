// Another station keying entries: opens March 2024 of company 01 of a data root as the entry
// screen opens it and keys COUNT entries one after another through the new-entry dialog
// (CADLOT1INC, its dialogs answered by the kit's scripted back-end). Each entry: day 05,
// debit 000043, credit 000124, amount 1,00, standard text 001, the complement
// "<NAME>-<n>" (n from 1).
// Usage: bookkeeping_keyer <data root> <NAME> <COUNT>
// Prints "ready" once the tables are open and waits for a line on its input, then keys and
// prints "keyed" and each message box as "NOTICE <line>"; exits 0, or 1 with a message.
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_dialog.h"
#include "core/app.h"
#include "core/tables.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/scripted.h"

#include <QApplication>
#include <cstdio>
#include <iostream>
#include <string>

using namespace pemk;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bookkeeping_keyer <data root> <NAME> <COUNT>\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    core::App& a = core::App::get();
    a.TMAE = QString::fromLocal8Bit(argv[1]);
    a.TEMP = QStringLiteral("EMP01");
    a.VNUMREMP = QStringLiteral("01");
    a.EXCLUSIVE = false;
    try {
        bookkeeping::EntryTables t = bookkeeping::entryTablesFor(engine::Period(3, 24), a);
        if (bookkeeping::openEntryTables(t) != bookkeeping::EntryOpen::Opened) {
            std::fprintf(stderr, "not opened\n");
            return 1;
        }
        t.lote->setOrder("lote1");
        t.lote->goTop();
        bookkeeping::EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
        kit::Dialog host("host", 100, 100);
        kit::Browse& browse = host.browse(0, 0, 100, 100, rows);
        bookkeeping::EntryContext ctx{t, rows, browse};
        kit::ScriptBackend sb;
        for (int i = 1; i <= count; ++i)
            sb.type("Dia", "05")
                .type("Débito", "43")
                .type("Crédito", "124")
                .type("Valor", "1")
                .type("Histórico", "1")
                .type("Complemento", name + QLatin1Char('-') + QString::number(i))
                .press("&Ok");
        sb.press("&Cancela");
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        {
            kit::ScopedBackend use(sb);
            bookkeeping::CADLOT1INC(ctx);
        }
        core::CLOSEALL();
        std::printf("keyed\n");
        for (const kit::Record& r : sb.messages())
            std::printf("NOTICE %s\n", r.toLine().toUtf8().constData());
        if (sb.pendingSteps() != 0) {
            std::fprintf(stderr, "%zu steps left\n", size_t(sb.pendingSteps()));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Second station for the standard texts register tests.
// Usage:
//   registers_histor insert ROOT CODE   opens "Cadastro de Históricos", starts an Insert and
//                                       types CODE ("" for the next one); prints "reserved",
//                                       waits for a line, cancels the Insert and leaves;
//                                       then prints each message box as "msg TITLE|TEXT"
//                                       and "done".
//   registers_histor write ROOT CODE TEXT   changes the text of CODE under a record lock;
//                                       prints "written" (or "refused").
//   registers_histor delete ROOT CODE   deletes the text of CODE under a record lock;
//                                       prints "deleted" (or "refused").
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/backend.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "registers/histor.h"
#include "xbase/table.h"

#include <QApplication>
#include <cstdio>
#include <iostream>
#include <string>

using namespace pemk;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const std::string mode = argv[1];
    core::App::get().TMAE = QString::fromLocal8Bit(argv[2]);
    const QString code = QString::fromLocal8Bit(argv[3]);

    if (mode == "insert") {
        kit::ScriptBackend sb;
        sb.press("&Incluir").type("Código", code).call([](kit::Dialog& d) {
            const auto* g = d.findAs<kit::Get>("Código");
            std::printf("reserved %s\n", g ? g->buffer().toUtf8().constData() : "?");
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        });
        sb.press("&Cancela").press("&Sair");
        {
            kit::ScopedBackend scope(sb);
            registers::CADHIS1();
        }
        for (const auto& m : sb.messages())
            std::printf("msg %s|%s\n", m.title.toUtf8().constData(), m.text.toUtf8().constData());
        std::printf("done\n");
        return 0;
    }
    if (mode == "write" && argc >= 5) {
        core::TablePtr his = core::USE(core::HISTOR(), false);
        if (!his)
            return 1;
        his->setOrder(1);
        if (!his->seek(code.toStdString()) || !his->lockRecord()) {
            std::printf("refused\n");
            return 0;
        }
        core::setFieldText(*his, "H_DESCRI", QString::fromLocal8Bit(argv[4]));
        his->commit();
        his->unlock();
        std::printf("written\n");
        return 0;
    }
    if (mode == "delete") {
        core::TablePtr his = core::USE(core::HISTOR(), false);
        if (!his)
            return 1;
        his->setOrder(1);
        if (!his->seek(code.toStdString()) || !his->lockRecord()) {
            std::printf("refused\n");
            return 0;
        }
        his->deleteRecord();
        his->commit();
        his->unlock();
        std::printf("deleted\n");
        return 0;
    }
    return 2;
}

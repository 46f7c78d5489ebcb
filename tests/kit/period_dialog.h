#pragma once
// The dialog of the kit tests: two entry fields, the month refused outside
// 1..12 with a message, the year enabled only once a month is typed.
#include "kit/dialog.h"
#include "kit/messages.h"

struct PeriodDialog {
    QString month = "  ";
    QString year = "  ";
    int validRuns = 0;
    pemk::kit::Dialog dlg{"Selecionar Mês/Ano", 320, 110};
    pemk::kit::Get* monthField = nullptr;
    pemk::kit::Get* yearField = nullptr;

    PeriodDialog()
    {
        using namespace pemk::kit;
        dlg.group(5, 5, 300, 60);
        dlg.say(20, 20, "Mês:");
        monthField = &dlg.get(20, 60, bind(month), "99", 30, 20);
        monthField->valid = [this] {
            ++validRuns;
            const int v = month.trimmed().toInt();
            if (v < 1 || v > 12) {
                MsgInfo("Mês invalido.", "Informação");
                return false;
            }
            return true;
        };
        dlg.say(45, 20, "Ano:");
        yearField = &dlg.get(45, 60, bind(year), "99", 30, 20);
        yearField->setName("ano");
        yearField->when = [this] { return !month.trimmed().isEmpty(); };
        dlg.okButton(75, 100);
        dlg.cancelButton(75, 170);
    }
};

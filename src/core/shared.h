#pragma once
// Small routines that almost every screen uses: the entry field, the record lock,
// the progress dialog, the deferred focus, the CNPJ check, the beep and the
// button switches of the register dialogs.
#include "kit/controls.h"
#include "kit/progress.h"

#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::core {

// The entry field of every screen: purple text on yellow while it has the focus.
using CorGet = kit::Get;

// One attempt to lock the current record of `t`. On failure shows
// "Registro em Uso Na Rede" and returns false; it never waits.
bool TRAVAREG(xbase::Table& t);

// The progress dialog: runs `action` with the meter, the text line, the dialog, the
// cancel flag and the Cancel button; true when Cancel was pressed.
bool MSGMETER(const kit::ProgressAction& action, const QString& text = QStringLiteral("Processing..."),
              const QString& title = QStringLiteral("Please, wait"));

// Gives `control` the focus after the current event has been handled.
bool XSETFOCUS(kit::Control& control);

// The CNPJ check digits; a wrong one shows "Cnpj Inválido".
bool CNPJ(const QString& text);

// One tone of 1000 Hz for eight clock ticks.
bool BEEP();

// Button switches: each sets one flag of the calling dialog.
bool DESBOTPRO1(bool& LBOTA1OBMP);
bool DESBOTPRO2(bool& LBOTA2OBMP);
bool DESBOTPRO3(bool& LBOTA3OBMP);
bool DESBOTORC1(bool& LBOTA1OBMP);
bool DESBOTORC2(bool& LBOTA2OBMP);
bool DESBOTORC3(bool& LBOTA3OBMP);
bool DESBOTPED1(bool& LBOTA1OBMP);
bool LIGBOTPRO1(bool& LBOTA1OBMP);
bool LIGBOTPRO2(bool& LBOTA2OBMP);
bool LIGBOTPRO3(bool& LBOTA3OBMP);
bool LIGBOTORC1(bool& LBOTA1OBMP);
bool LIGBOTORC2(bool& LBOTA2OBMP);
bool LIGBOTORC3(bool& LBOTA3OBMP);

} // namespace pemk::core

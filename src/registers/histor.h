#pragma once
// The standard entry texts (HISTOR, in the data root, shared by every company): the
// register screen CADHIS1, and the validator CHECKHIS and lookup PESQHIS through which
// the entry screens check and choose a text by its three-digit code.
#include "registers/registerscreen.h"

#include <QString>
#include <functional>

namespace pemk::kit {
class Control;
class Get;
} // namespace pemk::kit

namespace pemk::registers {

// What an entry dialog hands to CHECKHIS / PESQHIS: the caller keeps HISTOR open shared
// with its index (`his`); the code typed (in and out, three characters) and the text
// (out); the code field and the text display to redisplay, when present.
struct HistorPick {
    xbase::Table* his = nullptr;
    QString VH_CODIGO = QStringLiteral("   ");
    QString VH_DESCRI;
    kit::Get* OH_CODIGO = nullptr;
    kit::Control* OH_DESCRI = nullptr;
};

// The register screen "Cadastro de Históricos".
void CADHIS1();

// Its actions over the highlighted text: Insert, Alter, View, Delete; the order chosen
// by its caption ("Codigo": by code, "Nome": by text); the search of the order in force.
void CONSUHIS1INC(RegisterScreen& s);
void CONSUHIS1ALT(RegisterScreen& s);
void CONSUHIS1VIS(RegisterScreen& s);
// Delete asks with the user `user` named in its question.
void CONSUHIS1EXC(RegisterScreen& s, const QString& user);
void CONSUHIS1ORD(const QString& caption, RegisterScreen& s);
void CONSUHIS1PES(RegisterScreen& s);

// The Insert dialog's code rule, run when the code field is left: an empty code becomes
// the last code plus one ("001" for an empty table), a typed one is zero-padded; an
// existing code is refused ("Atenção codigo já existe !!!"); otherwise the record is
// reserved (see reserveCode) and `code` redisplayed. True when a record was reserved
// (or had been already). When the last code is "999" no code is proposed: the rule says
// so and the field keeps the focus.
bool GERAHISCOD(xbase::Table& his, QString& code, Reservation& r);
inline const QString kNoFreeCode = QStringLiteral("Atenção, não há mais códigos livres após 999 !!!");

// The register's listing: asks the order, then prints through the listing hook.
void CONSUHIS1REL(RegisterScreen& screen);

// Validator of an entry dialog's text code: pads the code to three digits and seeks it;
// when it is not registered says "Atenção, Código não localizado !!!" and opens the
// lookup on the first text. Hands back the text `his` then stands on (blanks for an
// empty table). Always true: the field may be left.
bool CHECKHIS(HistorPick& pick);

// The open lookup's list, order selector and table, for its order and search routines.
struct HistorLookup {
    xbase::Table& his;
    RegisterRows& rows;
    kit::Browse& list;
    kit::Combo& box;
};
// The order chosen by its caption: its tag, first record, list refreshed and focused.
void PSQHIS1ORD(const QString& caption, HistorLookup& lk);
// "&Codigo" and "&Nome": the lookup's searches; the list keeps the order searched.
void PESQHISCOD(HistorLookup& lk);
void PESQHISNOM(HistorLookup& lk);

// The lookup "Consulta de Historicos". Enter in the list picks the highlighted text (so
// does a double click: the kit does not tell the two apart); "&Sair" or Esc leave
// without a pick, `his` staying on the text highlighted. Always true.
bool PESQHIS(HistorPick& pick, bool pickOnDoubleClick = true);

// Printing of the listing (both output roads) lives with the reports; it is handed in
// at start-up (reports::installHistorListing). It receives HISTOR in the order chosen.
using HistorListing = std::function<void(xbase::Table& his)>;
void setHistorListing(HistorListing fn);
const HistorListing& historListing();

// Test driver: the operation PESQHIS (the
// lookup over HISTOR, its pick printed as an "info" message "Escolhido" "code text").
void registerHistorOperations();

} // namespace pemk::registers

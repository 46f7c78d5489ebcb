#pragma once
// The IBGE municipalities (MUNICIP, in the data root): the register screen CONSUMUN1,
// and the routines through which the company and accountant dialogs name a municipality
// by its seven-digit code: the validator CHECKMUN2, the lookup PESQMUN and the
// city-and-state lookup CHECKIBG1.
//
// A dialog with an IBGE code field uses ibgeField(), which puts the field, its lookup
// button and the name display on the dialog and wires them to these routines:
//
//   MunicipPick mp;  mp.mun = munTable;  mp.VCODIBGE = stored code (7 characters);
//   ibgeField(dlg, row, col, mp);        // "Municipio IBGE" ... [lupa] NAME
//   ... after the dialog: mp.VCODIBGE holds the code to store.
#include "registers/registerscreen.h"

#include <QString>
#include <functional>

namespace pemk::kit {
class Button;
class Control;
class Get;
class Say;
} // namespace pemk::kit

namespace pemk::registers {

// What a company or accountant dialog hands to the municipality routines. The caller
// keeps MUNICIP open shared with its index (`mun`); the routines leave it on the
// municipality found.
struct MunicipPick {
    xbase::Table* mun = nullptr;
    QString VCODIBGE = QString(7, QLatin1Char(' '));  // the code typed (in and out)
    QString VMUNICIP;                                 // its name (out)
    QString VCODFEDE;                                 // the federal revenue code (out; nobody stores it)
    kit::Get* OCODIBGE = nullptr;                     // the code field, when present
    kit::Control* OMUNICIP = nullptr;                 // the name display, when present
    // CHECKIBG1: the company dialog's city and state.
    QString TMUN1EMP;
    QString VSIU1EMP;
};

// The register screen "Cadastro de Municipios do IBGE".
void CONSUMUN1();

// Its actions over the highlighted municipality, its order chosen by caption ("Nome",
// "Codigo"), and its searches (form B buttons "&Codigo" and "&Nome").
void CONSUMUN1INC(RegisterScreen& s);
void CONSUMUN1ALT(RegisterScreen& s);
void CONSUMUN1VIS(RegisterScreen& s);
// Delete asks with the user `user` named in its question.
void CONSUMUN1EXC(RegisterScreen& s, const QString& user);
void CONSUMUN1ORD(const QString& caption, RegisterScreen& s);
void PSQ2MUNCOD(RegisterScreen& s);
void PSQ2MUNNOM(RegisterScreen& s);
// A single-button search by the order in force (not on the screen).
void CONSUMUN1PES(RegisterScreen& s);

// The Insert dialog's code rule, run when the code field is left with a code: the code
// as typed (seven characters, blanks after a shorter one) is sought; an existing one is
// refused with "Atenção codigo já existe !!!"; otherwise the record is reserved (see
// reserveCode). True when a record was reserved (or had been already).
bool CHECKMUN(xbase::Table& mun, const QString& code, Reservation& r);
// The same rule under its other name.
bool GERAMUNCOD(xbase::Table& mun, const QString& code, Reservation& r);

// The register's listing, from the first municipality in the order in force.
void CONSUMUN1REL(RegisterScreen& s);

// Validator of a company's or accountant's IBGE code: seeks the code as typed; when it
// is not registered says "Atenção, Código não localizado !!!" and opens the lookup on
// the first municipality. Hands back the code and name `mun` then stands on (blanks on
// an empty table). Always true.
bool CHECKMUN2(MunicipPick& pick);

// The open lookup's list, order selector and table, for its order and search routines.
struct MunicipLookup {
    xbase::Table& mun;
    RegisterRows& rows;
    kit::Browse& list;
    kit::Combo& box;
};
void PSQMUN1ORD(const QString& caption, MunicipLookup& lk);
void PESQMUNCOD(MunicipLookup& lk);
void PESQMUNNOME(MunicipLookup& lk);

// The lookup "Cadastro de Municipios do IBGE": Enter or a double click picks the
// highlighted municipality into the pick (code, name, federal code) and gives the code
// field the focus; "&Sair" or Esc leave without a pick. The flag has no effect.
// Always true.
bool PESQMUN(MunicipPick& pick, bool flag = true);

// The municipality whose name and state are exactly the city (40 characters, in
// capitals) and state of the pick: its code and name; blanks when there is none.
// Always true.
bool CHECKIBG1(MunicipPick& pick);

// The IBGE code field of a company or accountant dialog at (row, col): the caption
// "Municipio IBGE", the field (picture "9999999"; leaving it with a code runs CHECKMUN2,
// leaving it empty opens PESQMUN), the lookup button (bitmap "RES_LUPA2", which opens
// PESQMUN until the field has once been accepted) and the name display beside it.
// Loads the name of the code the pick holds. The pick must outlive the dialog.
struct IbgeField {
    kit::Get* field = nullptr;
    kit::Button* button = nullptr;
    kit::Say* name = nullptr;
};
// nameChars, when above 0, cuts the name shown beside the code to that many characters.
IbgeField ibgeField(kit::Dialog& dlg, int row, int col, MunicipPick& pick, int nameWidth = 240,
                    int nameChars = 0);
// The name of a stored code (seek on the code tag); empty when not registered.
QString municipName(xbase::Table& mun, const QString& code);

// Printing of the listing lives with the reports; it is handed in at start-up
// (reports::installMunicipListing). It receives MUNICIP in the order in force.
using MunicipListing = std::function<void(xbase::Table& mun)>;
void setMunicipListing(MunicipListing fn);
const MunicipListing& municipListing();

// Test driver: the operation PESQMUN (CHECKMUN2 with a
// code argument, the lookup without one; the result printed as an "info" message
// "Escolhido" "code name").
void registerMunicipOperations();

} // namespace pemk::registers

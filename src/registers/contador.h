#pragma once
// The accountants who sign the client companies' books (CONTADOR, in the data root):
// the register screen CONTADOR1, the check CHECKCO2 through which the company's
// signatory dialog refuses an accountant's CPF, and an accountant lookup PESQCON.
#include "registers/municip.h"
#include "registers/registerscreen.h"

#include <QString>
#include <functional>

namespace pemk::kit { class Get; }

namespace pemk::registers {

// The register screen "Cadastro de Contadores" (over CONTADOR and MUNICIP, both shared).
void CONTADOR1();

// Its actions over the highlighted accountant, its order chosen by caption ("CPF",
// "Nome"), its searches ("&Codigo" by CPF, "&Nome" by name) and the single-button search
// by the order in force (not on the screen).
void CONSUCON1INC(RegisterScreen& s);
void CONSUCON1ALT(RegisterScreen& s);
void CONSUCON1VIS(RegisterScreen& s);
// Delete asks with the user `user` named in its question.
void CONSUCON1EXC(RegisterScreen& s, const QString& user);
void CONSUCON1ORD(const QString& caption, RegisterScreen& s);
void PESQCONCOD(RegisterScreen& s);
void PESQCONNOM(RegisterScreen& s);
void CONSUCON1PES(RegisterScreen& s);

// The Insert dialog's CPF rule: true when no accountant has the CPF; otherwise says
// "Atenção codigo já existe !!!" (title "Informação").
bool CHECKCON(xbase::Table& cont, const QString& VCONTCPF);

// The register's listing, from the first accountant in the order in force.
void CONSUCON1REL(RegisterScreen& s);

// The company signatory dialog's CPF: the caller keeps CONTADOR open shared (`cont`).
struct SignatoryCpf {
    xbase::Table* cont = nullptr;
    QString VCPFSOCI;             // the CPF typed (digits)
    kit::Get* OCPFSOCI = nullptr; // the field, redisplayed when accepted
};
// True when no accountant has the CPF; an accountant's CPF is refused with
// "Atenção codigo já existe !!!" (title "Informação"). An empty CPF is refused without
// a word (the signatory's CPF cannot be left empty).
bool CHECKCO2(SignatoryCpf& s);

// The CRC sequence number: nine characters as typed ("PB2012001") are stored with two
// slashes ("PB/2012/001"); a stored one whose third character is "/" is shown without
// characters 3 and 8. A blank number stays blank.
QString seqCrcStored(const QString& typed);
QString seqCrcShown(const QString& stored);

// An accountant lookup for a dialog's CPF field (not on any menu).
struct ContadorPick {
    xbase::Table* cont = nullptr;
    QString VCONTCPF;
    kit::Get* OCONTCPF = nullptr;
};
struct ContadorLookup {
    xbase::Table& cont;
    RegisterRows& rows;
    kit::Browse& list;
    kit::Combo& box;
};
void PSQCONT1ORD(const QString& caption, ContadorLookup& lk);
void PSQ2CONCOD(ContadorLookup& lk);
void PSQ2CONNOM(ContadorLookup& lk);
// "Cadastro de Contadores": Enter or a double click hands the highlighted CPF to the
// pick; "&Sair" leaves it as it was. True when one was picked.
bool PESQCON(ContadorPick& pick);

// Printing of the listing lives with the reports (reports::installContadorListing).
using ContadorListing = std::function<void(xbase::Table& cont)>;
void setContadorListing(ContadorListing fn);
const ContadorListing& contadorListing();

} // namespace pemk::registers

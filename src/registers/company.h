#pragma once
// The companies register (SEMPRE09, in the data root): the screen "Caixa de Empresas"
// (CONSUEMP1) with its Insert, Alter, View and Delete dialogs, the number rule
// GERAEMPCOD, the signatory dialogs SOCIO/SOCIOV and the listing hook.
//
// The opening password is never kept in the clear: saving a record stores the Argon2id
// hash record (core/password.h) in SENHAHS and empties SENHAEM, which may still hold a
// clear password of the earlier form. The Alter dialog shows a stored password as ten
// placeholder characters; changing or removing it asks for the current password first.
#include "registers/municip.h"
#include "registers/registerscreen.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace pemk::registers {

// The state list of the dialogs (27 items, "PB" first).
const QStringList& companyStates();
// The regime lists of the Insert and of the Alter dialog.
const QStringList& insertRegimes();
const QStringList& alterRegimes();

inline const QString kBadCompanyNumber = QStringLiteral("Atenção, número de empresa inválido !!!");
inline const QString kNoFreeCompanyNumber = QStringLiteral("Atenção, não há mais números livres após 99 !!!");
// The current-password check of the Alter dialog.
inline const QString kPasswordTitle = QStringLiteral("Senha Atual");
inline const QString kPasswordPrompt = QStringLiteral("Digite a senha atual da empresa");
inline const QString kPasswordWrong = QStringLiteral("Senha atual não confere !!!");

// The edit buffers of the Insert and Alter dialogs (and of the signatory dialog, whose
// fields belong to the same record).
struct CompanyForm {
    QString NUMREMP = QStringLiteral("  ");
    QString RASOEMP, FANTASI, END1EMP, NUMEROS, BAI1EMP, COMPLEM;
    QString CEP1EMP, FON1EMP, FAX1EMP, MUN1EMP;
    QStringList states;  // the state list as shown
    int SIU1EMP = 0;     // index in `states`
    MunicipPick mun;  // CODIBGE and the name shown
    QString CGC1EMP, INE1EMP, INSCMUN, CAE_EMP, NRJUCEP, DTJUCEP;
    int INDPERF = 0;  // 0 "A", 1 "B", 2 "C"
    int CODIATI = 0;  // 0 "0", 1 "1"
    QString CORREIO;
    QStringList accountants;  // the accountant list as shown
    int contador = 0;         // index in `accountants`
    QStringList regimes;      // the regime list as shown
    int regime = 0;           // index in `regimes`; -1 none chosen (the stored code is kept)
    QString storedRegime;     // Alter: the code loaded
    QString SENHAEM;          // the masked field
    // signatory
    QString NOMESOC, CPFSOCI, CODISOC, QUALISC, EMAILSI, TELEFSI;

    CompanyForm();
};

// The screen "Caixa de Empresas" over SEMPRE09, MUNICIP and CONTADOR (all shared).
void CONSUEMP1();

// Its order chosen by caption ("Nº Empresa", "Nome"), its search by the order in force,
// and its actions over the highlighted company.
void CAIXAEMP1ORD(const QString& caption, RegisterScreen& s);
void CAIXAEMP1PES(RegisterScreen& s);
void CAIXAEMP1INC(RegisterScreen& s);
void CAIXAEMP1ALT(RegisterScreen& s);
void CAIXAEMP1VIS(RegisterScreen& s);
void CAIXAEMP1EXC(RegisterScreen& s);
void CAIXAEMP1REL(RegisterScreen& s);

// The Insert dialog's number rule, run when the number field is left: an empty number
// becomes the last plus one ("01" for an empty register), a typed one is zero-padded;
// an existing number is refused ("Atenção codigo já existe !!!"), "00" with
// kBadCompanyNumber; otherwise
// the record is reserved (see reserveCode) and TNUMREMP redisplayed. With "99" taken as
// the last number no number is proposed (kNoFreeCompanyNumber). True when a record was
// reserved (or had been already).
bool GERAEMPCOD(xbase::Table& emp, QString& TNUMREMP, Reservation& r);

// Copies the legal name into the trade name (the dialog shows it at its next refresh).
bool REPAPELI(CompanyForm& form);

// The signatory dialog "Sócio / Signatario" over the form's buffers; its CPF is checked
// against the accountants (`cont`, open shared) with CHECKCO2.
bool SOCIO(CompanyForm& form, xbase::Table& cont);
// The same as text, from the current record of `emp`.
bool SOCIOV(const xbase::Table& emp);

// What the Alter dialog's password field shows for a stored password (ten characters
// nobody types); leaving it so keeps the stored password.
QString companyPasswordPlaceholder();

// Printing of the listing lives with the reports (reports::installCompanyListing). It
// receives SEMPRE09 in the order in force.
using CompanyListing = std::function<void(xbase::Table& emp)>;
void setCompanyListing(CompanyListing fn);
const CompanyListing& companyListing();

} // namespace pemk::registers

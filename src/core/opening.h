#pragma once
// The opening screen and the company opening: ABERTURA1 (at start-up), ABERTURA2 (the
// change of company, from the main window) and ENTRADA (the company's password dialog).
//
// The company lookup and validator live in the registers folder, which comes after
// this one: main() and the test driver install them with
// registers::installCompanyLookup() before ABERTURA1 runs.
#include <QString>

#include <functional>

namespace pemk::kit { class Get; class Control; }
namespace pemk::xbase { class Table; }

namespace pemk::core {

// What the company validator and the lookup work on: the company register open
// shared, the number typed (VNUMREMP), and what they hand back: the chosen company's
// number, name (VRASOEMP) and whether it has an opening password (TEMSENHA). The
// screen's number field and name label are refreshed when given.
struct CompanyPick {
    xbase::Table* emp = nullptr;
    QString number = QStringLiteral("  ");
    QString name = QStringLiteral(" ");
    bool hasPassword = false;
    kit::Get* numberField = nullptr;
    kit::Control* nameLabel = nullptr;
};

struct CompanyLookupHooks {
    std::function<bool(CompanyPick&)> check;               // CHECKEMP
    std::function<bool(CompanyPick&, bool)> lookup;        // PESQEMP (pick on double click)
};
CompanyLookupHooks& companyLookupHooks();

// Runs the main window until it closes. Tests replace it; by default it is MENU1.
std::function<void()>& runMainWindow();
// Retitles the main window after a change of company. By default setMainWindowTitle.
std::function<void(const QString&)>& retitleMainWindow();

// The opening; returns when the program is to end.
void ABERTURA1();
// The change of company; returns to the main window.
void ABERTURA2();
// The password dialog for the company App::VNUMREMP (when App::TEMSENHA); returns when
// the password matched or there is none; " &Sair " ends the program (ProgramExit{0}).
void ENTRADA();
// The same against an open company register and a number; hasPassword is TEMSENHA.
void ENTRADA(xbase::Table& emp, const QString& number, bool& hasPassword);
// The machine's IP address padded to 15 characters. When the sockets layer cannot start,
// shows "Erro na Autenticação de TCP/IP" and returns "#Error".
QString TCPIP();
// Whether the sockets layer starts (an IPv4 socket can be made). Tests replace it.
std::function<bool()>& socketsLayerStarts();

// Makes company `number` (two digits) the open company as the opening leaves it, without
// a dialog or a message: its folder, number, name, password flag and tax regime, read
// from the company register. A company the register lacks (or a register that cannot be
// read) keeps a blank name and the regime as it was.
void selectCompany(const QString& number);

// The opening dialog's title: SIS, " - Corvalentia Informatica - Versão:", TVER.
QString openingTitle();

} // namespace pemk::core

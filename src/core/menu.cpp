/*
 * Builds the main window's five pull-down menus and its button bar from two tables built once, and
 * runs each entry's routine by name through the entry-routine registry. An item or button is
 * enabled only while its routine is registered in the form it calls. runEntry wraps every call in
 * its wait box, if any, and turns three kinds of table or file errors into messages or an index
 * rebuild. Screen size, settings, drive-path mapping, program start and URL opening go through the
 * shared menuHooks(), whose members are checked before use and can be replaced or reset to the
 * defaults. MENU1 registers the core routines, installs the F9 filter, builds the window, and
 * keeps it in g_open for as long as exec runs.
 */
#include "core/menu.h"

#include "base/paths.h"
#include "base/settings.h"
#include "core/app.h"
#include "core/calendar.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/opening.h"
#include "kit/messages.h"
#include "xbase/field.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QVariant>

namespace pemk::core {
namespace {

// The window MENU1 is running, or null outside it; SAIR, SAIDA and setMainWindowTitle reach the
// window only through this pointer.
kit::MainWindow* g_open = nullptr;

// A flag of -1 calls the routine with no argument; 0 or 1 calls its flagged form with false or
// true (see runEntry).
MenuEntry item(int level, const char* caption, const char* message, const char* routine,
               MenuWait wait = MenuWait::None, int flag = -1)
{
    return MenuEntry{level, QString::fromUtf8(caption), QString::fromUtf8(message),
                     QString::fromUtf8(routine), flag, wait};
}

// A separator row at the given level: caption "-" with no message and no routine.
MenuEntry line(int level)
{
    return MenuEntry{level, QStringLiteral("-"), {}, {}, -1, MenuWait::None};
}

// Row order carries the tree: each level-0 row opens a pull-down, and a row at level n belongs to
// the nearest row above it at level n-1. A row with an empty routine is a submenu. Its five
// level-0 rows are the pull-downs 0 to 4 of MENU1_11 to MENU1_15.
std::vector<MenuEntry> makeMenuTable()
{
    using W = MenuWait;
    const W R = W::Report;
    // Both balance-sheet rows run RBALANCO1, and both result-statement rows run RDEMRESU1; flag 1
    // gives the accumulated balance and flag 0 the monthly one.
    return {
        item(0, "&Manutenção", "", ""),
        item(1, "&Controle", "Manutenção do Controle", "CADCON1"),
        item(1, "&Históricos", "Cadastro de Históricos", "CADHIS1"),
        item(1, "&Municipios IBGE", "Cadastro Municipios do IBGE", "CONSUMUN1"),
        item(1, "&Plano de Contas", "Cadastro de Plano de Contas", "CONSUPLA1"),
        item(1, "&Plano de Contas ECD", "Cadastro de Plano de Contas Referencial", "PLANOREF1"),
        item(1, "&Plano de Contas ECF", "Cadastro de Plano de Contas Referencial", "PLANOECF1"),
        item(1, "&Contador", "Cadastro de Contadores", "CONTADOR1"),
        line(1),
        item(1, "&Digitação Contabilidade", "Lançamentos do Mês", "CADLOT1"),
        line(1),
        item(1, "Sai&r", "Encerra a aplicação", "SAIR"),

        item(0, "&Processamento", "", ""),
        item(1, "&Gerar Mês", "Gerar o Mês", "PRO_CES1"),
        item(1, "&Restaurar Mês", "Restaurar o Mês", "RESTAU1"),
        line(1),
        item(1, "&Encerramento de Contas", "Encerramento de contas", "ENCONTAS1", W::Closing),
        line(1),
        item(1, "E&ncerramento Anual", "Menu do Sistema", ""),
        item(2, "&Finalizar Ano", "Finalizar Ano", "FINALANO1"),
        item(2, "R&estaurar Ano", "Menu do Sistema", "RESTANO1"),
        line(1),
        item(1, "&Cópia de Segurança", "Menu do Sistema", ""),
        item(2, "C&opiar Todas", "Cópia Todas as Empresas", "COPIASEG1"),
        item(2, "Co&piar Atual", "Cópia Empresa Atual", "COPIASEG2"),
        line(2),
        item(2, "Re&staurar Todas", "Restaura Todas as Empresas", "COPIARES1"),
        item(2, "Resta&urar Atual", "Restaura Empresa Atual", "COPIARES2"),
        line(1),
        item(1, "&Exporta Registros", "Menu do Sistema", ""),
        item(2, "&Sped Contábil", "Speed Contábil Geração do Arquivo Padrão", "SPED2"),
        item(2, "&Fcont", "Exportar Registros para Fcont", "FCONT1"),
        item(2, "&Sinco Contábil", "Exportar Registros para Sinco Contabil Receita Federal do Brasil",
             "EXPOSINC1"),

        item(0, "&Relatórios", "", ""),
        item(1, "&Histórico Padrão", "Listagem do Historico Padrao", "RHISTOR1", R),
        line(1),
        item(1, "&Plano de Contas", "Listagens Plano de Contas", ""),
        item(2, "&Contas", "Listagem do Plano de Contas Geral", "RPLACON1", R),
        line(2),
        item(2, "&Alfabética", "Listagem do Plano de Contas Por Grupo", "RPLACLI1", R),
        line(1),
        item(1, "&Balancete de Verificação", "Balancete de Verificação", "RBALCT1", R),
        item(1, "&Balancete de Verificação Acumulado no ANO", "Balancete de Verificação acumulado no Ano",
             "RBALCT2", R),
        item(1, "&Balancete de Verificação Trimestre", "Balancete de Verificação Trimestre", "RBALCT3", R),
        item(1, "&Balancete de Verificação Ordem Alfabetica + Filtro da Conta",
             "Imprimir o Balancete em Ordem Alfabetica Filtrando as Contas", "RBALCT4", R),
        line(1),
        item(1, "&Diário Geral", "Diário Geral", "RDIARIO1", R),
        line(1),
        item(1, "&Razão Analitico Mensal", "Razão Geral Mensal", "RRAZAO1", R),
        item(1, "&Razão Analitico Anual", "Razão Geral Anual", "RRAZAOANUAL", R),
        line(1),
        item(1, "Balanço &Patrimônial", "Balanço Patrimônial", ""),
        item(2, "Balanço &Patrimônial - Saldo Acumulado", "Balanço Patrimônial", "RBALANCO1", R, 1),
        item(2, "Balanço &Patrimônial - Saldo Mensal", "Balanço Patrimônial", "RBALANCO1", R, 0),
        item(1, "Demostrativo de Resultados do Exercício", "", ""),
        item(2, "Demostrativo de Resultados do Exercício - Saldo Acumulado",
             "Demostrativo de Resultados do Exercício", "RDEMRESU1", R, 1),
        item(2, "Demostrativo de Resultados do Exercício - Saldo Mensal",
             "Demostrativo de Resultados do Exercício", "RDEMRESU1", R, 0),
        line(1),
        item(1, "&I. Termo&s", "Termos", "RTERMOS1"),

        item(0, "&Apoio", "", ""),
        item(1, "Reorganizar ", "Indexar Banco de Dados", "INDEXAREMP"),
        item(1, "Mudar Empresa de Trabalho", "Mudar Empresa de Trabalho", "ABERTURA2"),
        line(1),
        item(1, "Cadastro Empresa ", "Manutenção e Cadastro de Empresas", "CONSUEMP1"),
        line(1),
        item(1, "Gerar Ano Base Contabilidade", "Gerar Ano Base Contabilidade", "BASECONT1"),
        item(1, "Capturar Plano ", "Capturar Plano", "CAPIPLA1"),
        item(1, "Conferir Codigo Duplicados", "Conferir Codigos Duplicados Plano de Contas", "RPLADUP1"),
        item(1, "Controle Conserto do Grau", "Controle Conserto do Grau anos ja processados", "CONTROLECONSERTO"),
        item(1, "Importar Plano de Contas", "Controle Conserto do Grau anos ja processados",
             "IMPORTARPLANODECONTAS"),
        item(1, "Importar Plano Referencial - CSV", "Controle Conserto do Grau anos ja processados",
             "IMPORTARPLANOREFERENCIAL"),
        item(1, "Importar Plano Referencial ECF - CSV", "Controle Conserto do Grau anos ja processados",
             "IMPORTARPLANOREFERENCIALECF"),
        item(1, "Corrigir Historico", "Controle Conserto do Grau anos ja processados", "CORRIGIRHISTORICO",
             W::Moment),
        item(1, "Verificar Historico", "Controle Conserto do Grau anos ja processados", "VERIFICARHISTORICO",
             W::Moment),

        item(0, "&Suporte", "", ""),
        item(1, "A. Converte Caractere Acentuado", "Converte Caractere Acentuado", "TROCCHAR1"),
        line(1),
        item(1, "B. Instalar Suporte Automatico - LOGMEIN", "Instalar Suporte Automatico - LOGMEIN", "RUNEXPL"),
    };
}

// Buttons carry no flag; their routines are always called with no argument.
ButtonEntry button(const char* caption, const char* bitmap, const char* message, const char* tooltip,
                   const char* routine, MenuWait wait = MenuWait::None)
{
    return ButtonEntry{QString::fromUtf8(caption), QString::fromUtf8(bitmap), QString::fromUtf8(message),
                       QString::fromUtf8(tooltip), QString::fromUtf8(routine), wait};
}

// The bar shows the buttons in this order, left to right.
std::vector<ButtonEntry> makeButtonTable()
{
    return {
        button("Digitação", "RES_lotes", "Cadastro de Lotes", "Digitação Contabilidade", "CADLOT1"),
        button("D.Rápida", "RES_lotes", "Cadastro de Lotes", "Digitação Rápida da Contabilidade", "CADLOT2"),
        button("Plano", "RES_plano", "Plano de Contas", "Plano de Contas", "CONSUPLA1"),
        button("Históricos", "RES_historic", "Cadastro Historicos", "Historicos", "CADHIS1"),
        button("Gerar Mês", "RES_gerames", "Gerar Mês", "Gerar Mês", "PRO_CES1"),
        button("Restaurar", "RES_restmes", "Restaurar Mês", "Restaurar Mês", "RESTAU1"),
        button("Enc.Contas", "RES_encontas", "Encerramento de Contas", "Encerramento de Contas", "ENCONTAS1",
               MenuWait::Closing),
        button("Final.Ano", "RES_finalano", "Finalizar Ano", "Finalizar Ano", "FINALANO1"),
        button("Rest.Ano", "RES_restano", "Restaurar Ano", "Restaurar Ano", "RESTANO1"),
        button("Backup", "RES_bkpsalv", "Copia de Segurança - Empresa Atual", "Copia de Segurança - Empresa Atual",
               "COPIASEG2"),
        button("Restaurar", "RES_bkprest", "Restauração de Segurança - Empresa Atual",
               "Restauração de Segurança - Empresa Atual", "COPIARES2"),
        button("Balancete", "RES_balct", "Balancete de Verificação", "Balancete de Verificação", "RBALCT1"),
        button("Diário", "RES_diario", "Diario Geral", "Diario Geral", "RDIARIO1"),
        button("Razão", "RES_razao", "Razão Analitico", "Razão Analitico", "RRAZAO1"),
        button("Sinco", "RES_sinco", "Sinco Contabéis - Geração Arquivo Receita Federal", "Sinco Contabéis",
               "EXPOSINC1"),
        button("Sped", "RES_sped", "Sped Contábil - Geração Arquivo Sped Contábil Receita Federal",
               "Sped Contábil - Gerar Arquivo Padrão Sped para Receita Federal", "SPED2"),
        button("FCont", "RES_fcont", "Sped Contábil - Geração Arquivo Sped Contábil Receita Federal",
               "Sped Fcont  - Gerar Arquivo Padrão Fcont para Receita Federal", "FCONT1"),
        button("Mudar Emp", "RES_trocaemp", "Mudar Empresa de Trabalho", "Mudar Empresa de Trabalho", "ABERTURA2"),
        button("F9 - Calc", "RES_calc", "Aciona a Calculadora", "F9 - Aciona Calculadora", "CALC"),
        button("F8 - Calen", "RES_cale", "Aciona a Calendário", "F8 - Aciona Calendário", "CALEND"),
        button("Saida", "RES_saida", "Saida do Programa", "Sair", "SAIDA"),
    };
}

// Default hooks for a running application; with no primary screen, the size falls back to 800x600.
MenuHooks defaultHooks()
{
    MenuHooks h;
    h.screenSize = [] {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->size() : QSize(800, 600);
    };
    // A new Settings object is made on each call, so every lookup reads the settings as they stand
    // then.
    h.setting = [](const QString& key) { return base::Settings().value(key); };
    h.mapPath = [](const QString& path) { return base::resolveDrivePath(path, base::Settings()); };
    h.startProgram = [](const QString& program, const QStringList& args) {
        return QProcess::startDetached(program, args);
    };
    h.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return h;
}

// Runs a routine by name, with its argument and inside its wait box.
void runEntry(const QString& routine, int flag, MenuWait wait)
{
    // A flagged entry looks only in the flagged registry and passes flag == 1, so 0 gives false
    // and 1 gives true. Any other entry looks in the plain registry.
    std::function<void()> call;
    if (flag >= 0) {
        if (const auto* fn = entryRoutineFlag(routine))
            call = [fn, flag] { (*fn)(flag == 1); };
    } else if (const auto* fn = entryRoutine(routine)) {
        call = *fn;
    }
    // An unregistered routine does nothing; the item is disabled through registered() anyway.
    if (!call)
        return;
    // Only these three error types are caught here; any other exception leaves runEntry.
    try {
        if (wait == MenuWait::None)
            call();
        else
            kit::MsgRun(waitText(wait), waitTitle(wait), call);
    } catch (const xbase::TornTable& e) {
        // A damaged table was refused before anything was written to it.
        kit::MsgStop(QString::fromStdString(e.what()));
    } catch (const xbase::IndexDamaged& e) {
        // An index another station left half-written, or found damaged, was met before
        // anything was written through it: made anew, or the alert and the end of the
        // program while others hold its table.
        rebuildInterruptedIndex(e.table());
    } catch (const xbase::ReadFailed& e) {
        // A file the system would not read: the routine ended there, with nothing of it
        // changed.
        tellReadFailed(e.file(), e.error());
    }
}

// Enabled while the routine is registered in the form the item calls it.
std::function<bool()> registered(const QString& routine, int flag)
{
    // The lookup happens on each call, so a routine registered after the menu is built enables its
    // item.
    if (flag >= 0)
        return [routine] { return entryRoutineFlag(routine) != nullptr; };
    return [routine] { return entryRoutine(routine) != nullptr; };
}

// An application-wide filter that takes F9 without modifiers away from every widget and starts the
// configured calculator.
class CalculatorKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_F9 && k->modifiers() == Qt::NoModifier) {
                // Auto-repeat presses are swallowed too, but only the first press starts a
                // program, so holding the key opens one calculator.
                if (!k->isAutoRepeat())
                    startCalculator();
                // Returning true stops the key here, so no widget also reacts to F9.
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

// Built on first call and kept for the life of the program, so the returned reference stays valid.
const std::vector<MenuEntry>& menuTable()
{
    static const std::vector<MenuEntry> table = makeMenuTable();
    return table;
}

const std::vector<ButtonEntry>& buttonTable()
{
    static const std::vector<ButtonEntry> table = makeButtonTable();
    return table;
}

// None gives an empty text. Moment is padded with 30 spaces, which widens its wait box.
QString waitText(MenuWait w)
{
    switch (w) {
    case MenuWait::None:
        break;
    case MenuWait::Closing:
        return QStringLiteral("Aguarde, processando informações do encerramento...");
    case MenuWait::Report:
        return QStringLiteral("Aguarde um momento processando relatório...");
    case MenuWait::Moment:
        return QStringLiteral("Aguarde um momento...") + QString(30, QLatin1Char(' '));
    }
    return {};
}

// Only Closing and Report have a title; None and Moment give an empty one.
QString waitTitle(MenuWait w)
{
    switch (w) {
    case MenuWait::Closing:
        return QStringLiteral("Aguarde");
    case MenuWait::Report:
        return QStringLiteral("Aguarde...");
    case MenuWait::None:
    case MenuWait::Moment:
        break;
    }
    return {};
}

// One shared instance, made from defaultHooks on first use. Callers may replace single members,
// and each user checks a member before calling it.
MenuHooks& menuHooks()
{
    static MenuHooks h = defaultHooks();
    return h;
}

// Puts back every default member after some were replaced.
void resetMenuHooks()
{
    menuHooks() = defaultHooks();
}

// The system name, version, company number and company name from App, joined by spaces and a dash.
QString mainWindowTitle()
{
    const App& a = App::get();
    return a.SIS + ' ' + a.TVER + " - " + a.VNUMREMP + ' ' + a.VRASOEMP;
}

kit::MainWindow* mainWindow()
{
    return g_open;
}

// With no running window, the title is dropped.
void setMainWindowTitle(const QString& title)
{
    if (g_open)
        g_open->setTitle(title);
}

namespace {

// Builds the pull-down that is the index-th level-0 row of the menu table, with its
// items and submenus, under menu.
void buildPulldown(kit::MenuItem& menu, int index)
{
    const std::vector<MenuEntry>& table = menuTable();
    // `seen` starts at -1 and counts level-0 rows, so index 2 stops at the third, "&Relatórios".
    // An index past the last level-0 row builds nothing.
    size_t first = 0;
    for (int seen = -1; first < table.size(); ++first) {
        if (table[first].level == 0 && ++seen == index)
            break;
    }
    if (first >= table.size())
        return;
    // The parent of each level as the table goes down.
    kit::MenuItem* parents[3] = {&menu, nullptr, nullptr};
    // The first row is level 0, so it takes `menu` as parent and becomes the pull-down itself, a
    // submenu named by its caption.
    for (size_t i = first; i < table.size(); ++i) {
        const MenuEntry& e = table[i];
        // The next level-0 row starts the following pull-down.
        if (e.level == 0 && i != first)
            break;
        kit::MenuItem* parent = parents[e.level];
        // A row whose level has no parent yet, such as a level-2 row straight after the level-0
        // row, is skipped.
        if (!parent)
            continue;
        // A separator changes no parent, so later rows at deeper levels keep their submenu.
        if (e.separator()) {
            parent->addSeparator();
            continue;
        }
        kit::MenuItem* it = nullptr;
        // An empty routine makes a submenu that takes the rows below it; it keeps its message but
        // runs nothing.
        if (e.routine.isEmpty()) {
            it = &parent->submenu(e.caption);
            it->message = e.message;
        } else {
            // The lambda keeps its own copies of the routine, flag and wait, which runEntry gets
            // on each click.
            const QString routine = e.routine;
            const int flag = e.flag;
            const MenuWait wait = e.wait;
            it = &parent->add(e.caption, [routine, flag, wait] { runEntry(routine, flag, wait); }, e.message);
            it->when = registered(routine, flag);
        }
        // The new item becomes the parent of the next level down, and the level below that is
        // cleared. For example, a level-1 submenu sets parents[2] to itself, and a level-0 row
        // sets parents[1] and clears parents[2].
        if (e.level + 1 < 3)
            parents[e.level + 1] = it;
        if (e.level + 2 < 3)
            parents[e.level + 2] = nullptr;
    }
}

} // namespace

// Each MENU1_1n builds pull-down n-1 of the table under the given menu.
void MENU1_11(kit::MenuItem& menu) { buildPulldown(menu, 0); }
void MENU1_12(kit::MenuItem& menu) { buildPulldown(menu, 1); }
void MENU1_13(kit::MenuItem& menu) { buildPulldown(menu, 2); }
void MENU1_14(kit::MenuItem& menu) { buildPulldown(menu, 3); }
void MENU1_15(kit::MenuItem& menu) { buildPulldown(menu, 4); }

// The pull-downs are added in table order, which is their order left to right.
void MENU1_1(kit::MenuItem& menu)
{
    MENU1_11(menu);
    MENU1_12(menu);
    MENU1_13(menu);
    MENU1_14(menu);
    MENU1_15(menu);
}

// Builds the window but does not show it; MENU1 records it in g_open and runs it.
std::unique_ptr<kit::MainWindow> buildMainWindow()
{
    MenuHooks& h = menuHooks();
    auto win = std::make_unique<kit::MainWindow>(mainWindowTitle());
    MENU1_1(win->menu());

    App& app = App::get();
    // Without a screen-size hook, the size falls back to 800x600, the size the warning below names
    // as the minimum.
    const QSize screen = h.screenSize ? h.screenSize() : QSize(800, 600);
    app.RESVER = screen.width();
    app.RESVE2 = screen.height();
    // Only exactly 640x480 warns. Other sizes below 800x600 pass silently, and the window is built
    // either way.
    if (app.RESVER == 640 && app.RESVE2 == 480)
        kit::MsgAlert(QStringLiteral("Resolução da Tela Atual é de 640x480, o sistema requer no mínimo 800x600, "
                                     "o sistema não funcionara adequadamente !!!"),
                      QStringLiteral("Problemas"));

    win->buttonWidth = 60;
    win->buttonHeight = 65;
    for (const ButtonEntry& b : buttonTable()) {
        const QString routine = b.routine;
        const MenuWait wait = b.wait;
        // Buttons share runEntry with the menu, with flag -1, and are enabled only while their
        // plain routine is registered.
        kit::BarButton& bb = win->addButton(
            b.caption, b.bitmap, b.tooltip, [routine, wait] { runEntry(routine, -1, wait); }, b.message);
        bb.when = registered(routine, -1);
    }

    // With no setting hook, the bar reads "Acesse " followed by nothing.
    const QString web = h.setting ? h.setting(QString::fromLatin1(base::keys::WebMessageBarUrl)) : QString();
    win->setMessage(QStringLiteral("Acesse ") + web);
    win->showClock = true;

    // The marker path goes through the drive mapping. An empty mapped path counts as no marker, so
    // the picture is shown.
    const QString marker = h.mapPath ? h.mapPath(QStringLiteral("c:\\rud2003.sys")) : QString();
    const bool plain = !marker.isEmpty() && QFileInfo::exists(marker);
    // The brick brush fills the window; the picture covers it unless the marker says no.
    win->brush = kit::MainWindow::Brush::Bricks;
    win->background = plain ? QString() : QStringLiteral("RES_SELETOR");
    return win;
}

// The routines that menu.cpp itself offers, which need no other module's registration. MENU1 calls
// this each time it runs.
void registerCoreEntryRoutines()
{
    registerEntryRoutine(QStringLiteral("INDEXAREMP"), [] { INDEXAREMP(); });
    registerEntryRoutine(QStringLiteral("ABERTURA2"), [] { ABERTURA2(); });
    registerEntryRoutine(QStringLiteral("CALEND"), [] { CALEND(); });
    // SAIR asks for confirmation before closing, while the SAIDA button closes straight away. Both
    // do nothing when no window is running.
    registerEntryRoutine(QStringLiteral("SAIR"), [] {
        if (kit::MsgYesNo(QStringLiteral("Confirma Saida do Programa ?"), QStringLiteral("Confirmação")) && g_open)
            g_open->close();
    });
    registerEntryRoutine(QStringLiteral("SAIDA"), [] {
        if (g_open)
            g_open->close();
    });
    registerEntryRoutine(QStringLiteral("CALC"), [] { startCalculator(); });
    // The remote-support address comes from the settings on each click. An empty or blank address
    // only tells which setting to fill.
    registerEntryRoutine(QStringLiteral("RUNEXPL"), [] {
        const auto& h = menuHooks();
        const QString key = QString::fromLatin1(base::keys::WebRemoteSupportUrl);
        const QString address = h.setting ? h.setting(key).trimmed() : QString();
        if (address.isEmpty()) {
            // Says which setting holds the address, and where it is kept.
            kit::MsgInfo(QStringLiteral("Endereço do suporte automático não configurado.\nInforme o endereço na "
                                        "configuração \"%1\" do arquivo %2.")
                             .arg(key, base::Settings::defaultPath()),
                         QStringLiteral("Suporte Automático"));
            return;
        }
        RUNEXPL(address);
    });
}

// The calculator program is read from the settings on each call; a blank value gives a message
// naming the setting and the file.
void startCalculator()
{
    const auto& h = menuHooks();
    const QString program = h.setting ? h.setting(QString::fromLatin1(base::keys::Calculator)).trimmed() : QString();
    if (program.isEmpty()) {
        // Says which setting names the calculator, and where it is kept.
        kit::MsgInfo(QStringLiteral("Nenhuma calculadora configurada.\nInforme o programa da calculadora na "
                                    "configuração \"%1\" do arquivo %2.")
                         .arg(QString::fromLatin1(base::keys::Calculator), base::Settings::defaultPath()),
                     QStringLiteral("Calculadora"));
        return;
    }
    // Without a start hook, the call does nothing and shows no message.
    if (!h.startProgram)
        return;
    // The program starts detached with no arguments, and its result is not checked.
    h.startProgram(program, {});
}

void installCalculatorKey()
{
    // The static pointer limits installation to one filter per process, and later calls return at
    // once. The filter is a child of the application object.
    static CalculatorKey* filter = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    // Before a QCoreApplication exists, nothing is installed, and a later call can still install
    // the filter.
    if (filter || !app)
        return;
    filter = new CalculatorKey(app);
    app->installEventFilter(filter);
}

void RUNEXPL(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty() || !menuHooks().openUrl)
        return;
    // fromUserInput turns a bare host name into a full URL before the hook opens it.
    menuHooks().openUrl(QUrl::fromUserInput(a));
}

void DEFTIMER(const QVariant&) {}

// Always returns true once the window's exec returns.
bool MENU1()
{
    registerCoreEntryRoutines();
    installCalculatorKey();
    std::unique_ptr<kit::MainWindow> win = buildMainWindow();
    // The previous pointer lets a nested MENU1 hand g_open back to the outer window when it ends.
    kit::MainWindow* previous = g_open;
    g_open = win.get();
    struct Restore {
        kit::MainWindow* previous;
        // The destructor restores g_open also when exec exits by an exception, so g_open never
        // points at a destroyed window.
        ~Restore() { g_open = previous; }
    } restore{previous};
    win->exec();
    return true;
}

} // namespace pemk::core

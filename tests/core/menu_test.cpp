#include "core/menu.h"

#include "base/settings.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "kit/messages.h"
#include "kit/scripted.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pemk;
using core::App;

namespace {

// The menu as the program shows it: level (dots), caption, message-bar text, and the
// routine each item calls with its argument and wait box ("[R]" report wait box,
// "[E]" closing wait box, "[M]" one-moment wait box). "-" is a separator line.
const char* const kExpectedMenu = R"(&Manutenção||
.&Controle|Manutenção do Controle|CADCON1
.&Históricos|Cadastro de Históricos|CADHIS1
.&Municipios IBGE|Cadastro Municipios do IBGE|CONSUMUN1
.&Plano de Contas|Cadastro de Plano de Contas|CONSUPLA1
.&Plano de Contas ECD|Cadastro de Plano de Contas Referencial|PLANOREF1
.&Plano de Contas ECF|Cadastro de Plano de Contas Referencial|PLANOECF1
.&Contador|Cadastro de Contadores|CONTADOR1
.-||
.&Digitação Contabilidade|Lançamentos do Mês|CADLOT1
.-||
.Sai&r|Encerra a aplicação|SAIR
&Processamento||
.&Gerar Mês|Gerar o Mês|PRO_CES1
.&Restaurar Mês|Restaurar o Mês|RESTAU1
.-||
.&Encerramento de Contas|Encerramento de contas|ENCONTAS1[E]
.-||
.E&ncerramento Anual|Menu do Sistema|
..&Finalizar Ano|Finalizar Ano|FINALANO1
..R&estaurar Ano|Menu do Sistema|RESTANO1
.-||
.&Cópia de Segurança|Menu do Sistema|
..C&opiar Todas|Cópia Todas as Empresas|COPIASEG1
..Co&piar Atual|Cópia Empresa Atual|COPIASEG2
..-||
..Re&staurar Todas|Restaura Todas as Empresas|COPIARES1
..Resta&urar Atual|Restaura Empresa Atual|COPIARES2
.-||
.&Exporta Registros|Menu do Sistema|
..&Sped Contábil|Speed Contábil Geração do Arquivo Padrão|SPED2
..&Fcont|Exportar Registros para Fcont|FCONT1
..&Sinco Contábil|Exportar Registros para Sinco Contabil Receita Federal do Brasil|EXPOSINC1
&Relatórios||
.&Histórico Padrão|Listagem do Historico Padrao|RHISTOR1[R]
.-||
.&Plano de Contas|Listagens Plano de Contas|
..&Contas|Listagem do Plano de Contas Geral|RPLACON1[R]
..-||
..&Alfabética|Listagem do Plano de Contas Por Grupo|RPLACLI1[R]
.-||
.&Balancete de Verificação|Balancete de Verificação|RBALCT1[R]
.&Balancete de Verificação Acumulado no ANO|Balancete de Verificação acumulado no Ano|RBALCT2[R]
.&Balancete de Verificação Trimestre|Balancete de Verificação Trimestre|RBALCT3[R]
.&Balancete de Verificação Ordem Alfabetica + Filtro da Conta|Imprimir o Balancete em Ordem Alfabetica Filtrando as Contas|RBALCT4[R]
.-||
.&Diário Geral|Diário Geral|RDIARIO1[R]
.-||
.&Razão Analitico Mensal|Razão Geral Mensal|RRAZAO1[R]
.&Razão Analitico Anual|Razão Geral Anual|RRAZAOANUAL[R]
.-||
.Balanço &Patrimônial|Balanço Patrimônial|
..Balanço &Patrimônial - Saldo Acumulado|Balanço Patrimônial|RBALANCO1(true)[R]
..Balanço &Patrimônial - Saldo Mensal|Balanço Patrimônial|RBALANCO1(false)[R]
.Demostrativo de Resultados do Exercício||
..Demostrativo de Resultados do Exercício - Saldo Acumulado|Demostrativo de Resultados do Exercício|RDEMRESU1(true)[R]
..Demostrativo de Resultados do Exercício - Saldo Mensal|Demostrativo de Resultados do Exercício|RDEMRESU1(false)[R]
.-||
.&I. Termo&s|Termos|RTERMOS1
&Apoio||
.Reorganizar |Indexar Banco de Dados|INDEXAREMP
.Mudar Empresa de Trabalho|Mudar Empresa de Trabalho|ABERTURA2
.-||
.Cadastro Empresa |Manutenção e Cadastro de Empresas|CONSUEMP1
.-||
.Gerar Ano Base Contabilidade|Gerar Ano Base Contabilidade|BASECONT1
.Capturar Plano |Capturar Plano|CAPIPLA1
.Conferir Codigo Duplicados|Conferir Codigos Duplicados Plano de Contas|RPLADUP1
.Controle Conserto do Grau|Controle Conserto do Grau anos ja processados|CONTROLECONSERTO
.Importar Plano de Contas|Controle Conserto do Grau anos ja processados|IMPORTARPLANODECONTAS
.Importar Plano Referencial - CSV|Controle Conserto do Grau anos ja processados|IMPORTARPLANOREFERENCIAL
.Importar Plano Referencial ECF - CSV|Controle Conserto do Grau anos ja processados|IMPORTARPLANOREFERENCIALECF
.Corrigir Historico|Controle Conserto do Grau anos ja processados|CORRIGIRHISTORICO[M]
.Verificar Historico|Controle Conserto do Grau anos ja processados|VERIFICARHISTORICO[M]
&Suporte||
.A. Converte Caractere Acentuado|Converte Caractere Acentuado|TROCCHAR1
.-||
.B. Instalar Suporte Automatico - LOGMEIN|Instalar Suporte Automatico - LOGMEIN|RUNEXPL)";

// The bar on a large screen: caption|bitmap|message|tooltip|routine.
const char* const kExpectedButtons = R"(Digitação|RES_lotes|Cadastro de Lotes|Digitação Contabilidade|CADLOT1
D.Rápida|RES_lotes|Cadastro de Lotes|Digitação Rápida da Contabilidade|CADLOT2
Plano|RES_plano|Plano de Contas|Plano de Contas|CONSUPLA1
Históricos|RES_historic|Cadastro Historicos|Historicos|CADHIS1
Gerar Mês|RES_gerames|Gerar Mês|Gerar Mês|PRO_CES1
Restaurar|RES_restmes|Restaurar Mês|Restaurar Mês|RESTAU1
Enc.Contas|RES_encontas|Encerramento de Contas|Encerramento de Contas|ENCONTAS1[E]
Final.Ano|RES_finalano|Finalizar Ano|Finalizar Ano|FINALANO1
Rest.Ano|RES_restano|Restaurar Ano|Restaurar Ano|RESTANO1
Backup|RES_bkpsalv|Copia de Segurança - Empresa Atual|Copia de Segurança - Empresa Atual|COPIASEG2
Restaurar|RES_bkprest|Restauração de Segurança - Empresa Atual|Restauração de Segurança - Empresa Atual|COPIARES2
Balancete|RES_balct|Balancete de Verificação|Balancete de Verificação|RBALCT1
Diário|RES_diario|Diario Geral|Diario Geral|RDIARIO1
Razão|RES_razao|Razão Analitico|Razão Analitico|RRAZAO1
Sinco|RES_sinco|Sinco Contabéis - Geração Arquivo Receita Federal|Sinco Contabéis|EXPOSINC1
Sped|RES_sped|Sped Contábil - Geração Arquivo Sped Contábil Receita Federal|Sped Contábil - Gerar Arquivo Padrão Sped para Receita Federal|SPED2
FCont|RES_fcont|Sped Contábil - Geração Arquivo Sped Contábil Receita Federal|Sped Fcont  - Gerar Arquivo Padrão Fcont para Receita Federal|FCONT1
Mudar Emp|RES_trocaemp|Mudar Empresa de Trabalho|Mudar Empresa de Trabalho|ABERTURA2
F9 - Calc|RES_calc|Aciona a Calculadora|F9 - Aciona Calculadora|CALC
F8 - Calen|RES_cale|Aciona a Calendário|F8 - Aciona Calendário|CALEND
Saida|RES_saida|Saida do Programa|Sair|SAIDA)";

QStringList lines(const char* text)
{
    return QString::fromUtf8(text).split('\n');
}

// Every routine name the tables call.
QStringList allRoutines()
{
    QStringList names;
    for (const auto& e : core::menuTable())
        if (!e.routine.isEmpty() && !names.contains(e.routine))
            names << e.routine;
    for (const auto& b : core::buttonTable())
        if (!names.contains(b.routine))
            names << b.routine;
    return names;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::reset();
        for (const QString& n : core::entryRoutineNames())
            core::unregisterEntryRoutine(n);
        core::resetMenuHooks();
        auto& h = core::menuHooks();
        h.screenSize = [this] { return screen; };
        h.setting = [this](const QString& key) { return settings.value(key); };
        h.mapPath = [this](const QString& path) {
            return path.compare("c:\\rud2003.sys", Qt::CaseInsensitive) == 0 ? dir.file("rud2003.sys") : QString();
        };
        h.startProgram = [this](const QString& program, const QStringList& args) {
            started << (program + "|" + args.join(' '));
            return true;
        };
        h.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
    }
    void TearDown() override
    {
        for (const QString& n : core::entryRoutineNames())
            core::unregisterEntryRoutine(n);
        core::resetMenuHooks();
        App::reset();
    }

    // Registers a recorder under every routine name the tables use, in the form the
    // tables call it.
    void recordAll()
    {
        for (const QString& n : allRoutines())
            core::registerEntryRoutine(n, [this, n] { called << n; });
        for (const QString n : {"RBALANCO1", "RDEMRESU1"})
            core::registerEntryRoutineFlag(n, [this, n](bool f) { called << n + (f ? "(true)" : "(false)"); });
    }

    test::TempDir dir;
    QSize screen{1920, 1080};
    QMap<QString, QString> settings;
    QStringList started, opened, called;
};

// The built tree as lines of the expected list's form. Leaves are picked one by one,
// so each line shows the routine that really ran and the wait box it ran in.
void walk(kit::MainWindow& win, kit::MenuItem& node, const QString& path, int level, kit::ScriptBackend& sb,
          QStringList& called, QStringList& out)
{
    for (auto& it : node.items) {
        const QString dots(level, '.');
        if (it->separator) {
            out << dots + "-||";
            continue;
        }
        const QString here = path.isEmpty() ? it->caption : path + '/' + it->caption;
        QString routine;
        if (it->items.empty() && level > 0) {
            called.clear();
            const size_t before = sb.records().size();
            EXPECT_TRUE(win.pickMenu(here)) << here.toStdString();
            routine = called.join(',');
            for (size_t i = before; i < sb.records().size(); ++i) {
                const auto& r = sb.records()[i];
                if (r.kind != "wait")
                    continue;
                if (r.title == "Aguarde..." && r.text == "Aguarde um momento processando relatório...")
                    routine += "[R]";
                else if (r.title == "Aguarde" && r.text == "Aguarde, processando informações do encerramento...")
                    routine += "[E]";
                else if (r.title.isEmpty() && r.text == "Aguarde um momento..." + QString(30, ' '))
                    routine += "[M]";
                else
                    routine += "[?" + r.title + "|" + r.text + "]";
            }
        }
        out << dots + it->caption + '|' + it->message + '|' + routine;
        walk(win, *it, here, level + 1, sb, called, out);
    }
}

} // namespace

TEST_F(MainWindowTest, MenuTreeMatchesCaptionForCaptionAndCallsEachRoutine)
{
    recordAll();
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    auto win = core::buildMainWindow();
    QStringList got;
    walk(*win, win->menu(), {}, 0, sb, called, got);
    const QStringList want = lines(kExpectedMenu);
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i)
        EXPECT_EQ(got.value(i).toStdString(), want.value(i).toStdString()) << "row " << i;
    // No item asks shortcut keys; nothing else was shown.
    EXPECT_TRUE(sb.messages().empty());
}

TEST_F(MainWindowTest, EachPulldownHasItsOwnBuilder)
{
    struct Case {
        void (*build)(kit::MenuItem&);
        const char* caption;
        size_t rows;
    };
    const Case cases[] = {{core::MENU1_11, "&Manutenção", 11},  {core::MENU1_12, "&Processamento", 10},
                          {core::MENU1_13, "&Relatórios", 18},  {core::MENU1_14, "&Apoio", 14},
                          {core::MENU1_15, "&Suporte", 3}};
    for (const Case& c : cases) {
        kit::MenuItem root;
        c.build(root);
        ASSERT_EQ(root.items.size(), 1u) << c.caption;
        EXPECT_EQ(root.items[0]->caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(root.items[0]->items.size(), c.rows) << c.caption;
    }
}

TEST_F(MainWindowTest, EveryBarButtonIsThereWhateverTheScreenSize)
{
    const QStringList all = lines(kExpectedButtons);
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        screen = size;
        auto win = core::buildMainWindow();
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        EXPECT_EQ(App::get().RESVER, size.width()) << at;
        EXPECT_EQ(App::get().RESVE2, size.height()) << at;
        QStringList captions;
        for (const auto& b : win->buttons())
            captions << b->caption;
        QStringList expected;
        for (const QString& l : all)
            expected << l.section('|', 0, 0);
        EXPECT_EQ(captions, expected) << at;
    }
}

// Under Qt a click runs the control clicked, whatever its caption: each bar button (the
// two "Restaurar" beside "Gerar Mês" and "Backup" among them) and each menu item.
TEST_F(MainWindowTest, EachClickOnTheQtWindowRunsTheRoutineOfItsOwnControl)
{
    recordAll();
    kit::setBackend(nullptr);
    auto win = core::buildMainWindow();
    QStringList buttons, items;
    kit::later(0, [&] {
        auto* mw = qobject_cast<QMainWindow*>(static_cast<QObject*>(win->native));
        ASSERT_TRUE(mw);
        for (QToolButton* tb : mw->findChildren<QToolButton*>()) {
            if (tb->toolTip().isEmpty())
                continue;  // a tool button of Qt's own (a toolbar's extension)
            called.clear();
            tb->click();
            buttons << tb->text() + '|' + tb->toolTip() + '|' + called.join(',');
        }
        std::function<void(QMenu*)> walkMenu = [&](QMenu* m) {
            for (QAction* a : m->actions()) {
                if (a->menu()) {
                    walkMenu(a->menu());
                } else if (!a->isSeparator()) {
                    called.clear();
                    a->trigger();
                    items << a->text() + '|' + called.join(',');
                }
            }
        };
        for (QAction* a : mw->menuBar()->actions())
            if (a->menu())
                walkMenu(a->menu());
        win->close();
    });
    win->exec();
    QStringList wantButtons, wantItems;
    for (const auto& b : core::buttonTable())
        wantButtons << b.caption + '|' + b.tooltip + '|' + b.routine;
    for (const auto& e : core::menuTable())
        if (!e.routine.isEmpty())
            wantItems << e.caption + '|' + e.routine + (e.flag < 0 ? "" : e.flag == 1 ? "(true)" : "(false)");
    EXPECT_EQ(buttons, wantButtons);
    EXPECT_EQ(items, wantItems);
    EXPECT_TRUE(buttons.contains("Restaurar|Restauração de Segurança - Empresa Atual|COPIARES2"));
}

// The bar's buttons by caption and by picture: a caption or a picture that two buttons
// share names no button, and a script that uses one stops with the way to press each.
TEST_F(MainWindowTest, ScriptsPressBarButtonsByPictureWhereCaptionsRepeat)
{
    recordAll();
    kit::ScriptBackend quiet;
    kit::ScopedBackend use(quiet);
    auto win = core::buildMainWindow();
    EXPECT_EQ(win->buttonsCaptioned("Restaurar").size(), 2u);
    EXPECT_FALSE(win->pressButton("Restaurar"));
    EXPECT_TRUE(called.isEmpty());

    const struct {
        QString script;
        QStringList ran;
        QString error;  // empty: the script runs through
    } cases[] = {
        {"bar RES_bkprest\nbar RES_restmes\nbar res_restano\npress \"Gerar Mês\"\n",
         {"COPIARES2", "RESTAU1", "RESTANO1", "PRO_CES1"}, {}},
        {"press \"Restaurar\"\n", {}, "buttons of the bar with this caption: RES_restmes, RES_bkprest"},
        {"bar RES_lotes\n", {}, "buttons of the bar with this picture: \"Digitação\", \"D.Rápida\""},
        {"bar RES_nenhum\n", {}, "no such button on the button bar"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script.toStdString());
        called.clear();
        kit::ScriptBackend sb(kit::parseScript(k.script));
        kit::ScopedBackend scope(sb);
        QString error;
        try {
            win->exec();
        } catch (const kit::ScriptError& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(called, k.ran);
        if (k.error.isEmpty())
            EXPECT_EQ(error, "");
        else
            EXPECT_TRUE(error.contains(k.error)) << error.toStdString();
    }
}

TEST_F(MainWindowTest, ButtonsCarryTheirTextsAndCallTheirRoutines)
{
    recordAll();
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    auto win = core::buildMainWindow();
    QStringList got;
    for (const auto& b : win->buttons()) {
        ASSERT_TRUE(b->isEnabled());
        called.clear();
        const size_t before = sb.records().size();
        b->action();  // two buttons share the caption "Restaurar": run each directly
        QString routine = called.join(',');
        for (size_t i = before; i < sb.records().size(); ++i)
            if (sb.records()[i].kind == "wait" && sb.records()[i].title == "Aguarde" &&
                sb.records()[i].text == "Aguarde, processando informações do encerramento...")
                routine += "[E]";
        got << b->caption + '|' + b->bitmap + '|' + b->message + '|' + b->tooltip + '|' + routine;
    }
    const QStringList want = lines(kExpectedButtons);
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i)
        EXPECT_EQ(got.value(i).toStdString(), want.value(i).toStdString()) << "button " << i;
    EXPECT_EQ(win->buttonWidth, 60);
    EXPECT_EQ(win->buttonHeight, 65);
}

TEST_F(MainWindowTest, SmallScreenWarnsOnceAndGoesOn)
{
    const QString warning = QString::fromUtf8(
        "Resolução da Tela Atual é de 640x480, o sistema requer no mínimo 800x600, o sistema não funcionara "
        "adequadamente !!!");
    for (QSize s : {QSize(640, 480), QSize(800, 600), QSize(640, 481)}) {
        screen = s;
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        auto win = core::buildMainWindow();
        const auto msgs = sb.messages();
        if (s == QSize(640, 480)) {
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].title, "Problemas");
            EXPECT_EQ(msgs[0].text, warning);
        } else {
            EXPECT_TRUE(msgs.empty()) << s.width() << "x" << s.height();
        }
        EXPECT_EQ(win->buttons().size(), 21u);
    }
}

TEST_F(MainWindowTest, UnregisteredRoutinesLeaveTheirItemsDisabled)
{
    core::registerEntryRoutine("CADHIS1", [this] { called << "CADHIS1"; });
    core::registerEntryRoutineFlag("RBALANCO1", [this](bool f) { called << (f ? "acc" : "month"); });
    kit::ScriptBackend sb;
    sb.menu("&Manutenção/&Controle")
        .menu("&Manutenção/&Históricos")
        .menu("&Relatórios/Balanço &Patrimônial/Balanço &Patrimônial - Saldo Mensal")
        .menu("&Relatórios/Demostrativo de Resultados do Exercício/"
              "Demostrativo de Resultados do Exercício - Saldo Mensal")
        .press("Plano")
        .press("Históricos");
    kit::ScopedBackend use(sb);
    core::MENU1();
    EXPECT_EQ(called, (QStringList{"CADHIS1", "month", "CADHIS1"}));
    QStringList refused;
    for (const auto& r : sb.records())
        if (r.kind == "refused")
            refused << r.text;
    EXPECT_EQ(refused.size(), 3) << refused.join('\n').toStdString();

    // A routine registered without its argument does not enable a flagged item.
    core::registerEntryRoutine("RDEMRESU1", [] {});
    auto win = core::buildMainWindow();
    auto* item = win->menu().find("&Relatórios/Demostrativo de Resultados do Exercício/"
                                  "Demostrativo de Resultados do Exercício - Saldo Acumulado");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(win->menu().find("&Manutenção/&Contador")->isEnabled());
    EXPECT_TRUE(win->menu().find("&Manutenção/&Históricos")->isEnabled());
}

// A damaged table met by a routine is named in a message; the window goes on.
TEST_F(MainWindowTest, DamagedTableIsNamedAndTheWindowGoesOn)
{
    const std::string path = dir.file("LOTE0324.DBF").toStdString();
    xbase::Table::create(path, {{"C", 'C', 4, 0}});
    QByteArray bytes = test::readAll(dir.file("LOTE0324.DBF"));
    bytes[4] = 9;  // counts records the file does not hold
    QFile f(dir.file("LOTE0324.DBF"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    core::registerEntryRoutine("CADHIS1", [this, path] {
        called << "CADHIS1";
        xbase::Table::open(path);
    });
    kit::ScriptBackend sb;
    sb.menu("&Manutenção/&Históricos").menu("&Manutenção/&Históricos").press("Saida");
    kit::ScopedBackend use(sb);
    core::MENU1();
    EXPECT_EQ(called, (QStringList{"CADHIS1", "CADHIS1"}));
    ASSERT_EQ(sb.messages().size(), 2u);
    EXPECT_EQ(sb.messages()[0].kind, "stop");
    EXPECT_EQ(sb.messages()[0].text, QString::fromStdString("Arquivo danificado: " + path));
    EXPECT_EQ(test::readAll(dir.file("LOTE0324.DBF")), bytes);
}

TEST_F(MainWindowTest, LeavingClosesTheWindowAndReturns)
{
    // "Sai&r" answered No keeps the window; "Saida" closes it at once, so the step
    // after it is never taken.
    {
        core::registerEntryRoutine("CADHIS1", [this] { called << "CADHIS1"; });
        kit::ScriptBackend sb;
        sb.menu("&Manutenção/Sai&r").answerNo().menu("&Manutenção/&Históricos").press("Saida").menu(
            "&Manutenção/&Históricos");
        kit::ScopedBackend use(sb);
        core::MENU1();
        EXPECT_EQ(called, QStringList{"CADHIS1"});
        EXPECT_EQ(sb.pendingSteps(), 1u);
        ASSERT_EQ(sb.messages().size(), 1u);
        EXPECT_EQ(sb.messages()[0].kind, "yesno");
        EXPECT_EQ(sb.messages()[0].title, QString::fromUtf8("Confirmação"));
        EXPECT_EQ(sb.messages()[0].text, "Confirma Saida do Programa ?");
        EXPECT_EQ(core::mainWindow(), nullptr);
    }
    // Yes closes it.
    {
        kit::ScriptBackend sb;
        sb.menu("&Manutenção/Sai&r").answerYes().press("Saida");
        kit::ScopedBackend use(sb);
        core::MENU1();
        EXPECT_EQ(sb.pendingSteps(), 1u);
    }
    // The close box closes without asking.
    {
        kit::ScriptBackend sb;
        sb.esc().press("Saida");
        kit::ScopedBackend use(sb);
        core::MENU1();
        EXPECT_EQ(sb.pendingSteps(), 1u);
        EXPECT_TRUE(sb.messages().empty());
    }
}

TEST_F(MainWindowTest, TitleAndItsChangeOfCompany)
{
    App& a = App::get();
    a.SIS = "Pemk";
    a.VNUMREMP = "07";
    a.VRASOEMP = "Padaria Boa Vista";
    EXPECT_EQ(core::mainWindowTitle(), "Pemk 05.2017.01 - 07 Padaria Boa Vista");

    QString seen;
    core::registerEntryRoutine("CADHIS1", [&seen] {
        core::setMainWindowTitle("Pemk 05.2017.01 - 08 Outra");
        seen = core::mainWindow()->title();
    });
    kit::ScriptBackend sb;
    sb.menu("&Manutenção/&Históricos");
    kit::ScopedBackend use(sb);
    core::MENU1();
    ASSERT_FALSE(sb.records().empty());
    EXPECT_EQ(sb.records()[0].kind, "window");
    EXPECT_EQ(sb.records()[0].title, "Pemk 05.2017.01 - 07 Padaria Boa Vista");
    EXPECT_EQ(seen, "Pemk 05.2017.01 - 08 Outra");
    core::setMainWindowTitle("no window open: nothing happens");
}

TEST_F(MainWindowTest, MessageBarAndBackgroundPicture)
{
    settings["web/messageBarUrl"] = "www.exemplo.com.br";
    auto win = core::buildMainWindow();
    EXPECT_EQ(win->messageText(), "Acesse www.exemplo.com.br");
    EXPECT_TRUE(win->showClock);
    EXPECT_EQ(win->background, "RES_SELETOR");

    QFile marker(dir.file("rud2003.sys"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(core::buildMainWindow()->background, "");

    // A drive C without a root has no marker file.
    core::menuHooks().mapPath = [](const QString&) { return QString(); };
    EXPECT_EQ(core::buildMainWindow()->background, "RES_SELETOR");
}

TEST_F(MainWindowTest, CalculatorFromButtonAndF9)
{
    core::registerCoreEntryRoutines();
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    auto win = core::buildMainWindow();

    // Unset: nothing starts, and the message names the setting to fill.
    EXPECT_TRUE(win->pressButton("F9 - Calc"));
    EXPECT_TRUE(started.isEmpty());
    ASSERT_FALSE(sb.messages().empty());
    EXPECT_EQ(sb.messages().back().title, "Calculadora");
    EXPECT_TRUE(sb.messages().back().text.contains("\"tools/calculator\"")) << sb.messages().back().text.toStdString();

    settings["tools/calculator"] = "/usr/bin/galculator; rm -rf x";
    EXPECT_TRUE(win->pressButton("F9 - Calc"));
    // The whole setting is the program: no shell, no arguments.
    EXPECT_EQ(started, QStringList{"/usr/bin/galculator; rm -rf x|"});

    started.clear();
    settings["tools/calculator"] = "gnome-calculator";
    core::installCalculatorKey();
    core::installCalculatorKey();
    QWidget w;
    w.show();
    QTest::keyClick(&w, Qt::Key_F9);
    QTest::keyClick(&w, Qt::Key_F8);
    QTest::keyClick(&w, Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(started, QStringList{"gnome-calculator|"});
}

TEST_F(MainWindowTest, RemoteSupportOpensTheConfiguredAddress)
{
    core::registerCoreEntryRoutines();
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    auto win = core::buildMainWindow();
    const QString item = "&Suporte/B. Instalar Suporte Automatico - LOGMEIN";
    // Unset (or blank): nothing opens, and the message names the setting and its file.
    for (const char* unset : {"", "   "}) {
        settings["web/remoteSupportUrl"] = unset;
        EXPECT_TRUE(win->pickMenu(item));
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_FALSE(sb.messages().empty());
        EXPECT_EQ(sb.messages().back().title, "Suporte Automático");
        const QString text = sb.messages().back().text;
        EXPECT_TRUE(text.contains("\"web/remoteSupportUrl\"")) << text.toStdString();
        EXPECT_TRUE(text.contains(base::Settings::defaultPath())) << text.toStdString();
    }
    const size_t said = sb.messages().size();
    settings["web/remoteSupportUrl"] = "https://suporte.exemplo.com.br/instalar";
    EXPECT_TRUE(win->pickMenu(item));
    EXPECT_EQ(opened, QStringList{"https://suporte.exemplo.com.br/instalar"});
    EXPECT_EQ(sb.messages().size(), said);
}

TEST_F(MainWindowTest, CoreRoutinesEnableTheirItems)
{
    core::registerCoreEntryRoutines();
    auto win = core::buildMainWindow();
    for (const char* path : {"&Apoio/Reorganizar ", "&Apoio/Mudar Empresa de Trabalho", "&Manutenção/Sai&r"})
        EXPECT_TRUE(win->menu().find(QString::fromUtf8(path))->isEnabled()) << path;
    for (const auto& b : win->buttons()) {
        if (b->caption == "F8 - Calen" || b->caption == "Saida" || b->caption == "F9 - Calc" ||
            b->caption == "Mudar Emp") {
            EXPECT_TRUE(b->isEnabled()) << b->caption.toStdString();
        }
    }
}

TEST_F(MainWindowTest, RunsUnderTheQtBackEnd)
{
    screen = QSize(1366, 768);
    QStringList pulldowns, buttons;
    bool maximized = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* mw = qobject_cast<QMainWindow*>(w);
            if (!mw || !mw->isVisible())
                continue;
            maximized = mw->windowState().testFlag(Qt::WindowMaximized);
            for (QAction* a : mw->menuBar()->actions())
                pulldowns << a->text();
            // Every bar button shown inside the window, in as many rows as it takes.
            for (QToolButton* tb : mw->findChildren<QToolButton*>())
                if (!tb->text().isEmpty() && tb->parentWidget() != mw->menuBar() && tb->isVisible() &&
                    mw->rect().contains(QRect(tb->mapTo(mw, QPoint(0, 0)), tb->size())))
                    buttons << tb->text();
        }
        ASSERT_NE(core::mainWindow(), nullptr);
        core::mainWindow()->close();
    });
    core::MENU1();
    EXPECT_TRUE(maximized);
    EXPECT_EQ(pulldowns, (QStringList{QString::fromUtf8("&Manutenção"), "&Processamento",
                                      QString::fromUtf8("&Relatórios"), "&Apoio", "&Suporte"}));
    EXPECT_EQ(buttons.size(), 21) << buttons.join(',').toStdString();
    EXPECT_TRUE(buttons.contains("F8 - Calen"));
    EXPECT_TRUE(buttons.contains("Balancete"));
    EXPECT_EQ(core::mainWindow(), nullptr);
}

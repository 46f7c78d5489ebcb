#include "reports/terms.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "reports/reportrun.h"
#include "xbase/table.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace pemk::reports {

namespace {

// ---- number in words ----

const char* const kUnits[] = {"", "um ", "dois ", "três ", "quatro ", "cinco ", "seis ", "sete ", "oito ", "nove "};
const char* const kTeens[] = {"dez ",      "onze ",      "doze ",      "treze ",   "quatorze ",
                              "quinze ",   "dezesseis ", "dezessete ", "dezoito ", "dezenove "};
const char* const kTens[] = {"",          "",           "vinte ",   "trinta ",  "quarenta ",
                             "cinquenta ", "sessenta ", "setenta ", "oitenta ", "noventa "};
const char* const kHundreds[] = {" ",          "cento ",     "duzentos ",  "trezentos ",   "quatrocentos ",
                                 "quinhentos ", "seiscentos ", "setecentos ", "oitocentos ", "novecentos "};

QString unitWord(int d) { return d == 0 ? QStringLiteral(" ") : QString::fromUtf8(kUnits[d]); }

// Two places (0..99): a value under 20 by its own word, else tens "e " unit.
QString twoDigits(int v)
{
    if (v < 10)
        return unitWord(v);
    if (v < 20)
        return QString::fromUtf8(kTeens[v - 10]);
    const int unit = v % 10;
    return QString::fromUtf8(kTens[v / 10]) + (unit ? QStringLiteral("e ") + unitWord(unit) : QStringLiteral(" "));
}

// A group of up to three places as written (leading blanks removed); empty
// when the group is blank or "000".
QString group(const QString& digits)
{
    const QString g = digits.trimmed();
    if (g.isEmpty() || g == QStringLiteral("000"))
        return {};
    const int v = g.toInt();
    switch (g.size()) {
    case 3:
        if (v == 100)
            return QStringLiteral("cem ");
        if (v % 100 == 0)
            return QString::fromUtf8(kHundreds[v / 100]);
        return QString::fromUtf8(kHundreds[v / 100]) + QStringLiteral("e ") + twoDigits(v % 100);
    case 2:
        return twoDigits(v);
    default:
        return unitWord(v);
    }
}

// Cuts a text into at most three lines after blanks: the first within 67
// characters, the others within the first line's length.
QStringList cutLines(QString rest)
{
    QStringList lines;
    qsizetype width = 67;
    while (!rest.isEmpty() && lines.size() < 3) {
        if (rest.size() <= width) {
            lines << rest;
            break;
        }
        const qsizetype blank = rest.left(width).lastIndexOf(QLatin1Char(' '));
        const qsizetype take = blank >= 0 ? blank + 1 : width;  // a word longer than the width is cut where it stands
        lines << rest.left(take);
        if (lines.size() == 1)
            width = take;
        rest = rest.mid(take);
    }
    return lines;
}

// ---- the terms ----

const QString kInfo = QStringLiteral("informação");
const QString kTitle = QStringLiteral("Relatorio dos Termos de Abertura e Encerramento");

enum class Font { Courier, Times, Heading, Arial };

// One printed line of a term: text-road row and column, graphic-road column
// (0: text road only) and font.
struct TermLine {
    int row, textCol, graphicCol;
    Font font;
    QString text;
};

struct Company {
    QString end, bai, mun, siu, nrjuc, dtjuc, cgc;
};

struct TermData {
    int N = 0;
    QString book;  // as typed, three places
    QString yy;
    QString name;
    Company c;
};

std::vector<TermLine> term(const TermData& d, bool closing)
{
    const QString n6 = base::strZero(d.N, 6);
    const QString words = [&] {
        const QStringList l = EXTENSO(d.N);
        return l.isEmpty() ? QString() : l.first();
    }();
    const int s = closing ? 2 : 0;  // the closing term's company block stands two rows lower
    std::vector<TermLine> t;
    t.push_back({1, 64, 64, Font::Courier, QStringLiteral("Pagina:") + (closing ? n6 : QStringLiteral("000001"))});
    t.push_back({2, 1, 10, Font::Times, d.name});
    t.push_back({14, 30, 30, Font::Heading,
                 closing ? QStringLiteral("TERMO DE ENCERRAMENTO") : QStringLiteral("TERMO DE ABERTURA")});
    t.push_back({15, 30, 0, Font::Courier,
                 closing ? QStringLiteral("----- -- ------------") : QStringLiteral("----- -- --------")});
    t.push_back({20, 10, 30, Font::Courier,
                 QStringLiteral("Contem o presente livro ") + n6 + QStringLiteral(" (") + words + QStringLiteral(")")});
    t.push_back({22, 1, 21, Font::Courier, QStringLiteral("folhas numeradas eletronicamente e seguidamente do")});
    if (!closing) {
        t.push_back({24, 1, 21, Font::Courier,
                     QStringLiteral("No.000001 ( um )  ao  No.") + n6 + QStringLiteral(". E servira de livro diario No.")
                         + d.book + QStringLiteral(" ")});
    } else {
        t.push_back({24, 1, 21, Font::Courier,
                     QStringLiteral("No.000001 ( um )  ao  No.") + n6 + QStringLiteral(". Das Quais foram escrituradas ")
                         + n6});
        t.push_back({26, 1, 21, Font::Courier,
                     QStringLiteral("folhas . E serviu de livro diario no.") + d.book + QStringLiteral(".")});
    }
    const Company& c = d.c;
    t.push_back({26 + s, 1, 21, Font::Courier, QStringLiteral("da sociedade mercantil (ou firma individual)")});
    t.push_back({28 + s, 1, 21, Font::Arial, QStringLiteral("Razao Social:") + d.name});
    t.push_back({30 + s, 1, 21, Font::Arial, QStringLiteral("Endereco:") + c.end});
    t.push_back({32 + s, 1, 21, Font::Arial, QStringLiteral("Bairro:") + c.bai});
    t.push_back({34 + s, 1, 21, Font::Arial, QStringLiteral("Cidade:") + c.mun + QStringLiteral(" Uf:") + c.siu});
    t.push_back({36 + s, 1, 21, Font::Courier, QStringLiteral("Cujo atos constitutivos foram arquivados na junta")});
    t.push_back({38 + s, 1, 21, Font::Courier, QStringLiteral("comercial do estado da ") + c.siu + QStringLiteral(",")});
    t.push_back({40 + s, 1, 21, Font::Courier,
                 QStringLiteral("em ") + c.dtjuc + QStringLiteral(" , NIRE No. ") + c.nrjuc
                     + QStringLiteral(" e inscricao no ")});
    t.push_back({42 + s, 1, 21, Font::Courier, QStringLiteral("CNPJ No.") + c.cgc + QStringLiteral(".")});
    t.push_back({44 + s, 30, 50, Font::Courier,
                 c.mun + (closing ? QStringLiteral(", 31/12/") : QStringLiteral(", 02/01/")) + d.yy
                     + QStringLiteral(".")});
    t.push_back({55, 30, 50, Font::Courier, QString(d.name.size(), QLatin1Char('-'))});
    t.push_back({56, 30, 50, Font::Courier, d.name});
    return t;
}

void textRoad(const core::ReportJob& report, const TermData& d)
{
    TDosPrn prn;
    if (!prn.New(QStringLiteral("tela.prn"))) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    prn.Command(prn.cNormal);
    for (bool closing : {false, true})
        for (const TermLine& l : term(d, closing))
            prn.Say(l.row, l.textCol, l.text);
    prn.Command(prn.cNormal);
    prn.EndPage();
    finishTextRoad(report, prn);
}

void graphicRoad(core::ReportJob& report, const TermData& d)
{
    kit::Printer job(report.title);
    if (!startGraphicJob(report, job))
        return;
    const int n = report.dpi > 300 ? 35 : 18;
    {
        // the journal's fonts, and Arial for the company block
        const kit::PrinterFont heading = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), n + 3, 12);
        const kit::PrinterFont times = kit::PrinterFont::make(QStringLiteral("Times New Roman"), n + 1, 12);
        const kit::PrinterFont courier = kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12);
        const kit::PrinterFont arial = kit::PrinterFont::make(QStringLiteral("Arial"), n, 12);
        auto font = [&](Font f) -> const kit::PrinterFont& {
            switch (f) {
            case Font::Times: return times;
            case Font::Heading: return heading;
            case Font::Arial: return arial;
            default: return courier;
            }
        };
        for (bool closing : {false, true}) {
            if (closing)
                job.endPage();
            job.startPage();
            for (const TermLine& l : term(d, closing))
                if (l.graphicCol > 0)
                    job.charSay(l.row, l.graphicCol, l.text, font(l.font));
        }
        core::ENDPREV();
        job.end();
    }
}

void refuse(const QString& text)
{
    kit::MsgInfo(text, kInfo);
    core::CLOSEALL();
}

// The book number; false when cancelled.
bool askBook(QString& book)
{
    kit::Dialog dlg(QStringLiteral("Termos - Relatório"), 229, 109);
    dlg.group(8, 10, 205, 45, QStringLiteral("Livro Nº"));
    core::CorGet& get = dlg.get(25, 90, kit::bind(book, 3), QStringLiteral("999"), 30, 14);
    get.setName(QStringLiteral("Livro Nº"));
    dlg.okButton(65, 40);
    dlg.cancelButton(65, 125);
    return dlg.exec() == kit::IdOk;
}

} // namespace

QStringList EXTENSO(double number)
{
    const std::int64_t cents = std::llround(std::fabs(number) * 100.0);
    const std::int64_t whole = (cents / 100) % 1000000000;
    const int frac = int(cents % 100);
    // the number as ten places: the millions, thousands and units groups as written
    const QString places = QString::number(whole).rightJustified(9, QLatin1Char(' '));
    const QString millionsDigits = places.mid(0, 3), thousandsDigits = places.mid(3, 3), unitsDigits = places.mid(6, 3);
    if (whole == 0 && frac != 0)
        return {};
    QString out;
    const QString millions = group(millionsDigits);
    if (!millions.isEmpty())
        out += millions + (millionsDigits.trimmed().toInt() == 1 ? QStringLiteral("milhão ") : QStringLiteral("milhões "));
    const QString thousands = group(thousandsDigits);
    if (!thousands.isEmpty())
        out += thousands + QStringLiteral("mil ");
    out += group(unitsDigits);
    if (thousandsDigits.trimmed().toInt() == 0 && unitsDigits.trimmed().toInt() == 0)
        out += QStringLiteral("de ");
    if (whole != 0) {
        out += QLatin1Char(' ');
        if (frac != 0)
            out += group(QString::number(frac)) + QLatin1Char(' ');
    }
    QStringList lines = cutLines(out);
    if (!lines.isEmpty() && !lines.first().isEmpty())
        lines.first()[0] = lines.first()[0].toUpper();
    return lines;
}

namespace {

// The company's fields, the page count and the book number after the year dialog. False
// after a refusal or when cancelled.
bool prepareTerms(const engine::Session& session, TermData& d)
{
    d.name = session.name;
    core::CLOSEALL();

    core::TablePtr emp = core::USE(core::SEMPRE09(), false);
    if (!emp) {
        refuseInUse();
        return false;
    }
    emp->setOrder("sempre1");
    if (emp->seek(base::toCp1252(session.number))) {
        Company& c = d.c;
        c.end = base::alltrim(core::fieldText(*emp, engine::fieldName(engine::Company::END1EMP)));
        c.bai = base::alltrim(core::fieldText(*emp, engine::fieldName(engine::Company::BAI1EMP)));
        c.mun = base::alltrim(core::fieldText(*emp, engine::fieldName(engine::Company::MUN1EMP)));
        c.siu = base::alltrim(core::fieldText(*emp, engine::fieldName(engine::Company::SIU1EMP)));
        c.nrjuc = base::alltrim(core::fieldText(*emp, engine::fieldName(engine::Company::NRJUCEP)));
        c.dtjuc = base::alltrim(core::fieldText(*emp, engine::fieldName(engine::Company::DTJUCEP)));
        c.cgc = core::fieldText(*emp, engine::fieldName(engine::Company::CGC1EMP));
    }

    const core::TableDef archive = core::CONTROyy(d.yy.toStdString());
    const bool closedYear = xbase::Table::exists(core::tablePath(archive));
    core::TablePtr con = core::USE(closedYear ? archive : core::CONTROLE(), false);
    if (!con) {
        refuseInUse();
        return false;
    }
    con->goTop();
    if (!closedYear) {
        const QString mask = con->eof() ? QString() : core::fieldText(*con, engine::fieldName(engine::Control::C_GRAUS));
        if (base::alltrim(mask).size() < 6) {
            refuse(QStringLiteral("Atenção Acessar o menu manutenção depois o item controle e verificar a "
                                  "colocação do ponto na conta"));
            return false;
        }
    }
    d.N = con->eof() ? 0 : int(con->scaled(engine::fieldName(engine::Control::DIAPAGFN)));

    d.book = QString(3, QLatin1Char(' '));
    if (!askBook(d.book))
        return false;
    d.book = d.book.leftJustified(3, QLatin1Char(' '));
    return true;
}

} // namespace

void RTERMOS1()
{
    const engine::Session session = core::App::get().session();
    TermData d;
    ReportRoutine routine;
    routine.title = kTitle;
    routine.askPeriod = [] { return bookkeeping::FPEGAANO(); };
    routine.prepare = [&](ReportPlan& plan) {
        d.yy = plan.period->yy();
        return prepareTerms(session, d);
    };
    routine.textRoad = [&](core::ReportJob& report) { textRoad(report, d); };
    routine.graphicRoad = [&](core::ReportJob& report) { graphicRoad(report, d); };
    runReport(session, routine);
}

} // namespace pemk::reports

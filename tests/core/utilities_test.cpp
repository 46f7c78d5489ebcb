// Utility routines no menu reaches: check digits, truncation, accents, amounts in
// words, interval ends and the earlier password scrambling.
#include "core/app.h"
#include "core/periodtwin.h"
#include "core/utilities.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/scriptlog.h"

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::core;

// STREXTRACT returns the text after the first start marker and up to the end marker that follows
// it.
TEST(StrExtract, Cases)
{
    EXPECT_EQ(STREXTRACT("a con=\"1.2\" ger=x", "con=\"", "\" ger="), "1.2");
    // With no closing marker after the start, the rest of the input comes back.
    EXPECT_EQ(STREXTRACT("a con=\"1.2", "con=\"", "\" ger="), "1.2");
    // A missing start marker gives an empty string, whatever the end marker.
    EXPECT_EQ(STREXTRACT("nothing here", "con=\"", "\""), "");
    // Only the first pair is taken; the second "<a>" element is ignored.
    EXPECT_EQ(STREXTRACT("<a>x</a><a>y</a>", "<a>", "</a>"), "x");
}

TEST(Cpf, Cases)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"529.982.247-25", true}, {"52998224725", true},   {"111.444.777-35", true},
        {"123.456.789-09", true}, {"529.982.247-26", false}, {"123.456.789-00", false},
        {"52998224752", false},
    };
    for (const auto& c : cases) {
        // A fresh backend for each case, so shownMessages sees only the messages of that one call.
        kit::ScriptBackend b;
        kit::ScopedBackend scope(b);
        EXPECT_EQ(CPF(QString::fromLatin1(c.text)), c.ok) << c.text;
        const auto shown = test::shownMessages(b);
        // A valid CPF shows nothing; an invalid one shows exactly one validation message.
        if (c.ok)
            EXPECT_TRUE(shown.empty()) << c.text;
        else
            EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Validação: Cpf Inválido")}) << c.text;
    }
}

TEST(Negativ, RefusesNegativeWithItsMessage)
{
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    // Zero counts as not negative. Of the three calls only the last shows a message, so exactly
    // one is expected.
    EXPECT_TRUE(NEGATIV(0));
    EXPECT_TRUE(NEGATIV(3.5));
    EXPECT_FALSE(NEGATIV(-0.01));
    EXPECT_EQ(test::shownMessages(b),
              std::vector<QString>{QStringLiteral("Erro: Este campo não aceita quantidade negativa")});
}

TEST(Truncar, Cases)
{
    struct Case {
        double in, out;
    } cases[] = {{1.239, 1.23}, {1.23999, 1.24} /* read with four decimals first */, {-1.239, -1.23},
                 {2.0, 2.0},    {0.005, 0.0},   {123456.789, 123456.78}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TRUNCAR(c.in), c.out) << c.in;
}

TEST(Digean, Cases)
{
    // DIGEAN gives the check digit for the digits passed, as a character.
    EXPECT_EQ(DIGEAN("400638133393"), u'1');
    EXPECT_EQ(DIGEAN("590123412345"), u'7');
    EXPECT_EQ(DIGEAN("000000000000"), u'0');
    // Thirteen digits are only checked to give the same answer twice.
    EXPECT_EQ(DIGEAN("7891000315507"), DIGEAN("7891000315507"));
    // A lone "1" gives '9', the digit that brings 1 up to the next multiple of ten.
    EXPECT_EQ(DIGEAN("1"), u'9');
}

TEST(TiraAcentos, Cases)
{
    // The replacement table holds 54 entries; adding or removing one must change this count.
    EXPECT_EQ(accentReplacementCount(), 54);
    EXPECT_EQ(TIRAACENTOS("Ação São João"), "Acao Sao Joao");
    EXPECT_EQ(TIRAACENTOS("ÁÀÂÃÄ éèêë ÍÌÎÏ óòôõö ÚÙÛÜ çÇñÑ"), "AAAAA eeee IIII ooooo UUUU cCnN");
    // Ordinal marks become letters, while the degree sign, apostrophe, backtick and acute accent
    // each become one blank.
    EXPECT_EQ(TIRAACENTOS("nº 5ª 30° d'água `x´"), "no 5a 30  d agua  x ");
    EXPECT_EQ(TIRAACENTOS("plain text 123"), "plain text 123");
}

// Every non-empty result ends in a blank, zero gives an empty string, and a negative amount is
// spelled as its absolute value.
TEST(Ext, AmountsInWords)
{
    struct Case {
        qint64 cents;
        const char* words;
    } cases[] = {
        {0, ""},
        {1, "UM CENTAVO "},
        {100, "UM REAL "},
        {150, "UM REAL E CINQUENTA CENTAVOS "},
        {10000, "CEM REAIS "},
        {10100, "CENTO E UM REAIS "},
        {150000, "UM MIL E QUINHENTOS REAIS "},
        {123456, "UM MIL DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS "},
        {100000000, "UM MILHÃO DE REAIS "},
        {200000000, "DOIS MILHÕES DE REAIS "},
        {200100000, "DOIS MILHÕES E UM MIL REAIS "},
        {123456789, "UM MILHÃO DUZENTOS E TRINTA E QUATRO MIL QUINHENTOS E SESSENTA E SETE REAIS E OITENTA E NOVE CENTAVOS "},
        {1317, "TREZE REAIS E DEZESSETE CENTAVOS "},
        {-250, "DOIS REAIS E CINQUENTA CENTAVOS "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(amountInWords(base::Money::fromCents(c.cents)), QString::fromUtf8(c.words)) << c.cents;
}

TEST(Ext, LinesOfAtMost78BrokenAtBlanks)
{
    for (qint64 cents : {0LL, 150LL, 98777777777LL, 77777777777LL, 999999999999LL}) {
        // extLines reads what the last EXT call left, so EXT must come first.
        EXT(base::Money::fromCents(cents));
        const AmountInWords& l = extLines();
        for (const QString* line : {&l.LINHA1, &l.LINHA2, &l.LINHA3}) {
            // Each of the three lines is at most 78 characters long and neither starts nor ends
            // with a blank.
            EXPECT_LE(line->size(), 78) << cents;
            EXPECT_FALSE(line->startsWith(u' ') || line->endsWith(u' ')) << cents;
        }
        // Joined back together, the lines must hold the same words as amountInWords, so no word is
        // lost or split at a break.
        const QString joined = QStringList{l.LINHA1, l.LINHA2, l.LINHA3}.join(u' ').simplified();
        EXPECT_EQ(joined, amountInWords(base::Money::fromCents(cents)).simplified()) << cents;
        // This amount is long enough to need a second line.
        if (cents == 98777777777LL) {
            EXPECT_FALSE(l.LINHA2.isEmpty());
        }
    }
}

TEST(CChfim, Numbers)
{
    struct Case {
        double start, end;
        int width;
        bool ok;
        double endAfter;
    } cases[] = {
        {5, 0, 6, true, 5}, {0, 0, 6, true, 999999}, {0, 0, 3, true, 999}, {3, 7, 6, true, 7},
        {8, 7, 6, false, 0}, {7, 7, 6, true, 7},
    };
    for (const auto& c : cases) {
        kit::ScriptBackend b;
        kit::ScopedBackend scope(b);
        double s = c.start, e = c.end;
        EXPECT_EQ(C_CHFIM(s, e, c.width), c.ok) << c.start << " " << c.end;
        EXPECT_EQ(e, c.endAfter) << c.start << " " << c.end;
        EXPECT_EQ(test::shownMessages(b).size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            EXPECT_EQ(test::shownMessages(b)[0],
                      QStringLiteral("Atenção: Chave final nao pode ser menor que chave inicial"));
        }
    }
}

TEST(CChfim, Dates)
{
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    QDate s(2024, 3, 5), e;
    // A null end date takes the start date.
    EXPECT_TRUE(C_CHFIM(s, e));
    EXPECT_EQ(e, s);
    QDate s2, e2;
    // With both dates null, both become today.
    EXPECT_TRUE(C_CHFIM(s2, e2));
    EXPECT_EQ(e2, QDate::currentDate());
    EXPECT_EQ(s2, QDate::currentDate());
    QDate s3(2024, 3, 5), e3(2024, 3, 4);
    // An end before the start is refused and the end is cleared. Only this call of the three shows
    // a message.
    EXPECT_FALSE(C_CHFIM(s3, e3));
    EXPECT_FALSE(e3.isValid());
    EXPECT_EQ(test::shownMessages(b).size(), 1u);
}

TEST(Mendisp, Message)
{
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    // MENDISP returns true after showing its notice.
    EXPECT_TRUE(MENDISP("usu"));
    EXPECT_EQ(test::shownMessages(b),
              std::vector<QString>{QStringLiteral(
                  "Atenção usuário: Atenção , Arquivo:usu Está Aberto em modo exclusivo , Aguarde !!")});
}

TEST(Crypt, ScramblesDependingOnWhatCameBefore)
{
    // Same input, same output, and the length is kept.
    EXPECT_EQ(CRYPT("SENHA"), CRYPT("SENHA"));
    EXPECT_NE(CRYPT("SENHA"), "SENHA");
    EXPECT_EQ(CRYPT("SENHA").size(), 5);
    // The same character scrambles differently after different text.
    EXPECT_NE(CRYPT("AX").right(1), CRYPT("BX").right(1));
    EXPECT_NE(CRYPT("SENHA1"), CRYPT("SENHA2"));
    // Accented letters and blanks still come out as printable ASCII, codes 33 to 126.
    for (QChar c : CRYPT("çãé 12 xyz"))
        EXPECT_TRUE(c.unicode() >= 33 && c.unicode() <= 126);
    EXPECT_EQ(CRYPT(""), "");
}

TEST(Verip, AnAddress)
{
    EXPECT_FALSE(VERIP().isEmpty());
}

TEST(VellSpmesano, GivesThePeriodOrRefuses)
{
    // App is reset before and after, so no period set here or elsewhere leaks between tests.
    App::reset();
    kit::ScriptBackend b;
    // Each refused attempt shows a message that needs answerOk before the next typed attempt; the
    // fourth is accepted.
    b.press("&Ok").answerOk();                                   // month blank
    b.type("mes", "13").type("ano", "24").press("&Ok").answerOk(); // month invalid
    b.type("mes", "12").press("&Ok").answerOk();                 // year blank
    b.type("mes", "12").type("ano", "95").press("&Ok");
    kit::ScopedBackend scope(b);
    const auto p = VELL_SPMESANO();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mm(), "12");
    EXPECT_EQ(p->yy(), "95");
    // December wraps to January of the next year, and a two-digit year of 95 reads as 1995.
    EXPECT_EQ(p->next().mmyy(), "0196");
    EXPECT_EQ(p->previous().mmyy(), "1195");
    EXPECT_EQ(p->fourDigitYear(), "1995");
    EXPECT_FALSE(App::get().period());  // nothing kept in App
    EXPECT_EQ(test::shownMessages(b),
              (std::vector<QString>{QStringLiteral("Informação: Mês não pode ser deixado em branco!!"),
                                    QStringLiteral("Informação: Mês invalido."),
                                    QStringLiteral("Informação: Ano não pode ser deixado em branco!!")}));
    kit::ScriptBackend c;
    // Cancelling the prompt gives an empty result.
    c.press("&Cancela");
    kit::ScopedBackend scope2(c);
    EXPECT_FALSE(VELL_SPMESANO());
    App::reset();
}

TEST(Votget, WhiteOnBlueWhileFocused)
{
    QString v = "  ";
    kit::Dialog dlg("x", 100, 100);
    // While the field has focus it is drawn white on blue.
    kit::Get& g = VOTGET(dlg, 10, 10, kit::bind(v, 2), "99", 20, 12);
    EXPECT_EQ(g.focusFore, QColor(255, 255, 255));
    EXPECT_EQ(g.focusBack, QColor(0, 0, 255));
}

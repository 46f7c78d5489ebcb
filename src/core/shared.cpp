#include "core/shared.h"

#include "kit/dialog.h"
#include "kit/messages.h"
#include "xbase/table.h"

namespace pemk::core {

bool TRAVAREG(xbase::Table& t)
{
    if (t.lockRecord())
        return true;
    kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
    return false;
}

bool MSGMETER(const kit::ProgressAction& action, const QString& text, const QString& title)
{
    return kit::runProgress(action, text, title);
}

bool XSETFOCUS(kit::Control& control)
{
    control.dialog().deferFocus(control, 10);
    return true;
}

bool CNPJ(const QString& text)
{
    // Every character up to the third from last counts, except the punctuation of the
    // masked form; a character that is not a digit counts 0.
    int sum1 = 0, sum2 = 0, k = 0;
    for (int i = 0; i < text.size() - 2; ++i) {
        const QChar c = text[i];
        if (c == u'.' || c == u'/' || c == u'-')
            continue;
        ++k;
        const int d = (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0;
        sum1 += d * (k < 5 ? 6 - k : 14 - k);
        sum2 += d * (k < 6 ? 7 - k : 15 - k);
    }
    int r = sum1 % 11;
    const int d1 = r < 2 ? 0 : 11 - r;
    sum2 += 2 * d1;
    r = sum2 % 11;
    const int d2 = r < 2 ? 0 : 11 - r;
    // The numeric value of the last two characters, as VAL() reads them.
    const QString tail = text.size() >= 2 ? text.right(2) : text;
    int given = 0;
    for (QChar c : tail.trimmed()) {
        if (c < u'0' || c > u'9')
            break;
        given = given * 10 + (c.unicode() - u'0');
    }
    if (10 * d1 + d2 == given)
        return true;
    kit::MsgAlert(QStringLiteral("Cnpj Inválido"), QStringLiteral("Validação"));
    return false;
}

bool BEEP()
{
    kit::beepLong();
    return true;
}

bool DESBOTPRO1(bool& f) { f = false; return true; }
bool DESBOTPRO2(bool& f) { f = false; return true; }
bool DESBOTPRO3(bool& f) { f = false; return true; }
bool DESBOTORC1(bool& f) { f = false; return true; }
bool DESBOTORC2(bool& f) { f = false; return true; }
bool DESBOTORC3(bool& f) { f = false; return true; }
bool DESBOTPED1(bool& f) { f = false; return true; }
bool LIGBOTPRO1(bool& f) { f = true; return true; }
bool LIGBOTPRO2(bool& f) { f = true; return true; }
bool LIGBOTPRO3(bool& f) { f = true; return true; }
bool LIGBOTORC1(bool& f) { f = true; return true; }
bool LIGBOTORC2(bool& f) { f = true; return true; }
bool LIGBOTORC3(bool& f) { f = true; return true; }

} // namespace pemk::core

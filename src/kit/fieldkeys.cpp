#include "kit/fieldkeys.h"

#include "kit/controls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>

namespace pemk::kit {

namespace {

// The platform's bindings of a standard key, and the ones of X11 every
// platform takes alike (so that a script means the same everywhere).
bool matches(QKeySequence::StandardKey k, QKeyCombination combo)
{
    for (const QKeySequence& seq : QKeySequence::keyBindings(k))
        if (seq.count() == 1 && seq[0] == combo)
            return true;
    const auto ctrl = [](Qt::Key key, Qt::KeyboardModifiers more = {}) {
        return QKeyCombination(Qt::ControlModifier | more, key);
    };
    switch (k) {
    case QKeySequence::DeleteEndOfLine: return combo == ctrl(Qt::Key_K);
    case QKeySequence::DeleteCompleteLine: return combo == ctrl(Qt::Key_U);
    case QKeySequence::DeleteStartOfWord: return combo == ctrl(Qt::Key_Backspace);
    case QKeySequence::DeleteEndOfWord: return combo == ctrl(Qt::Key_Delete);
    case QKeySequence::Paste:
        return combo == ctrl(Qt::Key_V) || combo == QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert);
    case QKeySequence::Undo: return combo == ctrl(Qt::Key_Z);
    case QKeySequence::Redo: return combo == ctrl(Qt::Key_Y) || combo == ctrl(Qt::Key_Z, Qt::ShiftModifier);
    default: return false;
    }
}

int length(const Get& g) { return static_cast<int>(g.buffer().size()); }

} // namespace

void fieldRemove(Get& g, int pos, int count)
{
    if (g.readOnly || count <= 0)
        return;
    g.setCursor(pos);
    pos = g.cursor();
    for (int i = 0; i < count && pos < length(g); ++i)
        g.deleteChar();  // the next character moves to the caret
    g.setCursor(pos);
}

void fieldInsert(Get& g, const QString& text)
{
    if (g.readOnly)
        return;
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;  // one line only
        if (c.isPrint() && g.typeChar(c))
            break;  // full
    }
}

void fieldRetype(Get& g, const QString& shown, int cursor)
{
    if (g.readOnly || shown == g.buffer())
        return;
    g.clear();
    for (QChar c : shown.trimmed().isEmpty() ? QString() : shown) {
        if (g.typeChar(c))
            break;
    }
    g.setCursor(std::clamp(cursor, 0, length(g)));
    if (g.changed)
        g.changed();
}

bool fieldEditKey(Get& g, int qtKey, Qt::KeyboardModifiers mods)
{
    const QKeyCombination combo(mods & ~Qt::KeypadModifier, Qt::Key(qtKey));
    const int at = g.cursor();
    if (matches(QKeySequence::DeleteEndOfLine, combo)) {
        fieldRemove(g, at, length(g) - at);
    } else if (matches(QKeySequence::DeleteCompleteLine, combo)) {
        fieldRemove(g, 0, length(g));
    } else if (matches(QKeySequence::DeleteStartOfWord, combo)) {
        const QString& b = g.buffer();
        int p = std::min(at, length(g));
        while (p > 0 && b[p - 1].isSpace())
            --p;
        while (p > 0 && !b[p - 1].isSpace())
            --p;
        fieldRemove(g, p, at - p);
    } else if (matches(QKeySequence::DeleteEndOfWord, combo)) {
        const QString& b = g.buffer();
        int p = at;
        while (p < length(g) && !b[p].isSpace())
            ++p;
        while (p < length(g) && b[p].isSpace())
            ++p;
        fieldRemove(g, at, p - at);
    } else if (matches(QKeySequence::Paste, combo)) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            fieldInsert(g, QGuiApplication::clipboard()->text());
    } else if (matches(QKeySequence::Undo, combo) || matches(QKeySequence::Redo, combo)) {
        // Taken, so that the widget's own history never changes the text.
    } else {
        return false;
    }
    return true;
}

} // namespace pemk::kit

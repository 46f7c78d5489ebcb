#include "kit/fieldkeys.h"

#include "kit/controls.h"
#include "kit/mainwindow.h"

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
    case QKeySequence::Cut:
        return combo == ctrl(Qt::Key_X) || combo == QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete);
    case QKeySequence::Copy: return combo == ctrl(Qt::Key_C) || combo == ctrl(Qt::Key_Insert);
    case QKeySequence::SelectAll: return combo == ctrl(Qt::Key_A);
    case QKeySequence::Undo: return combo == ctrl(Qt::Key_Z);
    case QKeySequence::Redo: return combo == ctrl(Qt::Key_Y) || combo == ctrl(Qt::Key_Z, Qt::ShiftModifier);
    default: return false;
    }
}

int length(const Get& g) { return static_cast<int>(g.buffer().size()); }

// The start of the word before pos / of the word after it.
int wordBack(const QString& b, int pos)
{
    while (pos > 0 && b[pos - 1].isSpace())
        --pos;
    while (pos > 0 && !b[pos - 1].isSpace())
        --pos;
    return pos;
}

int wordOn(const QString& b, int pos)
{
    const int n = static_cast<int>(b.size());
    while (pos < n && !b[pos].isSpace())
        ++pos;
    while (pos < n && b[pos].isSpace())
        ++pos;
    return pos;
}

void toClipboard(const QString& text)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
}

// The caret keys: Left, Right, Home and End, by word with Ctrl; with Shift
// they select. False when the key is none of them.
bool caretKey(Get& g, QKeyCombination combo)
{
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    if (mods & ~(Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    const bool extend = mods & Qt::ShiftModifier;
    const bool word = mods & Qt::ControlModifier;
    const int at = g.cursor();
    int to = 0;
    switch (combo.key()) {
    case Qt::Key_Left:
        // Without Shift a selection collapses to its start.
        to = !extend && !word && g.hasSelection() ? g.selectionStart()
             : word                              ? wordBack(g.buffer(), at)
                                                 : std::max(0, at - 1);
        break;
    case Qt::Key_Right:
        to = !extend && !word && g.hasSelection() ? g.selectionStart() + g.selectionLength()
             : word                              ? wordOn(g.buffer(), at)
                                                 : at + 1;
        break;
    case Qt::Key_Home:
        if (word)
            return false;
        to = 0;
        break;
    case Qt::Key_End:
        if (word)
            return false;
        to = g.textEnd();
        break;
    default:
        return false;
    }
    if (extend)
        g.select(g.anchor(), to);
    else
        g.setCursor(to);
    return true;
}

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
    // Over a selection the text takes its place and what follows moves up.
    const bool insert = g.removeSelection() || keyboardState().insert;
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;  // one line only
        if (c == QLatin1Char('\t'))
            c = QLatin1Char(' ');  // words stay apart
        if (c.isPrint() && g.typeChar(c, insert))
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
    const bool plain = !(combo.keyboardModifiers() & ~Qt::ShiftModifier);
    if (plain && (combo.key() == Qt::Key_Backspace)) {
        g.backspace();
    } else if (matches(QKeySequence::Cut, combo)) {
        if (g.hasSelection() && !g.password) {
            toClipboard(g.selectedText());
            g.removeSelection();
            if (g.changed)
                g.changed();
        }
    } else if (combo == QKeyCombination(Qt::NoModifier, Qt::Key_Delete)) {
        g.deleteChar();
    } else if (matches(QKeySequence::Copy, combo)) {
        if (g.hasSelection() && !g.password)
            toClipboard(g.selectedText());
    } else if (matches(QKeySequence::SelectAll, combo)) {
        g.selectAll();
    } else if (caretKey(g, combo)) {
    } else if (g.hasSelection() && (matches(QKeySequence::DeleteStartOfWord, combo) ||
                                    matches(QKeySequence::DeleteEndOfWord, combo))) {
        g.deleteChar();  // the selection goes
    } else if (matches(QKeySequence::DeleteEndOfLine, combo)) {
        fieldRemove(g, at, length(g) - at);
    } else if (matches(QKeySequence::DeleteCompleteLine, combo)) {
        fieldRemove(g, 0, length(g));
    } else if (matches(QKeySequence::DeleteStartOfWord, combo)) {
        const int p = wordBack(g.buffer(), std::min(at, length(g)));
        fieldRemove(g, p, at - p);
    } else if (matches(QKeySequence::DeleteEndOfWord, combo)) {
        fieldRemove(g, at, wordOn(g.buffer(), at) - at);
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

/*
 * Replays a test script against the kit's dialogs and main window instead of showing widgets.
 * parseScript turns script text into Steps, and the builder methods append the same Steps from
 * code. runDialog and runMainWindow take steps from the front of the queue one at a time and apply
 * them while their window runs. Message, input, file and print boxes must find their answer step
 * at the very front when they come up. Every event is appended to records_, which expect-message
 * searches forward from expectFrom_. Deferred functions run after initialisation, after each step
 * and on processEvents.
 */
#include "kit/scripted.h"

#include "kit/dialog.h"
#include "kit/mainwindow.h"
#include "kit/pagepreview.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeySequence>
#include <QThread>

#include <map>

namespace pemk::kit {

namespace {

// Wraps the text in double quotes, puts a backslash before each quote and backslash, and writes a
// newline as \n, so tokenize reads it back; for example a"b becomes "a\"b".
QString quote(const QString& s)
{
    QString out = "\"";
    for (QChar c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + '"';
}

// Splits a script line into words; "..." keeps blanks, \" and \\ escape.
QStringList tokenize(const QString& line, int lineNo)
{
    QStringList out;
    int i = 0;
    const int n = static_cast<int>(line.size());
    while (i < n) {
        while (i < n && line[i].isSpace())
            ++i;
        // A # starts a comment only where a word would begin; inside a bare word such as a#b it is
        // kept.
        if (i >= n || line[i] == '#')
            break;
        QString tok;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                QChar c = line[i++];
                // Any character after a backslash is taken literally except n, which becomes a
                // newline; a backslash at the very end of the line is kept as it is, and the quote
                // is then reported unclosed.
                if (c == '\\' && i < n) {
                    QChar e = line[i++];
                    tok += e == 'n' ? QChar('\n') : e;
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    tok += c;
                }
            }
            // An empty pair "" still yields an empty word, but a quote that is never closed
            // rejects the whole line.
            if (!closed)
                throw ScriptError(QString("script line %1: unclosed quote").arg(lineNo));
        } else {
            // A bare word runs to the next blank, so quotes inside it stay literal; type name "Ana
            // Paula" gives the three words type, name and Ana Paula.
            while (i < n && !line[i].isSpace())
                tok += line[i++];
        }
        out << tok;
    }
    return out;
}

// How long `wait-file` waits for its file.
constexpr qint64 kWaitFileMs = 60000;

// Decides which records count for messages() and expect-message: wait boxes, dialogs, tones and
// refusals do not, but input boxes do.
bool isMessageKind(const QString& k)
{
    return k == "info" || k == "alert" || k == "stop" || k == "yesno" || k == "input";
}

// Only trailing blanks and newlines are dropped, so leading spaces still matter when texts are
// compared.
QString trimRight(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

// Writes a record on one line, for example info "Aviso" "a\nb".
QString Record::toLine() const
{
    return kind + ' ' + quote(title) + ' ' + quote(text);
}

// Both pick forms print as "pick", and code steps print as "(code)"; only parsed steps have a line
// number above zero, so builder steps get no "line N:" prefix.
QString Step::describe() const
{
    static const std::map<Op, QString> names = {
        {Op::Type, "type"}, {Op::Keys, "keys"}, {Op::Focus, "focus"}, {Op::Tab, "tab"},
        {Op::Press, "press"}, {Op::Answer, "answer"}, {Op::Pick, "pick"}, {Op::PickText, "pick"},
        {Op::Activate, "activate"}, {Op::Edit, "edit"}, {Op::Order, "order"}, {Op::Choose, "choose"},
        {Op::Check, "check"}, {Op::Menu, "menu"}, {Op::Esc, "esc"},
        {Op::ExpectMessage, "expect-message"}, {Op::ExpectFocus, "expect-focus"},
        {Op::ExpectValue, "expect-value"}, {Op::Call, "(code)"}, {Op::Key, "key"},
        {Op::ClickBackground, "click-background"}, {Op::CellButton, "cell-button"}, {Op::Header, "header"},
        {Op::Printer, "printer"}, {Op::Look, "look"}, {Op::Bar, "bar"}, {Op::WaitFile, "wait-file"}};
    QString s = names.at(op);
    for (const QString& a : args)
        s += ' ' + quote(a);
    if (line > 0)
        s = QString("line %1: ").arg(line) + s;
    return s;
}

// Reads names in Qt's portable text such as Ctrl+F5. A sequence of more than one chord, an empty
// name or an unknown key is rejected, and key and mods are then left unchanged.
bool parseKeyName(const QString& name, int& key, Qt::KeyboardModifiers& mods)
{
    const QKeySequence seq = QKeySequence::fromString(name.trimmed(), QKeySequence::PortableText);
    if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown || seq[0].key() == 0)
        return false;
    key = seq[0].key();
    mods = seq[0].keyboardModifiers();
    return true;
}

std::vector<Step> parseScript(const QString& text)
{
    struct Syntax {
        Step::Op op;
        int minArgs, maxArgs;
    };
    // Maps each command to its step kind and the number of arguments it allows; "file" is a second
    // spelling of Answer.
    static const std::map<QString, Syntax> commands = {
        {"type", {Step::Op::Type, 2, 2}},       {"keys", {Step::Op::Keys, 2, 2}},
        {"focus", {Step::Op::Focus, 1, 1}},     {"tab", {Step::Op::Tab, 0, 0}},
        {"press", {Step::Op::Press, 1, 1}},     {"answer", {Step::Op::Answer, 1, 1}},
        {"file", {Step::Op::Answer, 1, 1}},     {"pick", {Step::Op::Pick, 1, 2}},
        {"activate", {Step::Op::Activate, 0, 0}}, {"edit", {Step::Op::Edit, 2, 2}},
        {"order", {Step::Op::Order, 1, 1}},     {"choose", {Step::Op::Choose, 2, 2}},
        {"check", {Step::Op::Check, 2, 2}},     {"menu", {Step::Op::Menu, 1, 1}},
        {"esc", {Step::Op::Esc, 0, 0}},         {"expect-message", {Step::Op::ExpectMessage, 2, 2}},
        {"expect-focus", {Step::Op::ExpectFocus, 1, 1}}, {"expect-value", {Step::Op::ExpectValue, 2, 2}},
        {"key", {Step::Op::Key, 1, 1}},         {"click-background", {Step::Op::ClickBackground, 0, 0}},
        {"cell-button", {Step::Op::CellButton, 1, 1}}, {"header", {Step::Op::Header, 1, 1}},
        {"printer", {Step::Op::Printer, 1, 2}}, {"look", {Step::Op::Look, 0, 0}},
        {"bar", {Step::Op::Bar, 1, 1}},         {"wait-file", {Step::Op::WaitFile, 1, 1}},
    };
    std::vector<Step> steps;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Line numbers are counted from 1, so error messages match a text editor.
        const int lineNo = i + 1;
        QStringList words = tokenize(lines[i], lineNo);
        if (words.isEmpty())
            continue;
        // The command word is lowercased, so commands ignore case; the arguments keep theirs.
        const QString cmd = words.takeFirst().toLower();
        auto it = commands.find(cmd);
        if (it == commands.end())
            throw ScriptError(QString("script line %1: unknown command \"%2\"").arg(lineNo).arg(cmd));
        const Syntax& syn = it->second;
        // A command with a range reports it, for example "pick" takes 1 to 2 argument(s).
        if (words.size() < syn.minArgs || words.size() > syn.maxArgs)
            throw ScriptError(QString("script line %1: \"%2\" takes %3 argument(s)")
                                  .arg(lineNo).arg(cmd).arg(syn.minArgs == syn.maxArgs
                                                                 ? QString::number(syn.minArgs)
                                                                 : QString("%1 to %2").arg(syn.minArgs).arg(syn.maxArgs)));
        Step s{syn.op, words, lineNo, {}};
        // The file command becomes a text answer, {"text", path}, which is the layout chooseFile
        // and input read.
        if (cmd == "file")
            s.args = QStringList{"text", words[0]};
        else if (cmd == "answer") {
            // Bare words are the buttons; a quoted text is typed (the tokenizer
            // has dropped the quotes, so look at the raw line).
            const bool quoted = lines[i].contains('"');
            const QString w = words[0].toLower();
            if (!quoted && (w == "yes" || w == "no" || w == "ok" || w == "cancel"))
                s.args = QStringList{w};
            else
                s.args = QStringList{"text", words[0]};
        } else if (cmd == "pick") {
            // One argument must be a whole row number; two arguments name a column and a text, and
            // the step becomes PickText.
            if (words.size() == 1) {
                bool ok = false;
                words[0].toInt(&ok);
                if (!ok)
                    throw ScriptError(QString("script line %1: pick takes a row number or a column and a text").arg(lineNo));
            } else {
                s.op = Step::Op::PickText;
            }
        } else if (cmd == "key") {
            // The key name is only checked here; run parses it again when the step is played.
            int k = 0;
            Qt::KeyboardModifiers m;
            if (!parseKeyName(words[0], k, m))
                throw ScriptError(QString("script line %1: unknown key \"%2\"").arg(lineNo).arg(words[0]));
        } else if (cmd == "check") {
            const QString w = words[1].toLower();
            if (w != "on" && w != "off")
                throw ScriptError(QString("script line %1: check takes on or off").arg(lineNo));
        }
        steps.push_back(std::move(s));
    }
    return steps;
}

// Appends after the steps already queued and returns the backend, so calls can be chained.
ScriptBackend& ScriptBackend::add(std::vector<Step> steps)
{
    for (auto& s : steps)
        steps_.push_back(std::move(s));
    return *this;
}

ScriptBackend& ScriptBackend::push(Step::Op op, QStringList args)
{
    steps_.push_back(Step{op, std::move(args), 0, {}});
    return *this;
}

// Each builder method below queues the same step and argument layout that parseScript would
// produce for the matching script command.
ScriptBackend& ScriptBackend::type(const QString& f, const QString& t) { return push(Step::Op::Type, {f, t}); }
ScriptBackend& ScriptBackend::keys(const QString& f, const QString& t) { return push(Step::Op::Keys, {f, t}); }
ScriptBackend& ScriptBackend::focus(const QString& c) { return push(Step::Op::Focus, {c}); }
ScriptBackend& ScriptBackend::tab() { return push(Step::Op::Tab, {}); }
ScriptBackend& ScriptBackend::press(const QString& c) { return push(Step::Op::Press, {c}); }
ScriptBackend& ScriptBackend::bar(const QString& picture) { return push(Step::Op::Bar, {picture}); }
ScriptBackend& ScriptBackend::answerYes() { return push(Step::Op::Answer, {"yes"}); }
ScriptBackend& ScriptBackend::answerNo() { return push(Step::Op::Answer, {"no"}); }
ScriptBackend& ScriptBackend::answerOk() { return push(Step::Op::Answer, {"ok"}); }
ScriptBackend& ScriptBackend::answerCancel() { return push(Step::Op::Answer, {"cancel"}); }
ScriptBackend& ScriptBackend::answer(const QString& t) { return push(Step::Op::Answer, {"text", t}); }
ScriptBackend& ScriptBackend::pick(int row) { return push(Step::Op::Pick, {QString::number(row)}); }
ScriptBackend& ScriptBackend::pick(const QString& c, const QString& t) { return push(Step::Op::PickText, {c, t}); }
ScriptBackend& ScriptBackend::activate() { return push(Step::Op::Activate, {}); }
ScriptBackend& ScriptBackend::edit(const QString& c, const QString& t) { return push(Step::Op::Edit, {c, t}); }
ScriptBackend& ScriptBackend::cellButton(const QString& c) { return push(Step::Op::CellButton, {c}); }
ScriptBackend& ScriptBackend::header(const QString& c) { return push(Step::Op::Header, {c}); }
ScriptBackend& ScriptBackend::order(const QString& c) { return push(Step::Op::Order, {c}); }
ScriptBackend& ScriptBackend::choose(const QString& c, const QString& i) { return push(Step::Op::Choose, {c, i}); }
// The flag becomes "on" or "off", the words run compares against.
ScriptBackend& ScriptBackend::check(const QString& c, bool on) { return push(Step::Op::Check, {c, on ? "on" : "off"}); }
ScriptBackend& ScriptBackend::menu(const QString& p) { return push(Step::Op::Menu, {p}); }
ScriptBackend& ScriptBackend::esc() { return push(Step::Op::Esc, {}); }
ScriptBackend& ScriptBackend::key(const QString& k) { return push(Step::Op::Key, {k}); }
ScriptBackend& ScriptBackend::clickBackground() { return push(Step::Op::ClickBackground, {}); }
ScriptBackend& ScriptBackend::printer(const QString& name, const QString& file)
{
    // With no file the step has a single argument, and printDialog then reads the file as an empty
    // string.
    return push(Step::Op::Printer, file.isEmpty() ? QStringList{name} : QStringList{name, file});
}
ScriptBackend& ScriptBackend::expectMessage(const QString& t, const QString& x) { return push(Step::Op::ExpectMessage, {t, x}); }
ScriptBackend& ScriptBackend::expectFocus(const QString& c) { return push(Step::Op::ExpectFocus, {c}); }
ScriptBackend& ScriptBackend::expectValue(const QString& c, const QString& v) { return push(Step::Op::ExpectValue, {c, v}); }
ScriptBackend& ScriptBackend::waitFile(const QString& path) { return push(Step::Op::WaitFile, {path}); }

// A code step calls the function with the dialog in front; runOnWindow rejects it on the main
// window.
ScriptBackend& ScriptBackend::call(std::function<void(Dialog&)> fn)
{
    steps_.push_back(Step{Step::Op::Call, {}, 0, std::move(fn)});
    return *this;
}

// Filters the full record list down to the message kinds, keeping their order.
std::vector<Record> ScriptBackend::messages() const
{
    std::vector<Record> out;
    for (const auto& r : records_)
        if (isMessageKind(r.kind))
            out.push_back(r);
    return out;
}

void ScriptBackend::record(const QString& kind, const QString& title, const QString& text)
{
    records_.push_back(Record{kind, title, text});
}

// Always throws. Callers rely on this and never return after it, and the message names the
// innermost dialog that is running.
void ScriptBackend::fail(const Step& s, const QString& why) const
{
    QString where = dialogs_.empty() ? QString() : QString(" in dialog \"%1\"").arg(dialogs_.back()->title());
    throw ScriptError(s.describe() + where + ": " + why);
}

// The queue is moved out before running, so functions that defer more work add to a fresh queue,
// and the outer loop runs those as well until none are left.
void ScriptBackend::runDeferred()
{
    while (!deferred_.empty()) {
        auto fns = std::move(deferred_);
        deferred_.clear();
        for (auto& fn : fns)
            fn();
    }
}

// Records the dialog, then keeps it on dialogs_ while it runs. The guard pops it on a normal
// return and when a step throws, so fail() and currentDialog() never see a closed dialog. A step
// that opens another dialog runs this again, nested, and that dialog takes the steps that follow.
int ScriptBackend::runDialog(Dialog& dlg)
{
    record("dialog", dlg.title(), {});
    dialogs_.push_back(&dlg);
    struct Pop {
        std::vector<Dialog*>& v;
        ~Pop() { v.pop_back(); }
    } pop{dialogs_};
    // onInit and its deferred work may already close the dialog, so onShown is called only if it
    // is still running.
    if (dlg.onInit)
        dlg.onInit();
    runDeferred();
    if (onShown && dlg.isRunning())
        onShown(dlg);
    while (dlg.isRunning()) {
        // A dialog still open when the steps run out is an error, since nothing could ever close
        // it.
        if (steps_.empty())
            throw ScriptError(QString("the script ended while dialog \"%1\" is open").arg(dlg.title()));
        Step s = std::move(steps_.front());
        steps_.pop_front();
        run(s, dlg);
        runDeferred();
    }
    return dlg.result();
}

// Searches only after the last match and moves the cursor just past the new one. Expected messages
// must therefore appear in the order they were shown, and one message cannot satisfy two expects.
// Titles must match exactly; texts match when they differ only in trailing blanks.
void ScriptBackend::expectMessageStep(const Step& s)
{
    for (size_t i = expectFrom_; i < records_.size(); ++i) {
        const Record& r = records_[i];
        if (isMessageKind(r.kind) && r.title == s.args[0] && trimRight(r.text) == trimRight(s.args[1])) {
            expectFrom_ = i + 1;
            return;
        }
    }
    QString seen;
    // On failure it lists the messages not yet matched, to show what was shown in their place.
    for (size_t i = expectFrom_; i < records_.size(); ++i)
        if (isMessageKind(records_[i].kind))
            seen += "\n  " + records_[i].toLine();
    fail(s, "no such message" + (seen.isEmpty() ? QString(" (none recorded)") : " among:" + seen));
}

void ScriptBackend::run(const Step& s, Dialog& dlg)
{
    // Looks a control up by the key the script gives and fails the step when the dialog has none.
    auto control = [&](const QString& key) -> Control& {
        Control* c = dlg.find(key);
        if (!c)
            fail(s, QString("no control \"%1\"").arg(key));
        return *c;
    };
    // Prefers the browse that has the focus, then the first browse among the controls.
    auto theBrowse = [&]() -> Browse& {
        if (auto* b = dynamic_cast<Browse*>(dlg.focused()))
            return *b;
        for (const auto& c : dlg.controls())
            if (auto* b = dynamic_cast<Browse*>(c.get()))
                return *b;
        fail(s, "the dialog has no browse");
    };
    // A step that the dialog declines is recorded as refused rather than failed, and the script
    // goes on.
    auto refused = [&] { record("refused", dlg.title(), s.describe()); };

    switch (s.op) {
    case Step::Op::Type:
    case Step::Op::Keys: {
        auto* g = dynamic_cast<Get*>(&control(s.args[0]));
        if (!g)
            fail(s, "not an entry field");
        // Type passes true for the last two arguments of dlg.type and Keys passes false; the two
        // steps differ only in this.
        const bool leave = s.op == Step::Op::Type;
        if (!dlg.type(*g, s.args[1], leave, leave))
            refused();
        break;
    }
    case Step::Op::Focus:
        if (!dlg.setFocus(control(s.args[0])))
            refused();
        break;
    case Step::Op::Tab:
        dlg.moveFocus(+1);
        break;
    case Step::Op::Press: {
        auto* b = dynamic_cast<Button*>(&control(s.args[0]));
        if (!b)
            fail(s, "not a button");
        // When the button was found by caption rather than by name, any other visible button with
        // the same caption makes the step ambiguous.
        if (b->name() != s.args[0])
            for (const auto& c : dlg.controls())
                if (c.get() != b && dynamic_cast<Button*>(c.get()) && c->isVisible() &&
                    sameCaption(c->caption(), s.args[0]))
                    fail(s, "two buttons of the dialog have this caption; press one by its name");
        if (!dlg.press(*b))
            refused();
        break;
    }
    case Step::Op::Answer:
        // Answers are taken only by message, input and file boxes; reaching this case means none
        // of them asked.
        fail(s, "no message box is waiting for an answer");
    case Step::Op::Pick: {
        Browse& b = theBrowse();
        // Scripts are checked to hold a whole number; the range is checked against the browse's
        // current source.
        const int row = s.args[0].toInt();
        if (row < 0 || row >= b.source().rowCount())
            fail(s, QString("row out of range (the list has %1 rows)").arg(b.source().rowCount()));
        b.pick(row);
        break;
    }
    case Step::Op::PickText: {
        Browse& b = theBrowse();
        const int col = b.columnIndex(s.args[0]);
        if (col < 0)
            fail(s, "no such column");
        if (!b.pick(col, s.args[1]))
            fail(s, "no row holds that text");
        break;
    }
    case Step::Op::Activate:
        theBrowse().activate();
        break;
    case Step::Op::Edit: {
        Browse& b = theBrowse();
        const int col = b.columnIndex(s.args[0]);
        if (col < 0)
            fail(s, "no such column");
        if (!b.editCell(col, s.args[1]))
            refused();
        break;
    }
    case Step::Op::CellButton:
    case Step::Op::Header: {
        Browse& b = theBrowse();
        const int col = b.columnIndex(s.args[0]);
        if (col < 0)
            fail(s, "no such column");
        // Header and cell-button steps share the column lookup and differ only in which browse
        // call they make.
        const bool ok = s.op == Step::Op::Header ? b.headerMenu(col) : b.pressCellButton(col);
        if (!ok)
            refused();
        break;
    }
    case Step::Op::Order: {
        Browse& b = theBrowse();
        const QStringList orders = b.source().orders();
        int idx = -1;
        // The loop does not stop at the first match, so when two orders share a caption the last
        // one is chosen.
        for (int i = 0; i < orders.size(); ++i)
            if (sameCaption(orders[i], s.args[0]))
                idx = i;
        if (idx < 0)
            fail(s, "no such order");
        b.setOrder(idx);
        break;
    }
    case Step::Op::Choose: {
        Control& c = control(s.args[0]);
        // A disabled control refuses the choice before any item is looked for.
        if (!c.isEnabled()) {
            refused();
            break;
        }
        bool ok = false;
        if (auto* cb = dynamic_cast<Combo*>(&c))
            ok = cb->choose(s.args[1]);
        else if (auto* r = dynamic_cast<Radio*>(&c))
            ok = r->choose(s.args[1]);
        else
            fail(s, "not a combo box or radio menu");
        if (!ok)
            fail(s, "no such item");
        break;
    }
    case Step::Op::Check: {
        auto* c = dynamic_cast<Check*>(&control(s.args[0]));
        if (!c)
            fail(s, "not a check box");
        if (!c->isEnabled())
            refused();
        else
            c->setChecked(s.args[1].toLower() == "on");
        break;
    }
    case Step::Op::Menu:
        if (!dlg.hasMenu())
            fail(s, "the dialog has no menu bar");
        // A false answer from pickMenu is a failure when the item does not exist, and a refusal
        // when it exists but was declined.
        if (!dlg.pickMenu(s.args[0])) {
            if (!dlg.menu().find(s.args[0]))
                fail(s, "no such menu item");
            refused();
        }
        break;
    case Step::Op::Esc:
        if (!dlg.escape())
            refused();
        break;
    case Step::Op::Look:
        if (onShown)
            onShown(dlg);
        break;
    case Step::Op::WaitFile: {
        // Polls every millisecond for up to 60 seconds and blocks the thread meanwhile, so no
        // deferred work runs while it waits.
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(s.args[0])) {
            if (waited.elapsed() > kWaitFileMs)
                fail(s, QString("the file did not come within %1 s").arg(kWaitFileMs / 1000));
            // Stations held here by one file go on within a millisecond of each other.
            QThread::msleep(1);
        }
        break;
    }
    case Step::Op::ExpectMessage:
        expectMessageStep(s);
        break;
    case Step::Op::ExpectFocus:
        // The message names the focused control by name, else by caption, else as nothing.
        if (dlg.focused() != &control(s.args[0]))
            fail(s, QString("the focus is on \"%1\"")
                        .arg(dlg.focused() ? (dlg.focused()->name().isEmpty() ? dlg.focused()->caption()
                                                                              : dlg.focused()->name())
                                           : QString("nothing")));
        break;
    case Step::Op::ExpectValue: {
        Control& c = control(s.args[0]);
        QString v;
        // The value read depends on the control: the buffer of an entry, the text of a label, the
        // current item of a combo or radio (empty when out of range), on or off for a check box,
        // and the caption of anything else.
        if (auto* g = dynamic_cast<Get*>(&c))
            v = g->buffer();
        else if (auto* say = dynamic_cast<Say*>(&c))
            v = say->text();
        else if (auto* cb = dynamic_cast<Combo*>(&c))
            v = cb->currentText();
        else if (auto* r = dynamic_cast<Radio*>(&c))
            v = r->current() >= 0 && r->current() < r->items().size() ? r->items()[r->current()] : QString();
        else if (auto* ck = dynamic_cast<Check*>(&c))
            v = ck->checked() ? "on" : "off";
        else
            v = c.caption();
        // As with messages, trailing blanks are ignored when the value is compared.
        if (trimRight(v) != trimRight(s.args[1]))
            fail(s, QString("the value is \"%1\"").arg(v));
        break;
    }
    case Step::Op::Call:
        // Only builder call() creates this step, so parsed scripts never reach it.
        s.call(dlg);
        break;
    case Step::Op::Key: {
        int k = 0;
        Qt::KeyboardModifiers m;
        if (!parseKeyName(s.args[0], k, m))
            fail(s, "unknown key");
        if (!dlg.keyPress(k, m))
            refused();
        break;
    }
    case Step::Op::ClickBackground:
        if (!dlg.clickBackground())
            refused();
        break;
    case Step::Op::Printer:
        // Printer steps belong to a print dialog and bar steps to the main window; a dialog in
        // front rejects both.
        fail(s, "no print dialog is waiting for a printer");
    case Step::Op::Bar:
        fail(s, "the button bar is the main window's; a dialog is in front");
    }
}

MsgAnswer ScriptBackend::message(MsgKind kind, const QString& title, const QString& text)
{
    // The record kind comes from this table, indexed by the integer value of the box kind.
    static const char* kinds[] = {"info", "alert", "stop", "yesno"};
    record(kinds[static_cast<int>(kind)], title, text);
    const bool waiting = !steps_.empty() && steps_.front().op == Step::Op::Answer;
    // A box other than yes/no returns Ok at once. Only an "answer ok" at the front is used up
    // here; any other answer is left for a later box.
    if (kind != MsgKind::YesNo) {
        // A box with only Ok needs no answer; an "answer ok" in front is used up.
        if (waiting && steps_.front().args[0] == "ok")
            steps_.pop_front();
        return MsgAnswer::Ok;
    }
    // A yes/no box needs an answer step at the front; otherwise the error names the next step to
    // help find the mismatch.
    if (!waiting)
        throw ScriptError(QString("yes/no box \"%1\": \"%2\" has no scripted answer%3")
                              .arg(title, text,
                                   steps_.empty() ? QString(" (no steps left)")
                                                  : " (next step: " + steps_.front().describe() + ")"));
    Step s = std::move(steps_.front());
    steps_.pop_front();
    if (s.args[0] == "yes")
        return MsgAnswer::Yes;
    // Cancel counts as No; a typed text answer fails, and so does "answer ok".
    if (s.args[0] == "no" || s.args[0] == "cancel")
        return MsgAnswer::No;
    fail(s, QString("a yes/no box (\"%1\") takes yes or no").arg(text));
}

// The box is kept in inputBoxes_ and recorded as an input message, so expect-message can match its
// prompt.
std::optional<QString> ScriptBackend::input(const InputBox& box)
{
    const QString& title = box.title;
    const QString& prompt = box.prompt;
    const QString& initial = box.initial;
    inputBoxes_.push_back(box);
    record("input", title, prompt);
    if (steps_.empty() || steps_.front().op != Step::Op::Answer)
        throw ScriptError(QString("input box \"%1\": \"%2\" has no scripted answer").arg(title, prompt));
    Step s = std::move(steps_.front());
    steps_.pop_front();
    // Cancel yields no value, ok keeps the initial text, and a typed text is cut to maxLength when
    // that is positive; for example maxLength 3 turns abcdef into abc.
    if (s.args[0] == "cancel")
        return std::nullopt;
    if (s.args[0] == "ok")
        return initial;
    if (s.args[0] != "text")
        fail(s, "an input box takes a text, ok or cancel");
    return box.maxLength > 0 ? s.args[1].left(box.maxLength) : s.args[1];
}

std::optional<QString> ScriptBackend::chooseFile(const FileChoice& choice)
{
    // The recorded text is "(folder)" for a folder choice and the filter otherwise.
    record("file", choice.title, choice.folder ? QString("(folder)") : choice.filter);
    if (steps_.empty() || steps_.front().op != Step::Op::Answer)
        throw ScriptError(QString("file choice \"%1\" has no scripted answer").arg(choice.title));
    Step s = std::move(steps_.front());
    steps_.pop_front();
    if (s.args[0] == "cancel")
        return std::nullopt;
    // Only cancel or a path is accepted, and the path is returned without checking that it exists.
    if (s.args[0] != "text")
        fail(s, "a file choice takes a path or cancel");
    return s.args[1];
}

void ScriptBackend::wait(const QString& title, const QString& text, const std::function<void()>& action)
{
    record("wait", title, text);
    // The title stays on waitTitles_ while the action runs, so setWaitText can name its box; the
    // guard pops it even when the action throws.
    waitTitles_.push_back(title);
    struct Pop {
        std::vector<QString>& v;
        ~Pop() { v.pop_back(); }
    } pop{waitTitles_};
    if (action)
        action();
}

void ScriptBackend::setWaitText(const QString& text)
{
    waitTexts_.push_back(text);
    // The text is filed under the innermost running wait(), else the last wait dialog shown, else
    // an empty title.
    const QString title = !waitTitles_.empty() ? waitTitles_.back()
                           : !waitDialogs_.empty() ? waitDialogs_.back().title
                                                   : QString();
    record("waittext", title, text);
}

void ScriptBackend::tones(const std::vector<Tone>& seq)
{
    QStringList parts;
    for (const Tone& t : seq)
        parts << QString("%1/%2").arg(t.hz).arg(t.ticks);
    record("tone", {}, parts.join(' '));
}

void ScriptBackend::showWaitDialog(const WaitDialogLook& look)
{
    // The look is kept so setWaitText can use its title when no wait() is running.
    waitDialogs_.push_back(look);
    record("waitdialog", look.title, look.text);
}

int ScriptBackend::runMainWindow(MainWindow& win)
{
    // onMainWindow runs first and its deferred work follows, before any step is taken.
    record("window", win.title(), {});
    if (onMainWindow)
        onMainWindow(win);
    runDeferred();
    while (win.isRunning()) {
        // Unlike a dialog, a main window still open when the steps run out is closed, not treated
        // as an error.
        if (steps_.empty()) {
            win.close();  // the script is over: the user leaves
            break;
        }
        Step s = std::move(steps_.front());
        steps_.pop_front();
        runOnWindow(s, win);
        runDeferred();
    }
    return 0;
}

// Only menu, press, bar, esc and expect-message steps apply to the main window; every other kind
// fails.
void ScriptBackend::runOnWindow(const Step& s, MainWindow& win)
{
    switch (s.op) {
    case Step::Op::Menu:
        if (!win.pickMenu(s.args[0])) {
            if (!win.menu().find(s.args[0]))
                fail(s, "no such menu item");
            record("refused", win.title(), s.describe());
        }
        break;
    case Step::Op::Press:
    case Step::Op::Bar: {
        // Press finds bar buttons by caption and bar finds them by picture. When several match,
        // the error lists them by the other key, so the script can name exactly one.
        const bool byCaption = s.op == Step::Op::Press;
        const std::vector<BarButton*> found =
            byCaption ? win.buttonsCaptioned(s.args[0]) : win.buttonsPictured(s.args[0]);
        if (found.empty())
            fail(s, "no such button on the button bar");
        if (found.size() > 1) {
            // Pressing the first of them would run a routine the script did not name.
            QString which;
            for (const BarButton* b : found)
                which += (which.isEmpty() ? "" : ", ") + (byCaption ? b->bitmap : '"' + b->caption + '"');
            fail(s, byCaption ? "buttons of the bar with this caption: " + which + "; press one with bar PICTURE"
                              : "buttons of the bar with this picture: " + which + "; press one by caption");
        }
        if (!win.press(*found.front()))
            record("refused", win.title(), s.describe());
        break;
    }
    case Step::Op::Esc:
        // Esc asks the window to close, and the window may refuse.
        if (!win.requestClose())
            record("refused", win.title(), s.describe());
        break;
    case Step::Op::ExpectMessage:
        expectMessageStep(s);
        break;
    default:
        fail(s, "not a main-window step (menu, press, bar, esc, expect-message)");
    }
}

// Graphic print jobs are recorded, not shown.
void ScriptBackend::pagePreview(const Printer& job, const QString& title)
{
    // Passes false as the last argument of recordPreview, where printOut passes true.
    recordPreview(job, title, false);
    // The test driver prints it with the run's other events.
    note(QStringLiteral("preview"), title, QStringLiteral("%1 páginas").arg(job.pageCount()));
    // The onPreview hook, when set, also sees the job and its title.
    if (onPreview)
        onPreview(job, title);
}

bool ScriptBackend::printOut(const Printer& job)
{
    // The job's document name is used as the title, and printing always reports success.
    recordPreview(job, job.document(), true);
    return true;
}

std::optional<PrintDialogAnswer> ScriptBackend::printDialog(const QString& title)
{
    record("print", title, {});
    // A print dialog accepts a printer step or "answer cancel"; any other answer fails.
    if (steps_.empty() || (steps_.front().op != Step::Op::Printer && steps_.front().op != Step::Op::Answer))
        throw ScriptError(QString("print dialog \"%1\" has no scripted printer").arg(title));
    Step s = std::move(steps_.front());
    steps_.pop_front();
    if (s.op == Step::Op::Answer) {
        if (s.args[0] != "cancel")
            fail(s, "a print dialog takes a printer or cancel");
        return std::nullopt;
    }
    // The file is empty when the printer step gave only a printer name.
    return PrintDialogAnswer{s.args[0], s.args.value(1)};
}

void ScriptBackend::processEvents()
{
    // A press of a button of the dialog in front (a Cancel) is taken now.
    Dialog* dlg = currentDialog();
    // Only a press step at the front that names a button of the dialog in front is taken early,
    // for example a Cancel pressed during a long task; any other step waits for the dialog loop.
    if (dlg && !steps_.empty() && steps_.front().op == Step::Op::Press) {
        auto* b = dynamic_cast<Button*>(dlg->find(steps_.front().args[0]));
        if (b) {
            Step s = std::move(steps_.front());
            steps_.pop_front();
            if (!dlg->press(*b))
                record("refused", dlg->title(), s.describe());
        }
    }
    // Deferred work also runs here, even when no step was taken.
    runDeferred();
}

void ScriptBackend::defer(int, std::function<void()> fn)
{
    // The delay is ignored; the function runs at the next runDeferred, after a step, after
    // initialisation or on processEvents.
    deferred_.push_back(std::move(fn));
}

} // namespace pemk::kit

#pragma once
// The scripted back-end: runs screens without a display. Dialogs take their
// user actions from a queue of steps (built in code or read from a script
// file); every dialog title, message box, wait box and tone is recorded.
// A message box that needs an answer the script does not give, and a dialog
// still open when the steps run out, raise ScriptError: never a hang.
#include "kit/backend.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <stdexcept>
#include <vector>

namespace pemk::kit {

class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// One recorded event. kind: "info", "alert", "stop", "yesno", "input",
// "file", "wait", "waittext", "waitdialog", "tone", "dialog", "window", "refused".
struct Record {
    QString kind, title, text;
    QString toLine() const;  // kind "title" "text"
};

struct Step {
    enum class Op {
        Type, Keys, Focus, Tab, Press, Answer, Pick, PickText, Activate, Edit, Order, Choose, Check,
        Menu, Esc, ExpectMessage, ExpectFocus, ExpectValue, Call, Key, ClickBackground, CellButton, Header,
        Printer, Look, Bar, WaitFile
    };
    Op op;
    QStringList args;
    int line = 0;  // script line, 0 when built in code
    std::function<void(Dialog&)> call;
    QString describe() const;
};

// A key name as a script writes it ("Up", "F8", "Shift+Tab") as a Qt key
// code and modifiers; false when the name is unknown.
bool parseKeyName(const QString& name, int& key, Qt::KeyboardModifiers& mods);

// Reads a script (see docs/test-driver.md); throws ScriptError naming the line.
std::vector<Step> parseScript(const QString& text);

class ScriptBackend : public Backend {
public:
    ScriptBackend() = default;
    explicit ScriptBackend(std::vector<Step> steps) { add(std::move(steps)); }

    // ---- building the script in code ----
    ScriptBackend& add(std::vector<Step> steps);
    ScriptBackend& type(const QString& field, const QString& text);   // types, then leaves the field
    ScriptBackend& keys(const QString& field, const QString& text);   // types, stays in the field
    ScriptBackend& focus(const QString& control);
    ScriptBackend& tab();
    ScriptBackend& press(const QString& caption);
    // A button of the main window's bar by the name of its picture ("RES_bkprest").
    ScriptBackend& bar(const QString& picture);
    ScriptBackend& answerYes();
    ScriptBackend& answerNo();
    ScriptBackend& answerOk();
    ScriptBackend& answerCancel();
    ScriptBackend& answer(const QString& text);  // MsgGet text or chosen file
    ScriptBackend& pick(int row);
    ScriptBackend& pick(const QString& column, const QString& text);
    ScriptBackend& activate();
    ScriptBackend& edit(const QString& column, const QString& text);
    ScriptBackend& cellButton(const QString& column);  // the button of the current row's cell
    ScriptBackend& header(const QString& column);      // a right click on a column's header
    ScriptBackend& order(const QString& caption);
    ScriptBackend& choose(const QString& control, const QString& item);
    ScriptBackend& check(const QString& control, bool on);
    ScriptBackend& menu(const QString& path);
    ScriptBackend& esc();
    ScriptBackend& key(const QString& name);  // a key pressed in the dialog: "Up", "F8"
    ScriptBackend& clickBackground();         // a click on the dialog's background
    // The next print dialog chooses this printer; with a file, the report goes to
    // that file (see ScriptedPrinterSystem). answerCancel() cancels a print dialog.
    ScriptBackend& printer(const QString& name, const QString& file = {});
    ScriptBackend& expectMessage(const QString& title, const QString& text);
    ScriptBackend& expectFocus(const QString& control);
    ScriptBackend& expectValue(const QString& control, const QString& value);
    // Waits until the file exists (another process's signal); at most a minute, then a
    // script error.
    ScriptBackend& waitFile(const QString& path);
    ScriptBackend& call(std::function<void(Dialog&)> fn);

    // Records an event of the program's own (e.g. kind "preview"): the test
    // driver prints it with the others.
    void note(const QString& kind, const QString& title, const QString& text) { record(kind, title, text); }

    const std::vector<Record>& records() const { return records_; }
    // Every input box and wait dialog shown, with its whole look.
    const std::vector<InputBox>& inputBoxes() const { return inputBoxes_; }
    const std::vector<WaitDialogLook>& waitDialogs() const { return waitDialogs_; }
    // Only the message boxes (info, alert, stop, yesno, input).
    std::vector<Record> messages() const;
    size_t pendingSteps() const { return steps_.size(); }
    Dialog* currentDialog() const { return dialogs_.empty() ? nullptr : dialogs_.back(); }
    // Runs once for each dialog as it comes up, after its onInit (the
    // layout check lays it out there), and again at each `look` step.
    std::function<void(Dialog&)> onShown;
    // Run as the main window comes up and as a graphic preview is recorded
    // (the layout check builds and measures them there).
    std::function<void(MainWindow&)> onMainWindow;
    std::function<void(const Printer&, const QString&)> onPreview;

    // ---- Backend ----
    int runDialog(Dialog& dlg) override;
    void refresh(Dialog&) override {}
    void closeDialog(Dialog&) override {}
    MsgAnswer message(MsgKind kind, const QString& title, const QString& text) override;
    // The answer is cut to the box's maximum length, as its field would.
    std::optional<QString> input(const InputBox& box) override;
    void wait(const QString& title, const QString& text, const std::function<void()>& action) override;
    // Each change is recorded (kind "waittext", with the wait box's title).
    void setWaitText(const QString& text) override;
    // Every text a running wait box or wait dialog was given, in order.
    const std::vector<QString>& waitTexts() const { return waitTexts_; }
    void tones(const std::vector<Tone>& seq) override;
    std::optional<QString> chooseFile(const FileChoice& choice) override;
    void showWaitDialog(const WaitDialogLook& look) override;
    void hideWaitDialog() override {}
    int runMainWindow(MainWindow& win) override;
    void refresh(MainWindow&) override {}
    void closeMainWindow(MainWindow&) override {}
    // Recorded (kind "preview", with the page count) and ended at once.
    void pagePreview(const Printer& job, const QString& title) override;
    bool printOut(const Printer& job) override;
    // Recorded (kind "print"); takes the next step, a `printer` step or `answer
    // cancel`; any other raises ScriptError.
    std::optional<PrintDialogAnswer> printDialog(const QString& title) override;
    void processEvents() override;
    // The size a test gives the window in front (none unless set).
    void setFrontWindowSize(QSize size) { frontSize_ = size; }
    std::optional<QSize> frontWindowSize() const override { return frontSize_; }
    void defer(int ms, std::function<void()> fn) override;

private:
    ScriptBackend& push(Step::Op op, QStringList args);
    void record(const QString& kind, const QString& title, const QString& text);
    void run(const Step& s, Dialog& dlg);
    void runOnWindow(const Step& s, MainWindow& win);
    void expectMessageStep(const Step& s);
    void runDeferred();
    [[noreturn]] void fail(const Step& s, const QString& why) const;

    std::deque<Step> steps_;
    std::vector<Record> records_;
    std::vector<InputBox> inputBoxes_;
    std::optional<QSize> frontSize_;
    std::vector<WaitDialogLook> waitDialogs_;
    std::vector<QString> waitTexts_;
    std::vector<QString> waitTitles_;  // titles of the wait boxes running
    std::vector<Dialog*> dialogs_;
    std::vector<std::function<void()>> deferred_;
    size_t expectFrom_ = 0;
};

} // namespace pemk::kit

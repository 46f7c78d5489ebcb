#pragma once
// The kit's back-end switch. Every screen talks to the kit's objects; the
// objects hand what must be shown (dialogs, message boxes, tones, the main
// window) to the back-end in force: real Qt widgets, or the scripted back-end
// that runs screens headless from a list of steps.
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace pemk::kit {

class Dialog;
class Control;
class MainWindow;
class Printer;
class Say;

enum class MsgKind { Info, Alert, Stop, YesNo };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// One tone of the PC speaker: frequency in Hz, length in clock ticks (1/18.2 s).
struct Tone {
    int hz = 1000;
    int ticks = 1;
};

// A one-line input box.
struct InputBox {
    QString title, prompt, initial;
    QString bitmap;     // picture beside the prompt ("RES_LUPA"); empty for none
    int maxLength = 0;  // characters the field takes; 0: no limit
};

// A non-modal wait dialog.
struct WaitDialogLook {
    QString title, text;
    QString bitmap;     // picture over the text; empty for none
    QString button;     // caption of a button that does nothing; empty for none
    bool framed = false;  // a group box around the picture and the text
    int width = 0, height = 0;  // pixels; 0: as the contents need
    QString group;      // caption of the group box (framed)
    QString textFont;   // font family of the text line; empty for the dialog's
};

// A file or folder choice.
struct FileChoice {
    QString title;
    QString filter;  // "Textos (*.txt)" style; empty for all files
    bool folder = false;
    QString start;   // folder to start in
};

// What the print dialog chose: a printer, or a file the pages go to as PDF.
struct PrintDialogAnswer {
    QString printer;     // the printer's name; empty when printing to a file
    QString outputFile;  // the PDF file chosen; empty when printing to a printer
};

// A say shown as a scrolling page of rich text (the text preview's page):
// double click, a context menu built when it opens, and keys of its own.
struct PageViewHooks {
    struct PopupItem {
        QString caption;              // empty: a separator
        bool enabled = false;
        std::function<void()> action;
    };
    std::function<void()> doubleClick;
    std::function<std::vector<PopupItem>()> popup;  // the context menu's items
    int popupRaise = 0;                              // pixels the menu opens above the click
    struct KeyHook {
        int key = 0;
        bool ctrl = false;
    };
    std::vector<KeyHook> keys;                    // keys the view takes as shortcuts
    std::function<void(int key, bool ctrl)> key;  // called for each of them
};

class Backend {
public:
    virtual ~Backend();

    // Runs a modal dialog until Dialog::end(); returns the result code.
    virtual int runDialog(Dialog& dlg) = 0;
    // The dialog's shown values changed (values, WHEN, captions, focus).
    virtual void refresh(Dialog& dlg) = 0;
    // Dialog::end() was called while the dialog runs.
    virtual void closeDialog(Dialog& dlg) = 0;

    virtual MsgAnswer message(MsgKind kind, const QString& title, const QString& text) = 0;
    // One-line input box; nullopt when cancelled.
    virtual std::optional<QString> input(const InputBox& box) = 0;
    // Wait box: shows the text while the action runs.
    virtual void wait(const QString& title, const QString& text, const std::function<void()>& action) = 0;
    // Changes the text of the innermost wait box while its action runs.
    virtual void setWaitText(const QString& text) = 0;
    virtual void tones(const std::vector<Tone>& seq) = 0;
    virtual std::optional<QString> chooseFile(const FileChoice& choice) = 0;

    // Non-modal wait dialog (shown until hidden by the caller).
    virtual void showWaitDialog(const WaitDialogLook& look) = 0;
    virtual void hideWaitDialog() = 0;

    virtual int runMainWindow(MainWindow& win) = 0;
    virtual void refresh(MainWindow& win) = 0;
    virtual void closeMainWindow(MainWindow& win) = 0;

    // Size of the window in front, the one a new window is opened from;
    // nullopt when none is known.
    virtual std::optional<QSize> frontWindowSize() const;

    // The page preview of a graphic print job (modal); in a scripted run the
    // preview is recorded and ends at once.
    virtual void pagePreview(const Printer& job, const QString& title) = 0;
    // Sends a graphic job's pages to its printer (the default one when the job
    // names none); false when the printer is not ready. Recorded when scripted.
    virtual bool printOut(const Printer& job) = 0;
    // The system's print dialog; nullopt when cancelled.
    virtual std::optional<PrintDialogAnswer> printDialog(const QString& title) = 0;
    // Turns a say of a running dialog into a page view (nothing without widgets).
    virtual void makePageView(Say& say, PageViewHooks hooks);

    // Lets pending user events (a Cancel press) be handled during a long action.
    virtual void processEvents() = 0;
    // Runs fn after the current event has been handled (ms: timer delay).
    virtual void defer(int ms, std::function<void()> fn) = 0;
};

// The back-end in force; the Qt back-end unless another was installed.
Backend& backend();
// Installs a back-end (nullptr: back to the Qt one). The caller keeps ownership.
void setBackend(Backend* b);

// Installs a back-end for the lifetime of the object.
class ScopedBackend {
public:
    explicit ScopedBackend(Backend& b) : previous_(currentOrNull()) { setBackend(&b); }
    ~ScopedBackend() { setBackend(previous_); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;
    static Backend* currentOrNull();

private:
    Backend* previous_;
};

// Captions compare without their '&' accelerator marks, surrounding blanks,
// a trailing ':' and letter case.
QString normalizeCaption(const QString& caption);
bool sameCaption(const QString& a, const QString& b);

} // namespace pemk::kit

#pragma once
// The Qt Widgets back-end: builds real widgets for the kit's dialogs and main
// window and runs Qt's modal loops.
#include "kit/backend.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QMainWindow;

namespace pemk::kit {

class QtBackend : public Backend {
public:
    QtBackend();
    ~QtBackend() override;

    int runDialog(Dialog& dlg) override;
    void refresh(Dialog& dlg) override;
    void closeDialog(Dialog& dlg) override;
    MsgAnswer message(MsgKind kind, const QString& title, const QString& text) override;
    std::optional<QString> input(const InputBox& box) override;
    void wait(const QString& title, const QString& text, const std::function<void()>& action) override;
    void setWaitText(const QString& text) override;
    void tones(const std::vector<Tone>& seq) override;
    std::optional<QString> chooseFile(const FileChoice& choice) override;
    void showWaitDialog(const WaitDialogLook& look) override;
    void hideWaitDialog() override;
    // The wait dialog shown now; null when none.
    QDialog* waitDialog() const;
    int runMainWindow(MainWindow& win) override;
    void refresh(MainWindow& win) override;
    void closeMainWindow(MainWindow& win) override;
    // The active window, else the main window.
    std::optional<QSize> frontWindowSize() const override;
    void pagePreview(const Printer& job, const QString& title) override;
    bool printOut(const Printer& job) override;
    std::optional<PrintDialogAnswer> printDialog(const QString& title) override;
    void makePageView(Say& say, PageViewHooks hooks) override;
    void processEvents() override;
    void defer(int ms, std::function<void()> fn) override;

private:
    std::unique_ptr<QDialog> waitDialog_;
    QLabel* waitLabel_ = nullptr;  // text of the innermost wait box
    QPointer<QWidget> beforeWait_;  // the active window when the wait dialog came up
};

// While the program asks something in a window of its own (a dialog, a
// message, a print dialog, a preview), the wait boxes shown are hidden: they
// would stand beside it, half covered. They come back when it closes.
class WaitBoxesAside {
public:
    WaitBoxesAside();
    ~WaitBoxesAside();
    WaitBoxesAside(const WaitBoxesAside&) = delete;
    WaitBoxesAside& operator=(const WaitBoxesAside&) = delete;

private:
    std::vector<QPointer<QWidget>> hidden_;
};

// A dialog laid out with its widgets as the Qt back-end shows it, without
// running it (the layout check measures it); the controls' widgets are set
// while it lives.
class DialogLayout {
public:
    explicit DialogLayout(Dialog& dlg);
    ~DialogLayout();
    DialogLayout(const DialogLayout&) = delete;
    DialogLayout& operator=(const DialogLayout&) = delete;
    QWidget* view() const;

private:
    Dialog& dlg_;
    std::unique_ptr<QDialog> view_;
    void* nativeBefore_;
};

// The main window built with its widgets as the Qt back-end shows it, without
// running it (the layout check measures it).
class MainWindowLayout {
public:
    explicit MainWindowLayout(MainWindow& win);
    ~MainWindowLayout();
    MainWindowLayout(const MainWindowLayout&) = delete;
    MainWindowLayout& operator=(const MainWindowLayout&) = delete;
    QMainWindow* view() const;

private:
    MainWindow& win_;
    std::unique_ptr<QMainWindow> view_;
    void* nativeBefore_;
};

// A named bitmap: the built-in "RES_OK" and "RES_CANCELA", a resource
// ":/bitmaps/<name>.png" or ":/<name>", or a file path. Null when none.
QPixmap kitBitmap(const QString& name);

// The tile of the brick-pattern brush: red bricks in grey mortar, each row
// of bricks shifted by half a brick.
QImage brickTile();

} // namespace pemk::kit

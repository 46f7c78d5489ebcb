#pragma once
// Message boxes, the wait box, the speaker signals and the small input and
// file dialogs. All go through the back-end in force, so the scripted
// back-end records them and answers them from its script.
#include "kit/backend.h"

#include <QString>
#include <functional>
#include <optional>

namespace pemk::kit {

// The kit's default titles, used when a screen gives none.
inline const QString kInfoTitle = QStringLiteral("Informação");
inline const QString kAlertTitle = QStringLiteral("Atenção");
inline const QString kStopTitle = QStringLiteral("Pare");
inline const QString kYesNoTitle = QStringLiteral("Selecione");

void MsgInfo(const QString& text, const QString& title = kInfoTitle);
void MsgAlert(const QString& text, const QString& title = kAlertTitle);
void MsgStop(const QString& text, const QString& title = kStopTitle);
bool MsgYesNo(const QString& text, const QString& title = kYesNoTitle);
// One-line input box: the edited text, or nullopt when cancelled. bitmap is
// shown beside the prompt; maxLength (0: none) limits what can be typed.
std::optional<QString> MsgGet(const QString& title, const QString& prompt, const QString& initial = {},
                              const QString& bitmap = {}, int maxLength = 0);
std::optional<QString> MsgGet(const InputBox& box);
// Wait box: shows text while action runs.
void MsgRun(const QString& text, const QString& title, const std::function<void()>& action);

// The wait box an action runs in; the action changes its text as it goes.
class WaitBox {
public:
    explicit WaitBox(QString text) : text_(std::move(text)) {}
    const QString& text() const { return text_; }
    // Shows the new text at once.
    void setText(const QString& text);

private:
    QString text_;
};
// Wait box whose action receives the box.
void MsgRun(const QString& text, const QString& title, const std::function<void(WaitBox&)>& action);
// True while the action of a wait box runs (a routine called from a menu item that has one).
bool insideWaitBox();

// The two-tone signals: 1000 Hz then 2000 Hz (refusals, confirmations) and
// the reverse (cancels), one clock tick each.
void toneOk();
void toneCancel();
// One tone of 1000 Hz for eight ticks.
void beepLong();

// File-open and folder choices; nullopt when cancelled.
std::optional<QString> chooseFile(const QString& title, const QString& filter = {}, const QString& start = {});
std::optional<QString> chooseFolder(const QString& title, const QString& start = {});

// Runs fn after the current event, on a timer of ms milliseconds.
void later(int ms, std::function<void()> fn);
// Lets pending user events be handled inside a long action.
void processEvents();

// Non-modal wait dialog with a picture and one text line, shown while the
// object lives (or until hide()). The look may add a fixed size and a button
// that does nothing ("Aguarde...").
class WaitDialog {
public:
    WaitDialog(const QString& title, const QString& text, const QString& bitmap = {});
    explicit WaitDialog(const WaitDialogLook& look);
    ~WaitDialog();
    WaitDialog(const WaitDialog&) = delete;
    WaitDialog& operator=(const WaitDialog&) = delete;
    void hide();

private:
    bool shown_ = true;
};

} // namespace pemk::kit

#include "kit/messages.h"

namespace pemk::kit {

void MsgInfo(const QString& text, const QString& title)
{
    backend().message(MsgKind::Info, title, text);
}

void MsgAlert(const QString& text, const QString& title)
{
    backend().message(MsgKind::Alert, title, text);
}

void MsgStop(const QString& text, const QString& title)
{
    backend().message(MsgKind::Stop, title, text);
}

bool MsgYesNo(const QString& text, const QString& title)
{
    return backend().message(MsgKind::YesNo, title, text) == MsgAnswer::Yes;
}

std::optional<QString> MsgGet(const QString& title, const QString& prompt, const QString& initial,
                              const QString& bitmap, int maxLength)
{
    return MsgGet(InputBox{title, prompt, initial, bitmap, maxLength});
}

std::optional<QString> MsgGet(const InputBox& box)
{
    InputBox b = box;
    if (b.maxLength > 0 && b.initial.size() > b.maxLength)
        b.initial.truncate(b.maxLength);
    return backend().input(b);
}

namespace {
int g_waitDepth = 0;
struct WaitDepth {
    WaitDepth() { ++g_waitDepth; }
    ~WaitDepth() { --g_waitDepth; }
};
} // namespace

void MsgRun(const QString& text, const QString& title, const std::function<void()>& action)
{
    backend().wait(title, text, [&] {
        const WaitDepth in;
        if (action)
            action();
    });
}

void WaitBox::setText(const QString& text)
{
    text_ = text;
    backend().setWaitText(text);
}

void MsgRun(const QString& text, const QString& title, const std::function<void(WaitBox&)>& action)
{
    WaitBox box(text);
    backend().wait(title, text, [&] {
        const WaitDepth in;
        if (action)
            action(box);
    });
}

bool insideWaitBox() { return g_waitDepth > 0; }

void toneOk()
{
    backend().tones({{1000, 1}, {2000, 1}});
}

void toneCancel()
{
    backend().tones({{2000, 1}, {1000, 1}});
}

void beepLong()
{
    backend().tones({{1000, 8}});
}

std::optional<QString> chooseFile(const QString& title, const QString& filter, const QString& start)
{
    return backend().chooseFile(FileChoice{title, filter, false, start});
}

std::optional<QString> chooseFolder(const QString& title, const QString& start)
{
    return backend().chooseFile(FileChoice{title, {}, true, start});
}

void later(int ms, std::function<void()> fn)
{
    backend().defer(ms, std::move(fn));
}

void processEvents()
{
    backend().processEvents();
}

WaitDialog::WaitDialog(const QString& title, const QString& text, const QString& bitmap)
    : WaitDialog(WaitDialogLook{title, text, bitmap, {}, false, 0, 0, {}, {}})
{
}

WaitDialog::WaitDialog(const WaitDialogLook& look)
{
    backend().showWaitDialog(look);
}

WaitDialog::~WaitDialog()
{
    hide();
}

void WaitDialog::hide()
{
    if (shown_) {
        shown_ = false;
        backend().hideWaitDialog();
    }
}

} // namespace pemk::kit

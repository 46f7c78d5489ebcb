#include "core/enginescreen.h"

#include "core/shared.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/progress.h"

namespace pemk::core {

namespace {

void sound(engine::Sound s)
{
    if (s == engine::Sound::Tones)
        kit::toneOk();
    else if (s == engine::Sound::Beep)
        kit::beepLong();
}

} // namespace

void ScreenProgress::phase(const QString& title, const QString& text, const std::function<void()>& body)
{
    struct Restore {
        ScreenProgress* self;
        kit::Meter* meter;
        kit::Say* say;
        kit::Dialog* dialog;
        ~Restore()
        {
            self->meter_ = meter;
            self->say_ = say;
            self->dialog_ = dialog;
        }
    } restore{this, meter_, say_, dialog_};
    MSGMETER(
        [&](kit::Meter& meter, kit::Say& say, kit::Dialog& dlg, bool&, kit::Button&) {
            meter_ = &meter;
            say_ = &say;
            dialog_ = &dlg;
            body();
        },
        text, title);
}

void ScreenProgress::setTotal(int total)
{
    if (meter_)
        meter_->setTotal(total);
}

void ScreenProgress::setPosition(int position)
{
    if (meter_)
        meter_->set(position);
}

void ScreenProgress::setText(const QString& text)
{
    if (say_)
        say_->setText(text);
}

void ScreenProgress::setTitle(const QString& title)
{
    if (dialog_)
        dialog_->setTitle(title);
}

void ScreenNotices::message(const engine::Notice& notice)
{
    sound(notice.sound);
    switch (notice.kind) {
    case engine::NoticeKind::Info:
        if (notice.title.isEmpty())
            kit::MsgInfo(notice.text);
        else
            kit::MsgInfo(notice.text, notice.title);
        break;
    case engine::NoticeKind::Alert:
        if (notice.title.isEmpty())
            kit::MsgAlert(notice.text);
        else
            kit::MsgAlert(notice.text, notice.title);
        break;
    case engine::NoticeKind::Stop:
        kit::MsgStop(notice.text, notice.title);
        break;
    case engine::NoticeKind::Question:
        kit::MsgYesNo(notice.text, notice.title);
        break;
    }
}

bool ScreenNotices::ask(const engine::Notice& question)
{
    sound(question.sound);
    return kit::MsgYesNo(question.text, question.title);
}

} // namespace pemk::core

#pragma once
// The screens' side of an engine run: progress in the kit's progress dialog (one dialog per
// phase of the run) and notices as the kit's message boxes, with the refusal tones.
#include "engine/notices.h"

namespace pemk::kit {
class Dialog;
class Meter;
class Say;
} // namespace pemk::kit

namespace pemk::core {

class ScreenProgress : public engine::Progress {
public:
    void phase(const QString& title, const QString& text, const std::function<void()>& body) override;
    void setTotal(int total) override;
    void setPosition(int position) override;
    void setText(const QString& text) override;
    void setTitle(const QString& title) override;

private:
    kit::Meter* meter_ = nullptr;
    kit::Say* say_ = nullptr;
    kit::Dialog* dialog_ = nullptr;
};

// A notice without a title gets the message box's usual one.
class ScreenNotices : public engine::Notices {
public:
    void message(const engine::Notice& notice) override;
    bool ask(const engine::Notice& question) override;
};

} // namespace pemk::core

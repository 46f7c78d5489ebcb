#include "kit/progress.h"

namespace pemk::kit {

bool runProgress(const ProgressAction& action, const QString& text, const QString& title,
                 const QString& cancelCaption)
{
    Dialog dlg(title, 340, 100);
    bool cancel = false;
    bool result = false;
    bool busy = false;
    Say& line = dlg.say(8, 10, text, 320, 14);
    Meter& meter = dlg.meter(28, 10, 320, 10, 10);
    Button& button = dlg.button(48, 135, cancelCaption, 70, 22, [&] {
        cancel = true;
        result = true;
    });
    button.cancel = true;
    button.styled = false;
    dlg.canClose = [&] { return !busy; };
    dlg.onInit = [&] {
        busy = true;
        action(meter, line, dlg, cancel, button);
        busy = false;
        dlg.end(IdOk);
    };
    dlg.exec();
    return result;
}

} // namespace pemk::kit

/*
 * Holds the single App object behind App::get() and the setters that screens and driver operations
 * use to fill it; the session and paths are rebuilt from App's fields on each call.
 */
#include "core/app.h"

namespace pemk::core {

namespace {
std::unique_ptr<App>& instanceSlot()
{
    static std::unique_ptr<App> app = std::make_unique<App>();
    return app;
}
} // namespace

App& App::get() { return *instanceSlot(); }

// Replaces the object, so any App& taken from get() before the call refers to the destroyed one.
void App::reset() { instanceSlot() = std::make_unique<App>(); }

// A fresh copy on each call: a Session taken earlier does not see later changes to App.
engine::Session App::session() const
{
    engine::Session s;
    s.root = TMAE;
    s.company = TEMP;
    s.number = VNUMREMP;
    s.name = VRASOEMP;
    s.mask = companyMask_;
    return s;
}

std::optional<engine::Period> App::period() const { return engine::Period::fromText(TMES, TANO); }

QString App::companyPath() const { return session().companyPath(); }

QString App::rootFile(const QString& name) const { return session().rootFile(name); }

QString App::companyFile(const QString& name) const { return session().companyFile(name); }

void setDataRoot(const QString& root) { App::get().TMAE = root; }

void setCompanyMask(const engine::Mask& mask) { App::get().setCompanyMask(mask); }

void setCompanyRegime(const QString& regime) { App::get().VPLANECF = regime; }

void setWorkingPeriod(const QString& month, const QString& year)
{
    App& app = App::get();
    app.TMES = month;
    app.TANO = year;
}

void setSharedOpens() { App::get().EXCLUSIVE = false; }

void setSystemName(const QString& name)
{
    App& app = App::get();
    app.SIS = name;
    app.TSIS = name;
}

QString workingMonth() { return App::get().TMES; }

} // namespace pemk::core

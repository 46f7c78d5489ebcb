#include "core/app.h"

#include "base/paths.h"

namespace pemk::core {

namespace {
std::unique_ptr<App>& instanceSlot()
{
    static std::unique_ptr<App> app = std::make_unique<App>();
    return app;
}
} // namespace

App& App::get() { return *instanceSlot(); }

void App::reset() { instanceSlot() = std::make_unique<App>(); }

QString App::companyPath() const { return TMAE + QLatin1Char('/') + TEMP; }

QString App::rootFile(const QString& name) const { return base::resolveCase(TMAE + QLatin1Char('/') + name); }

QString App::companyFile(const QString& name) const
{
    return base::resolveCase(companyPath() + QLatin1Char('/') + name);
}

} // namespace pemk::core

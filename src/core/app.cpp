#include "core/app.h"

#include <QDir>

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

QString App::rootFile(const QString& name) const { return TMAE + QLatin1Char('/') + name; }

QString App::companyFile(const QString& name) const { return companyPath() + QLatin1Char('/') + name; }

} // namespace pemk::core

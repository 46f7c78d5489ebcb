/*
 * Holds the back-end in force, with default no-op hooks, and the caption comparison that lets
 * controls be found by their visible text.
 */
#include "kit/backend.h"

#include "kit/qtbackend.h"

namespace pemk::kit {

Backend::~Backend() = default;

std::optional<QSize> Backend::frontWindowSize() const { return std::nullopt; }

void Backend::makePageView(Say&, PageViewHooks) {}

namespace {
Backend* g_current = nullptr;
}

// With nothing installed, a function-local static Qt back-end is created on first use and serves
// every later call.
Backend& backend()
{
    if (!g_current) {
        static QtBackend qt;
        return qt;
    }
    return *g_current;
}

void setBackend(Backend* b)
{
    g_current = b;
}

Backend* ScopedBackend::currentOrNull()
{
    return g_current;
}

// Example: "&Salvar:" gives "salvar", and "A && B" gives "a & b", because a doubled '&' keeps one
// literal ampersand and a single one is dropped.
QString normalizeCaption(const QString& caption)
{
    QString s;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                s += caption[++i];
            continue;
        }
        s += caption[i];
    }
    s = s.trimmed();
    if (s.endsWith(':'))
        s.chop(1);
    return s.trimmed().toCaseFolded();
}

bool sameCaption(const QString& a, const QString& b)
{
    return normalizeCaption(a) == normalizeCaption(b);
}

} // namespace pemk::kit

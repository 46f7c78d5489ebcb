// A screen that reads App::get() below its entry routine (this comment is no finding).
namespace pemk::reports {

namespace {
QString title() { return core::App::get().CTITULO; }

class Page {
public:
    void head() { say(core::App::get().VRASOEMP); }
};

void road(core::ReportJob& job,
          const engine::Period& period)
{
    const auto& app = core::App::get();
}
} // namespace

bool RBALCT1(bool accumulated,
             int first)
{
    const engine::Session session = core::App::get().session();
    return runReport(session, routine(accumulated));
}

} // namespace pemk::reports

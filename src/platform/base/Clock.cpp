#include "platform/base/Clock.h"

#include <QRandomGenerator>

#include <cmath>
#include <mutex>

namespace platform {

namespace {

// Without TZ the C library looks at /etc/localtime again (a stat) each time local time is asked
// for, as QDateTime asks for every value it makes: naming that same zone keeps what was read.
// Set before main, while the process has one thread.
[[maybe_unused]] const bool g_zoneNamed = [] {
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    return true;
}();

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class SystemRandom : public RandomSource {
public:
    SystemRandom() { reseed(); }
    double uniform() override { return m_gen.generateDouble(); }
    void reseed() override
    {
        m_gen.seed(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch())
                   ^ QRandomGenerator::system()->generate());
    }

private:
    QRandomGenerator m_gen;
};

std::mutex g_lock;
std::shared_ptr<Clock> g_clock;
std::shared_ptr<RandomSource> g_random;

} // namespace

Clock& clock()
{
    std::lock_guard lock(g_lock);
    if (!g_clock)
        g_clock = std::make_shared<SystemClock>();
    return *g_clock;
}

RandomSource& random()
{
    std::lock_guard lock(g_lock);
    if (!g_random)
        g_random = std::make_shared<SystemRandom>();
    return *g_random;
}

std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> c)
{
    std::lock_guard lock(g_lock);
    auto old = std::move(g_clock);
    g_clock = std::move(c);
    return old;
}

std::shared_ptr<RandomSource> setRandom(std::shared_ptr<RandomSource> r)
{
    std::lock_guard lock(g_lock);
    auto old = std::move(g_random);
    g_random = std::move(r);
    return old;
}

double SequenceRandom::uniform()
{
    if (m_values.empty())
        return 0.0;
    const double v = m_values[std::min(m_next, m_values.size() - 1)];
    if (m_next < m_values.size())
        ++m_next;
    return v;
}

int randomWholeNumber(RandomSource& r, int range)
{
    return static_cast<int>(std::nearbyint(r.uniform() * range)) + 1;
}

} // namespace platform

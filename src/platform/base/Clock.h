#pragma once

#include <QDateTime>

#include <memory>

namespace platform {

// The one source of the current time. Tests install a fixed clock so that
// dates, time stamps and temporary names are known in advance.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// Uniform random values in [0, 1), reseedable from the clock, as the
// temporary names of working files and syntax tests need them.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual double uniform() = 0;
    virtual void reseed() = 0;
};

Clock& clock();
RandomSource& random();

// Replace the sources; nullptr restores the system ones. Returns the previous source.
std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> c);
std::shared_ptr<RandomSource> setRandom(std::shared_ptr<RandomSource> r);

// A clock that stands still until told otherwise.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t) : m_now(std::move(t)) {}
    QDateTime now() const override { return m_now; }
    void set(QDateTime t) { m_now = std::move(t); }
    void advanceSeconds(qint64 s) { m_now = m_now.addSecs(s); }

private:
    QDateTime m_now;
};

// Gives the listed values in turn, the last one again when the list runs out.
class SequenceRandom : public RandomSource {
public:
    explicit SequenceRandom(std::vector<double> values) : m_values(std::move(values)) {}
    double uniform() override;
    void reseed() override { ++m_reseeds; }
    int reseeds() const { return m_reseeds; }

private:
    std::vector<double> m_values;
    std::size_t m_next = 0;
    int m_reseeds = 0;
};

// Whole number from 1 to range + 1: the uniform value times range, rounded to
// the nearest whole number with halves to the even one, plus 1.
int randomWholeNumber(RandomSource& r, int range);

} // namespace platform

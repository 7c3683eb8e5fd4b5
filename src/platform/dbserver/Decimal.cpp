#include "platform/dbserver/Decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace dbserver {

namespace {

using u128 = UInt128;
constexpr int kMaxDigits = 38;

u128 pow10(int n)
{
    static const auto table = [] {
        std::array<u128, kMaxDigits + 1> t{};
        t[0] = 1;
        for (int i = 1; i <= kMaxDigits; ++i)
            t[i] = t[i - 1] * 10;
        return t;
    }();
    if (n >= 0 && n <= kMaxDigits)
        return table[n];
    u128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

const u128 kLimit = pow10(kMaxDigits); // 10^38: no value reaches it

u128 magnitude(Int128 v)
{
    return v < 0 ? u128(0) - u128(v) : u128(v);
}

// An unsigned 256-bit integer for products and aligned operands, limbs from the lowest.
struct U256 {
    std::uint64_t w[4] = {0, 0, 0, 0};

    static U256 of(u128 v)
    {
        U256 r;
        r.w[0] = static_cast<std::uint64_t>(v);
        r.w[1] = static_cast<std::uint64_t>(v >> 64);
        return r;
    }
    bool fits128() const { return w[2] == 0 && w[3] == 0; }
    u128 low() const { return (u128(w[1]) << 64) | w[0]; }
    // false on overflow
    bool mulSmall(std::uint64_t m)
    {
        u128 carry = 0;
        for (std::uint64_t& limb : w) {
            const u128 p = u128(limb) * m + carry;
            limb = static_cast<std::uint64_t>(p);
            carry = p >> 64;
        }
        return carry == 0;
    }
    // the remainder
    std::uint64_t divSmall(std::uint64_t d)
    {
        u128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            const u128 cur = (rem << 64) | w[i];
            w[i] = static_cast<std::uint64_t>(cur / d);
            rem = cur % d;
        }
        return static_cast<std::uint64_t>(rem);
    }
    bool bit(int i) const { return (w[i / 64] >> (i % 64)) & 1U; }
    void setBit(int i) { w[i / 64] |= std::uint64_t(1) << (i % 64); }
    bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
};

int compare(const U256& a, const U256& b)
{
    for (int i = 3; i >= 0; --i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

U256 add(const U256& a, const U256& b)
{
    U256 r;
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 s = u128(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<std::uint64_t>(s);
        carry = s >> 64;
    }
    return r;
}

U256 sub(const U256& a, const U256& b) // a >= b
{
    U256 r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 x = u128(a.w[i]);
        const u128 y = u128(b.w[i]) + borrow;
        r.w[i] = static_cast<std::uint64_t>(x - y);
        borrow = x < y ? 1 : 0;
    }
    return r;
}

U256 mul(u128 a, u128 b)
{
    const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    U256 r = U256::of(u128(a0) * b0);
    U256 m = U256::of(u128(a0) * b1);
    m = add(m, U256::of(u128(a1) * b0));
    U256 mid; // m shifted by 64
    mid.w[1] = m.w[0];
    mid.w[2] = m.w[1];
    mid.w[3] = m.w[2];
    r = add(r, mid);
    U256 high;
    const u128 p11 = u128(a1) * b1;
    high.w[2] = static_cast<std::uint64_t>(p11);
    high.w[3] = static_cast<std::uint64_t>(p11 >> 64);
    return add(r, high);
}

// n / d with the remainder (d below 2^127).
U256 divide(const U256& n, u128 d, u128& rem)
{
    if (n.fits128()) {
        rem = n.low() % d;
        return U256::of(n.low() / d);
    }
    U256 q;
    rem = 0;
    for (int i = 255; i >= 0; --i) {
        rem = (rem << 1) | (n.bit(i) ? 1 : 0);
        if (rem >= d) {
            rem -= d;
            q.setBit(i);
        }
    }
    return q;
}

// A magnitude with `from` digits after the point brought to `to` digits; false on overflow of 256 bits.
bool rescale(U256& v, int from, int to, bool round)
{
    for (; from < to; ++from)
        if (!v.mulSmall(10))
            return false;
    if (from > to) {
        for (; from > to + 1; --from)
            v.divSmall(10);
        const std::uint64_t digit = v.divSmall(10);
        if (round && digit >= 5)
            v = add(v, U256::of(1));
    }
    return true;
}

// The signed result of a magnitude, when below 10^precision.
std::optional<Decimal> finish(bool negative, const U256& v, int scale, int precision = kMaxDigits)
{
    if (!v.fits128() || v.low() >= pow10(precision))
        return std::nullopt;
    const Int128 units = static_cast<Int128>(v.low());
    return Decimal{negative ? -units : units, scale};
}

} // namespace

namespace {

bool isBlank(QChar c)
{
    return c.isSpace();
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char16_t codeOf(QChar c)
{
    return c.unicode();
}

char16_t codeOf(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

template <class Text>
std::optional<Decimal> parseText(const Text& text)
{
    std::size_t i = 0, n = std::size_t(text.size());
    while (i < n && isBlank(text[i]))
        ++i;
    while (n > i && isBlank(text[n - 1]))
        --n;
    bool negative = false;
    if (i < n && (codeOf(text[i]) == u'-' || codeOf(text[i]) == u'+'))
        negative = codeOf(text[i++]) == u'-';
    u128 units = 0;
    int digits = 0, scale = 0;
    bool any = false, point = false, dropped = false;
    for (; i < n; ++i) {
        const char16_t c = codeOf(text[i]);
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        any = true;
        if (digits == 0 && c == u'0' && !point)
            continue; // leading zeros
        if (digits >= kMaxDigits) {
            if (!point)
                return std::nullopt;
            // Digits beyond 38 after the point: the first decides the rounding.
            if (!dropped && c >= u'5')
                ++units;
            dropped = true;
            continue;
        }
        units = units * 10 + (c - u'0');
        if (units != 0 || point)
            ++digits;
        if (point)
            ++scale;
    }
    if (!any || units >= kLimit)
        return std::nullopt;
    const Int128 v = static_cast<Int128>(units);
    return Decimal{negative ? -v : v, scale};
}

} // namespace

std::optional<Decimal> Decimal::parse(QStringView text)
{
    return parseText(text);
}

std::optional<Decimal> Decimal::parseAscii(std::string_view text)
{
    // The stored form, an optional minus and at most 18 digits with an optional point, read in 64 bits.
    {
        const std::size_t n = text.size();
        std::size_t i = n > 0 && text[0] == '-' ? 1 : 0;
        const bool negative = i == 1;
        std::uint64_t v = 0;
        int digits = 0, scale = 0;
        bool point = false;
        for (; i < n; ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9') {
                v = v * 10 + std::uint64_t(c - '0');
                ++digits;
                scale += point ? 1 : 0;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (i == n && digits > 0 && digits <= 18) {
            const Int128 units = static_cast<Int128>(v);
            return Decimal{negative ? -units : units, scale};
        }
    }
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    return parseText(text);
}

std::optional<Decimal> Decimal::fromDouble(double d, int scale)
{
    if (!std::isfinite(d) || std::fabs(d) >= 1e38)
        return std::nullopt;
    // The double's digits well past the scale, then rounded half away from zero at it, as the server
    // does: 2.65625 to four digits is 2.6563 (printf alone would make the exact tie even, 2.6562).
    const int to = std::clamp(scale, 0, kMaxDigits);
    // to_chars, not printf: the text must not take the decimal point of the process's locale.
    char buf[400];
    const std::to_chars_result written = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, to + 30);
    if (written.ec != std::errc())
        return std::nullopt;
    const std::optional<Decimal> exact = parse(QString::fromLatin1(buf, written.ptr - buf));
    return exact ? exact->rescaled(to) : std::nullopt;
}

std::string_view Decimal::toChars(char (&buf)[48]) const
{
    char* end = buf + sizeof buf;
    char* p = end;
    int written = 0;
    auto digits = [&](auto m) {
        do {
            *--p = static_cast<char>('0' + static_cast<int>(m % 10));
            m /= 10;
            if (++written == scale)
                *--p = '.';
        } while (m != 0 || written < scale);
    };
    const u128 m = magnitude(units);
    if ((m >> 64) == 0)
        digits(static_cast<std::uint64_t>(m)); // 64-bit division where the value allows it
    else
        digits(m);
    if (written == scale)
        *--p = '0';
    if (units < 0)
        *--p = '-';
    return std::string_view(p, static_cast<std::size_t>(end - p));
}

QString Decimal::toString() const
{
    char buf[48];
    const std::string_view text = toChars(buf);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

double Decimal::toDouble() const
{
    const QByteArray text = toString().toLatin1();
    double d = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), d); // whatever the locale's decimal point
    return d;
}

int Decimal::integerDigits() const
{
    u128 whole = magnitude(units) / pow10(scale);
    int n = 1;
    while (whole >= 10) {
        whole /= 10;
        ++n;
    }
    return n;
}

std::optional<Decimal> Decimal::rescaled(int to, bool round) const
{
    if (to == scale)
        return *this;
    const u128 m = magnitude(units);
    if ((m >> 64) == 0 && to >= 0 && to - scale <= 18) {
        // Below 2^64: 64-bit division, or a product below 10^38.
        std::uint64_t v = static_cast<std::uint64_t>(m);
        if (to > scale) {
            const Int128 up = Int128(m * pow10(to - scale));
            return Decimal{units < 0 ? -up : up, to};
        }
        for (int from = scale; from > to + 1; --from)
            v /= 10;
        const std::uint64_t digit = v % 10;
        v /= 10;
        if (round && digit >= 5)
            ++v;
        return Decimal{units < 0 ? -Int128(v) : Int128(v), to};
    }
    U256 v = U256::of(magnitude(units));
    if (!rescale(v, scale, to, round))
        return std::nullopt;
    return finish(units < 0, v, to);
}

bool Decimal::fits(int precision) const
{
    return magnitude(units) < pow10(std::clamp(precision, 0, kMaxDigits));
}

bool Decimal::dropsDigits(int to) const
{
    if (scale <= to)
        return false;
    const std::optional<Decimal> back = rescaled(std::max(to, 0), false)->rescaled(scale);
    return !back || back->units != units;
}

bool decimalResultDropsDigits(DecimalOp op, const Decimal& a, const Decimal& b, int scale)
{
    if (op == DecimalOp::Divide) {
        // Exact when the quotient cut at the scale gives a back.
        const std::optional<Decimal> q = decimalArithmetic(op, a, b, DecimalType{kMaxDigits, scale}, false);
        const std::optional<Decimal> back =
            q && q->scale + b.scale <= kMaxDigits
                ? decimalArithmetic(DecimalOp::Multiply, *q, b, DecimalType{kMaxDigits, q->scale + b.scale}, false)
                : std::nullopt;
        return !back || compareDecimal(*back, a) != 0;
    }
    const int exactScale = op == DecimalOp::Multiply ? a.scale + b.scale : std::max(a.scale, b.scale);
    if (exactScale <= scale)
        return false;
    const std::optional<Decimal> exact =
        exactScale <= kMaxDigits ? decimalArithmetic(op, a, b, DecimalType{kMaxDigits, exactScale}, false)
                                 : std::nullopt;
    return !exact || exact->dropsDigits(scale);
}

DecimalType decimalResult(DecimalOp op, DecimalType a, DecimalType b)
{
    int p = 0, s = 0;
    switch (op) {
    case DecimalOp::Add:
    case DecimalOp::Subtract:
        s = std::max(a.scale, b.scale);
        p = s + std::max(a.precision - a.scale, b.precision - b.scale) + 1;
        break;
    case DecimalOp::Multiply:
        p = a.precision + b.precision + 1;
        s = a.scale + b.scale;
        break;
    case DecimalOp::Divide:
        s = std::max(6, a.scale + b.precision + 1);
        p = a.precision - a.scale + b.scale + s;
        break;
    case DecimalOp::Modulo:
        s = std::max(a.scale, b.scale);
        p = std::min(a.precision - a.scale, b.precision - b.scale) + s;
        break;
    }
    if (p > kMaxDigits) {
        s = std::max(0, s - (p - kMaxDigits));
        p = kMaxDigits;
    }
    return {std::max(p, 1), s};
}

namespace {

// The sum of two signed magnitudes that cannot overflow: its sign and magnitude.
std::pair<bool, u128> signedSum(u128 m, bool mNegative, u128 n, bool nNegative)
{
    if (mNegative == nNegative)
        return {mNegative, m + n};
    if (m >= n)
        return {mNegative, m - n};
    return {nNegative, n - m};
}

} // namespace

std::optional<Decimal> decimalArithmetic(DecimalOp op, const Decimal& a, const Decimal& b, DecimalType to, bool round)
{
    const bool na = a.units < 0, nb = b.units < 0;
    // Operands already at the result's scale whose result cannot pass 128 bits: no alignment or rounding.
    if ((op == DecimalOp::Add || op == DecimalOp::Subtract) && a.scale == to.scale && b.scale == to.scale) {
        const u128 m = magnitude(a.units), n = magnitude(b.units);
        if (m < kLimit && n < kLimit) {
            const bool nNegative = op == DecimalOp::Add ? nb : !nb;
            const auto [negative, r] = signedSum(m, na, n, nNegative);
            return finish(negative && r != 0, U256::of(r), to.scale, to.precision);
        }
    }
    // Operands below 2^64 brought to a common scale at most 18 digits up stay below 10^38: aligned
    // without 256-bit work.
    if (op == DecimalOp::Add || op == DecimalOp::Subtract) {
        const int s = std::max(a.scale, b.scale);
        u128 m = magnitude(a.units), n = magnitude(b.units);
        if ((m >> 64) == 0 && (n >> 64) == 0 && s - a.scale <= 18 && s - b.scale <= 18) {
            m *= pow10(s - a.scale);
            n *= pow10(s - b.scale);
            const bool nNegative = op == DecimalOp::Add ? nb : !nb;
            const auto [negative, r] = signedSum(m, na, n, nNegative);
            U256 v = U256::of(r);
            rescale(v, s, to.scale, true);
            return finish(negative && !v.isZero(), v, to.scale, to.precision);
        }
    }
    if (op == DecimalOp::Multiply && a.scale + b.scale == to.scale) {
        const u128 m = magnitude(a.units), n = magnitude(b.units);
        if ((m >> 64) == 0 && (n >> 64) == 0) {
            const u128 r = m * n;
            return finish(na != nb && r != 0, U256::of(r), to.scale, to.precision);
        }
    }
    U256 x = U256::of(magnitude(a.units)), y = U256::of(magnitude(b.units));
    switch (op) {
    case DecimalOp::Add:
    case DecimalOp::Subtract: {
        const int s = std::max(a.scale, b.scale);
        rescale(x, a.scale, s, false); // at most 76 digits: no overflow
        rescale(y, b.scale, s, false);
        const bool yNegative = op == DecimalOp::Add ? nb : !nb;
        U256 r;
        bool negative = na;
        if (na == yNegative) {
            r = add(x, y);
        } else if (compare(x, y) >= 0) {
            r = sub(x, y);
        } else {
            r = sub(y, x);
            negative = yNegative;
        }
        rescale(r, s, to.scale, true);
        return finish(negative && !r.isZero(), r, to.scale, to.precision);
    }
    case DecimalOp::Multiply: {
        U256 r = mul(magnitude(a.units), magnitude(b.units));
        if (!rescale(r, a.scale + b.scale, to.scale, round))
            return std::nullopt;
        return finish(na != nb && !r.isZero(), r, to.scale, to.precision);
    }
    case DecimalOp::Divide: {
        // a / b at to.scale: a * 10^(to.scale + b.scale - a.scale) / b, rounded or cut.
        const int e = to.scale + b.scale - a.scale;
        if (!rescale(x, 0, std::max(e, 0), false))
            return std::nullopt;
        u128 rem = 0;
        const u128 d = magnitude(b.units);
        U256 q = divide(x, d, rem);
        if (e >= 0) {
            if (round && rem >= d - rem)
                q = add(q, U256::of(1));
        } else {
            rescale(q, -e, 0, round);
        }
        return finish(na != nb && !q.isZero(), q, to.scale, to.precision);
    }
    case DecimalOp::Modulo: {
        const int s = std::max(a.scale, b.scale);
        rescale(x, a.scale, s, false);
        rescale(y, b.scale, s, false);
        if (!y.fits128())
            return std::nullopt;
        u128 rem = 0;
        divide(x, y.low(), rem);
        U256 r = U256::of(rem);
        rescale(r, s, to.scale, true);
        return finish(na && !r.isZero(), r, to.scale, to.precision);
    }
    }
    return std::nullopt;
}

int compareDecimal(const Decimal& a, const Decimal& b)
{
    if (a.scale == b.scale)
        return a.units < b.units ? -1 : a.units > b.units ? 1 : 0;
    const bool na = a.units < 0, nb = b.units < 0;
    if (na != nb)
        return na ? -1 : 1;
    const int s = std::max(a.scale, b.scale);
    U256 x = U256::of(magnitude(a.units)), y = U256::of(magnitude(b.units));
    rescale(x, a.scale, s, false);
    rescale(y, b.scale, s, false);
    const int c = compare(x, y);
    return na ? -c : c;
}

namespace {

// A decimal text taken apart: sign, digits before the point without leading
// zeros, digits after it without trailing zeros.
struct DecimalParts {
    bool negative = false;
    QStringView whole;
    QStringView fraction;
};

bool split(QStringView t, DecimalParts& out)
{
    qsizetype i = 0, n = t.size();
    while (i < n && t[i] == u' ')
        ++i;
    while (n > i && t[n - 1] == u' ')
        --n;
    if (i < n && (t[i] == u'-' || t[i] == u'+'))
        out.negative = t[i++] == u'-';
    const qsizetype start = i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9')
        ++i;
    qsizetype wholeStart = start;
    while (wholeStart < i && t[wholeStart] == u'0')
        ++wholeStart;
    out.whole = t.mid(wholeStart, i - wholeStart);
    bool any = i > start;
    if (i < n && t[i] == u'.') {
        const qsizetype f = ++i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        qsizetype end = i;
        any = any || end > f;
        while (end > f && t[end - 1] == u'0')
            --end;
        out.fraction = t.mid(f, end - f);
    }
    if (i != n || !any)
        return false;
    if (out.whole.isEmpty() && out.fraction.isEmpty())
        out.negative = false; // -0 is 0
    return true;
}

} // namespace

int compareDecimalText(QStringView a, QStringView b)
{
    DecimalParts x, y;
    const bool okA = split(a, x), okB = split(b, y);
    if (!okA || !okB) {
        if (okA != okB)
            return okA ? -1 : 1;
        return a.compare(b);
    }
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    int c = 0;
    if (x.whole.size() != y.whole.size())
        c = x.whole.size() < y.whole.size() ? -1 : 1;
    else if ((c = x.whole.compare(y.whole)) == 0)
        c = x.fraction.compare(y.fraction);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return x.negative ? -c : c;
}

} // namespace dbserver

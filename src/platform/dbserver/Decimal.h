#pragma once

// Exact fixed-point numbers for decimal, numeric, money and smallmoney.
//
// A value is a 128-bit integer of at most 38 digits (`units`) and the number of
// those digits after the point (`scale`): 12.50 is {1250, 2}. In SQLite such a
// value is TEXT with exactly its type's scale ("12.50", money "7.9000"), which
// SQLite keeps as it is; columns are declared `TEXT COLLATE TDEC` and the
// translator compares and sorts decimal expressions under TDEC, which orders by
// value (compareDecimalText). The client receives the text. Arithmetic runs on
// the integer through the t_d* functions with the result precision and scale
// of decimalResult; what does not fit is Msg 8115, never a changed value.

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace dbserver {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

struct Decimal {
    Int128 units = 0;
    int scale = 0;

    // Text of digits with an optional sign and point, blanks around it
    // ("-12.5", "+.5", "7."). More digits after the point than fit in 38 are
    // rounded away; nullopt for other text or more than 38 digits before it.
    static std::optional<Decimal> parse(QStringView text);
    // The same of UTF-8 text; nullopt for any character beyond ASCII (a caller reads such text as a string).
    static std::optional<Decimal> parseAscii(std::string_view text);
    static Decimal fromInt(qint64 n) { return {n, 0}; }
    // nullopt for a value that is not finite or beyond 38 digits.
    static std::optional<Decimal> fromDouble(double d, int scale);

    QString toString() const;
    // The same text written into `buf` (at most 41 characters, not terminated); a view of it.
    std::string_view toChars(char (&buf)[48]) const;
    double toDouble() const;
    bool isNegative() const { return units < 0; }
    // Digits before the point (at least 1) and in all.
    int integerDigits() const;

    // The value with `scale` digits after the point, rounded half away from
    // zero (or cut toward zero); nullopt when it needs more than 38 digits.
    std::optional<Decimal> rescaled(int scale, bool round = true) const;
    // Whether it fits a decimal(precision, its scale).
    bool fits(int precision) const;
    // Whether it has digits other than zeros past `scale` digits after the point.
    bool dropsDigits(int scale) const;
};

// The precision and scale of a decimal type.
struct DecimalType {
    int precision = 18;
    int scale = 0;
};

enum class DecimalOp { Add, Subtract, Multiply, Divide, Modulo };

// The type of a op b as the server gives it: precision and scale from the
// operands', at most 38 digits, the scale cut first.
DecimalType decimalResult(DecimalOp op, DecimalType a, DecimalType b);

// a op b at the scale `to.scale`, rounded half away from zero (or, for * and /, cut toward zero);
// nullopt when the result has more than `to.precision` digits. Division by zero is the caller's to catch.
std::optional<Decimal> decimalArithmetic(DecimalOp op, const Decimal& a, const Decimal& b, DecimalType to,
                                         bool round = true);

// Whether a op b, worked out exactly, has digits other than zeros past `scale` digits after the point.
bool decimalResultDropsDigits(DecimalOp op, const Decimal& a, const Decimal& b, int scale);

int compareDecimal(const Decimal& a, const Decimal& b);
// Orders two decimal texts by value; text that is not a number sorts after numbers, by its characters.
int compareDecimalText(QStringView a, QStringView b);

} // namespace dbserver

#pragma once
// Amounts of money held as a whole number of cents (tables keep them in N 19.2
// fields). Rounding is always half away from zero.
#include <QString>
#include <QMetaType>
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemk::base {

class Money {
public:
    constexpr Money() = default;

    static constexpr Money fromCents(std::int64_t cents) { Money m; m.cents_ = cents; return m; }
    // Rounds to the nearest cent, halves away from zero (0.005 gives 0.01, -0.005 gives -0.01).
    // The decimal value the double stands for is used (1.005 gives 1.01).
    static Money fromDouble(double value);

    // Text typed by a user or read from a file: "1.234,56", "1234,56", "1234.56",
    // "1,234.56", "-5", "5-", " 12,3 ". When both "." and "," occur, the last one is
    // the decimal mark and the other separates thousands; a single "," or a single "."
    // is the decimal mark; a mark that occurs several times alone separates thousands
    // ("1.234.567"). More than two decimals are rounded. Empty or blank text gives
    // zero. Anything else ("R$ 10", "1,2,3.4.5") gives nothing.
    static std::optional<Money> parse(QStringView text);

    // The exact text of a dBASE numeric field: right-aligned in width, "." before
    // the decimals, "-" before the first digit ("     1234.56", "     -5.00"). With
    // decimals 0 the cents are rounded away. A value that does not fit gives width
    // asterisks.
    std::string toFieldText(int width, int decimals = 2) const;
    // Reads a numeric field's text (blanks around it, empty means zero); nothing
    // when the text is not a number. More decimals than two are rounded.
    static std::optional<Money> fromFieldText(std::string_view text);

    // Plain text "1234.56" / "-0.05" (no thousands marks), for logs of amounts in
    // files and for tests.
    QString toPlainString() const;

    constexpr std::int64_t cents() const { return cents_; }
    double toDouble() const { return static_cast<double>(cents_) / 100.0; }
    constexpr bool isZero() const { return cents_ == 0; }
    constexpr bool isNegative() const { return cents_ < 0; }
    constexpr Money abs() const { return fromCents(cents_ < 0 ? -cents_ : cents_); }

    constexpr Money operator-() const { return fromCents(-cents_); }
    constexpr Money operator+(Money o) const { return fromCents(cents_ + o.cents_); }
    constexpr Money operator-(Money o) const { return fromCents(cents_ - o.cents_); }
    constexpr Money& operator+=(Money o) { cents_ += o.cents_; return *this; }
    constexpr Money& operator-=(Money o) { cents_ -= o.cents_; return *this; }
    template <std::integral I>
    constexpr Money operator*(I n) const { return fromCents(cents_ * static_cast<std::int64_t>(n)); }
    // Multiplication by a factor (a rate, a percentage), rounded to the cent.
    Money operator*(double factor) const;

    constexpr auto operator<=>(const Money&) const = default;
    constexpr bool operator==(const Money&) const = default;

private:
    std::int64_t cents_ = 0;
};

// Division that yields 0 when the divisor is zero (report and export arithmetic).
double safeDiv(double a, double b);
// An amount divided by a number, rounded to the cent; zero for a zero divisor.
Money safeDiv(Money a, double divisor);
// The ratio of two amounts; zero for a zero divisor.
double safeDiv(Money a, Money b);

} // namespace pemk::base

Q_DECLARE_METATYPE(pemk::base::Money)

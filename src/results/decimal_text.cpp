/*
 * Turns a double into the text of a printed figure by rounding its decimal digits as characters,
 * so no binary arithmetic can shift a tie. The number form is read back from that same text, so
 * the two cannot disagree.
 */
#include "results/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace owl {

std::string decimalText(double value, int decimals, bool sign)
{
    if (!std::isfinite(value)) {
        return "....";
    }
    decimals = decimals < 0 ? 0 : decimals;
    // The shortest digits that read back as this double, written out without an exponent.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    std::string digits(buffer, result.ptr);
    std::size_t dot = digits.find('.');
    if (dot == std::string::npos) {
        dot = digits.size();
        digits += '.';
    }
    // With one decimal, 424.25 becomes "424.2500"; the digit at `keep` is the 5, so "424.2" goes
    // up to "424.3".
    digits.append(static_cast<std::size_t>(decimals) + 1, '0'); // room for the digit that decides
    const std::size_t keep = dot + 1 + static_cast<std::size_t>(decimals);
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        std::size_t i = digits.size();
        bool carry = true;
        while (carry && i-- > 0) {
            if (digits[i] == '.') {
                continue;
            }
            carry = digits[i] == '9';
            digits[i] = carry ? '0' : static_cast<char>(digits[i] + 1);
        }
        // A carry left after the first digit needs a new place: 9.96 to one decimal is cut to
        // "9.9", turns to "0.0" and becomes "10.0".
        if (carry) {
            digits.insert(digits.begin(), '1');
        }
    }
    if (decimals == 0) {
        digits.pop_back(); // the dot
    }
    // Tested after rounding, so -0.04 at one decimal gives "0.0" without a minus.
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if (zero) {
        return digits;
    }
    if (value < 0) {
        return "-" + digits;
    }
    return sign ? "+" + digits : digits;
}

double roundedHalfAway(double value, int decimals)
{
    if (!std::isfinite(value)) {
        return value;
    }
    return std::strtod(decimalText(value, decimals).c_str(), nullptr);
}

} // namespace owl

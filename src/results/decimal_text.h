#pragma once

#include <string>

namespace owl {

// The one rounding rule of every printed figure: the value's shortest decimal form (the digits that
// read back as the same double, so 424.25 and 0.15 are the ties they look like) rounded half away
// from zero to `decimals` places. A figure that rounds to zero carries no sign; `sign` puts a '+'
// before a positive one. A value that is not finite prints as "....".
std::string decimalText(double value, int decimals, bool sign = false);
// The number decimalText prints.
double roundedHalfAway(double value, int decimals);

} // namespace owl

// "%.0f" and "%.2f" texts of a number, the same as printf gives them, for the panels that
// format a dozen numbers at every refresh: printf's general conversion costs more than the
// rest of such a panel.
#pragma once

#include <string>

namespace vardle {

// The text of "%.Nf" (N = decimals, 0 to 4) of v, with suffix appended: the exact binary
// value rounded to nearest with halves to even, as printf rounds. Values outside the common
// range (negative, negative zero, NaN, infinities, 2^50 and above) are printed by printf
// itself.
std::string fixedText(double v, int decimals, const char* suffix = "");

}  // namespace vardle

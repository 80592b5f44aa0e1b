// A number as a console line shows it: the fewest significant digits that
// read back as the same t_float, so a refused 3600.001 never shows as its
// own bound 3600, and 0.3 still shows as 0.3.
#pragma once

#include <m_pd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orba {

struct Digits {
    char text[32];
};

inline Digits digits(t_float v)
{
    Digits d{};
    if (!std::isfinite(v)) {
        std::snprintf(d.text, sizeof d.text, "%g", static_cast<double>(v));
        return d;
    }
    for (int precision = 1; precision <= 17; precision++) {
        std::snprintf(d.text, sizeof d.text, "%.*g", precision, static_cast<double>(v));
        if (static_cast<t_float>(std::strtod(d.text, nullptr)) == v) break;
    }
    return d;
}

}  // namespace orba

// Elementary functions correctly rounded, for the test programs that compare
// a Windows build with this machine's bit for bit (orbalib_digests,
// orbalib_samples_rounded): MinGW's libm (x87 fsin, fyl2x ..., msvcrt's) and
// glibc's each round some results otherwise than the other, so that a
// difference could not tell the library's own arithmetic from the system's.
// Every call of these functions in such a program is sent here (ld --wrap,
// CMakeLists.txt), computed in 113-bit quad precision (GCC's libquadmath)
// and rounded once to double. The library itself uses the system's; what
// that changes, scripts/windows.sh reports.
#include <quadmath.h>

extern "C" {

double __wrap_sin(double x) { return static_cast<double>(sinq(x)); }
double __wrap_cos(double x) { return static_cast<double>(cosq(x)); }
void __wrap_sincos(double x, double* s, double* c)
{
    *s = static_cast<double>(sinq(x));
    *c = static_cast<double>(cosq(x));
}
double __wrap_tan(double x) { return static_cast<double>(tanq(x)); }
double __wrap_asin(double x) { return static_cast<double>(asinq(x)); }
double __wrap_acos(double x) { return static_cast<double>(acosq(x)); }
double __wrap_atan(double x) { return static_cast<double>(atanq(x)); }
double __wrap_atan2(double y, double x) { return static_cast<double>(atan2q(y, x)); }
double __wrap_exp(double x) { return static_cast<double>(expq(x)); }
double __wrap_log(double x) { return static_cast<double>(logq(x)); }
double __wrap_log10(double x) { return static_cast<double>(log10q(x)); }
double __wrap_pow(double x, double y) { return static_cast<double>(powq(x, y)); }
double __wrap_hypot(double x, double y) { return static_cast<double>(hypotq(x, y)); }
double __wrap_cabs(__complex__ double z) { return static_cast<double>(hypotq(__real__ z, __imag__ z)); }
__complex__ double __wrap_cexp(__complex__ double z)
{
    const __float128 m = expq(__real__ z);
    __complex__ double r;
    __real__ r = static_cast<double>(m * cosq(__imag__ z));
    __imag__ r = static_cast<double>(m * sinq(__imag__ z));
    return r;
}

}

/*
 * Implements the Math routines. Each public function widens its double arguments to long double,
 * computes through a few anonymous-namespace helpers and rounds the result back to double. The
 * helpers cover tolerance tests, integer and real powers, atan2-based inverse trigonometry,
 * exponential-based hyperbolic functions and a log1p-based inverse sinh, and several functions
 * reuse them: ArcSec and ArcCsc apply ArcCosExt and ArcSinExt to 1/x, CotH, SecH and CscH take
 * reciprocals, and DoubleDecliningBalance calls PowerExt. In this file only ToInt32OrRaise (used
 * by Ceil and Floor) and Ensure (on inverted bounds) raise anything. RandomRange and RandG draw
 * their numbers from SysRandom.
 */
#include "script/library/fs_MathRoutines.h"

#include "script/library/fs_library.h"
#include "script/runtime/fs_sysfuncs.h"
#include "value/fs_errors.h"

#include <cmath>
#include <limits>

namespace pt::fs_Math {

namespace {

using Ext = long double;

constexpr Ext kPi = 3.141592653589793238462643383279502884L;
constexpr Ext kInf = std::numeric_limits<Ext>::infinity();
// The default tolerance of SameValue and IsZero.
constexpr Ext kResolution = 1E-16L;

// The file named in assertion failures of this file's checks.
constexpr const char* kFile = "fs_MathRoutines.cpp";

bool IsZeroExt(Ext a, Ext epsilon = 0) {
    // An epsilon of 0 selects kResolution. A negative epsilon is kept as given, and then fabs(a)
    // <= epsilon is false for every a.
    if (epsilon == 0) epsilon = kResolution;
    return std::fabs(a) <= epsilon;
}

bool SameValueExt(Ext a, Ext b, Ext epsilon = 0) {
    // Equal values are the same even where their difference is not a number (infinities).
    if (a == b) return true;
    // The default tolerance scales with the smaller magnitude and never drops below kResolution.
    // Example: for a = 1e10 and b = 1e10 + 1e-7, the tolerance is 1e10 * 1e-16 = 1e-6, which
    // exceeds the difference, so the two are the same.
    if (epsilon == 0)
        epsilon = std::fmax(std::fmin(std::fabs(a), std::fabs(b)) * kResolution, kResolution);
    // Subtracts the smaller value from the larger. If either value is NaN, the difference is NaN
    // and the comparison is false, so NaN is never the same as anything, including itself.
    return (a > b ? a - b : b - a) <= epsilon;
}

Ext IntPowerExt(Ext base, int64_t exponent) {
    // The magnitude is taken as unsigned. Every caller passes a value within the 32-bit range (an
    // int32_t, or PowerExt's value checked against 2147483647), so negating it cannot overflow.
    uint64_t n = exponent < 0 ? static_cast<uint64_t>(-exponent) : static_cast<uint64_t>(exponent);
    Ext result = 1;
    Ext square = base;
    // Binary exponentiation: each pass uses one bit of n. For exponent 5 (binary 101), result
    // becomes base on the first pass, square becomes base^2 and then base^4, and the third pass
    // gives base^5.
    while (n != 0) {
        if (n & 1) result *= square;
        n >>= 1;
        // Skips the squaring after the last bit, because that square would never be used.
        if (n != 0) square *= square;
    }
    // A negative exponent inverts the product at the end. A zero base therefore gives 1/0, which
    // is infinity.
    return exponent < 0 ? 1 / result : result;
}

Ext PowerExt(Ext base, Ext exponent) {
    // Any exponent of 0 yields 1, whatever the base, including NaN.
    if (exponent == 0) return 1;
    // A zero base is handled here so that log2(0) is never reached for positive exponents.
    if (base == 0 && exponent > 0) return 0;
    // Integral exponents within the 32-bit range use the exact product, so a negative base still
    // gets a real result: Power(-2, 3) is -8. The exp2/log2 form below gives NaN for any negative
    // base.
    if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647)
        return IntPowerExt(base, static_cast<int64_t>(exponent));
    return std::exp2(exponent * std::log2(base));
}

Ext ArcTan2Ext(Ext y, Ext x) {
    return std::atan2(y, x);
}
Ext ArcCosExt(Ext x) {
    // For |x| > 1 the square root is NaN, and so is the result. Otherwise atan2 places the angle
    // in 0..π by the sign of x: x = -1 gives atan2(0, -1) = π.
    return ArcTan2Ext(std::sqrt(1 - x * x), x);
}
Ext ArcSinExt(Ext x) {
    return ArcTan2Ext(x, std::sqrt(1 - x * x));
}

Ext CoshExt(Ext x) {
    // Any |x| up to 1E-16 returns exactly 1.
    if (IsZeroExt(x)) return 1;
    return (std::exp(x) + std::exp(-x)) / 2;
}
Ext SinhExt(Ext x) {
    // Any |x| up to 1E-16 returns exactly 0, so CscH(1e-20) divides by zero and yields infinity.
    if (IsZeroExt(x)) return 0;
    return (std::exp(x) - std::exp(-x)) / 2;
}
Ext TanhExt(Ext x) {
    if (IsZeroExt(x)) return 0;
    const Ext ep = std::exp(x), em = std::exp(-x);
    // Past the extended range both exponentials overflow one way; the limit is the sign.
    if (std::isinf(ep) || std::isinf(em)) return x > 0 ? 1 : -1;
    return (ep - em) / (ep + em);
}

// ln(X + sqrt(X^2 + 1)), odd.
Ext ArcSinhExt(Ext x) {
    const Ext a = std::fabs(x);
    // Returns an infinite argument unchanged, because a * a / (1 + sqrt(a * a + 1)) would be
    // infinity over infinity, which is NaN.
    if (std::isinf(a)) return x;
    // sqrt(a² + 1) - 1 equals a² / (1 + sqrt(a² + 1)), so log1p of the sum is ln(a + sqrt(a² + 1))
    // without cancellation. For a = 1e-20 the argument is about 1e-20, and so is the result.
    // Working on |x| and restoring the sign afterwards keeps the function odd.
    const Ext r = std::log1p(a + a * a / (1 + std::sqrt(a * a + 1)));
    return x < 0 ? -r : r;
}

} // namespace

int32_t ToInt32OrRaise(long double integral) {
    // The test is negated so that NaN, which fails both comparisons, raises too. Infinities and
    // values such as Ceil(2147483647.5) = 2147483648 fall outside the range and raise.
    if (!(integral >= -2147483648.0L && integral <= 2147483647.0L))
        RaiseError(kEInvalidOp, "Invalid floating point operation");
    return static_cast<int32_t>(integral);
}

// ---- trigonometry and angles
// ----------------------------------------------------------------------

double ArcCos(double x) {
    return static_cast<double>(ArcCosExt(x));
}
double ArcSin(double x) {
    return static_cast<double>(ArcSinExt(x));
}
double ArcTan2(double y, double x) {
    return static_cast<double>(ArcTan2Ext(y, x));
}
double Tan(double x) {
    return static_cast<double>(std::tan(static_cast<Ext>(x)));
}
double Cotan(double x) {
    return static_cast<double>(1 / std::tan(static_cast<Ext>(x)));
}
double Secant(double x) {
    return static_cast<double>(1 / std::cos(static_cast<Ext>(x)));
}
double Cosecant(double x) {
    return static_cast<double>(1 / std::sin(static_cast<Ext>(x)));
}

double Hypot(double x, double y) {
    Ext a = std::fabs(static_cast<Ext>(x)), b = std::fabs(static_cast<Ext>(y));
    // Checked before the swap: otherwise Hypot(infinity, NaN) would return the infinity below
    // instead of NaN.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    if (a < b) std::swap(a, b);
    // a is the larger magnitude; 0 and infinity would make the quotient not a number.
    if (a == 0 || std::isinf(a)) return static_cast<double>(a);
    const Ext q = b / a;
    // Dividing by the larger magnitude keeps q at most 1, so q * q cannot overflow. For x = 3 and
    // y = 4: a = 4, q = 0.75, and 4 * sqrt(1.5625) = 5.
    return static_cast<double>(a * std::sqrt(1 + q * q));
}

double RadToDeg(double radians) {
    return static_cast<double>(radians * (180 / kPi));
}
double RadToGrad(double radians) {
    return static_cast<double>(radians * (200 / kPi));
}
double RadToCycle(double radians) {
    return static_cast<double>(radians / (2 * kPi));
}
double DegToRad(double degrees) {
    return static_cast<double>(degrees * (kPi / 180));
}
double DegToGrad(double degrees) {
    return static_cast<double>(degrees * (400.0L / 360.0L));
}
double DegToCycle(double degrees) {
    return static_cast<double>(degrees / 360.0L);
}
double GradToRad(double grads) {
    return static_cast<double>(grads * (kPi / 200));
}
double GradToDeg(double grads) {
    return static_cast<double>(grads * 0.9L);
}
double GradToCycle(double grads) {
    return static_cast<double>(grads / 400.0L);
}
double CycleToRad(double cycles) {
    return static_cast<double>(cycles * (2 * kPi));
}
double CycleToDeg(double cycles) {
    return static_cast<double>(cycles * 360.0L);
}
double CycleToGrad(double cycles) {
    return static_cast<double>(cycles * 400.0L);
}

// ---- hyperbolic functions and inverses
// ------------------------------------------------------------

double Cosh(double x) {
    return static_cast<double>(CoshExt(x));
}
double Sinh(double x) {
    return static_cast<double>(SinhExt(x));
}
double Tanh(double x) {
    return static_cast<double>(TanhExt(x));
}
double CotH(double x) {
    return static_cast<double>(1 / TanhExt(x));
}
double SecH(double x) {
    return static_cast<double>(1 / CoshExt(x));
}
double CscH(double x) {
    return static_cast<double>(1 / SinhExt(x));
}

double ArcCot(double x) {
    // Arguments within 1E-16 of zero, of either sign, give π/2 before 1/x is formed.
    if (IsZeroExt(x)) return static_cast<double>(kPi / 2);
    return static_cast<double>(std::atan(1 / static_cast<Ext>(x)));
}
double ArcSec(double x) {
    // Near zero the result is infinity. For 0 < |x| < 1, 1/x lies outside -1..1 and ArcCosExt
    // yields NaN.
    if (IsZeroExt(x)) return std::numeric_limits<double>::infinity();
    return static_cast<double>(ArcCosExt(1 / static_cast<Ext>(x)));
}
double ArcCsc(double x) {
    if (IsZeroExt(x)) return std::numeric_limits<double>::infinity();
    return static_cast<double>(ArcSinExt(1 / static_cast<Ext>(x)));
}

// The inverse hyperbolic functions are the logarithms of their definitions, written as
// ln(1 + y) with y computed directly: the plain forms lose every digit near their zero
// (ArcSinh(1E-20) would be 0) and the odd ones cancel for negative arguments.
double ArcCosh(double x) {
    // ln(X + (X + 1) * sqrt((X - 1) / (X + 1))), NaN below 1
    const Ext e = x;
    // Using (e - 1) * (e + 1) instead of e * e - 1 keeps precision near 1, and x = 1 gives
    // log1p(0) = 0.
    return static_cast<double>(std::log1p((e - 1) + std::sqrt((e - 1) * (e + 1))));
}
double ArcSinh(double x) {
    return static_cast<double>(ArcSinhExt(x));
}
double ArcTanh(double x) {
    // At ±1 the default tolerance is max(1E-16, 1E-16), and neighbouring doubles near 1 are about
    // 1.1E-16 or 2.2E-16 apart, so only exactly ±1 takes these branches.
    if (SameValueExt(x, 1)) return std::numeric_limits<double>::infinity();
    if (SameValueExt(x, -1)) return -std::numeric_limits<double>::infinity();
    // ln((1 + X) / (1 - X)) / 2
    const Ext e = x;
    // (1 + x) / (1 - x) equals 1 + 2x / (1 - x). For x = 0.5, log1p(2) / 2 = ln 3 / 2 ≈ 0.549. For
    // |x| > 1 the log1p argument is below -1, so the result is NaN.
    return static_cast<double>(std::log1p(2 * e / (1 - e)) / 2);
}
double ArcCotH(double x) {
    if (SameValueExt(x, 1)) return std::numeric_limits<double>::infinity();
    if (SameValueExt(x, -1)) return -std::numeric_limits<double>::infinity();
    // ln((X + 1) / (X - 1)) / 2
    const Ext e = x;
    // (x + 1) / (x - 1) equals 1 + 2 / (x - 1). For x = 3, log1p(1) / 2 ≈ 0.347. For |x| < 1, x =
    // 0.5 gives log1p(-4), which is NaN.
    return static_cast<double>(std::log1p(2 / (e - 1)) / 2);
}
double ArcSecH(double x) {
    if (IsZeroExt(x)) return std::numeric_limits<double>::infinity();
    if (SameValueExt(x, 1)) return 0;
    // ln((sqrt(1 - X^2) + 1) / X)
    const Ext e = x;
    // The quotient minus 1 is regrouped over e. For x = 0.6: sqrt(0.4 * 1.6) = 0.8, (0.8 + 0.4) /
    // 0.6 = 2, and log1p(2) = ln 3.
    return static_cast<double>(std::log1p((std::sqrt((1 - e) * (1 + e)) + 1 - e) / e));
}
double ArcCscH(double x) {
    // ln(sqrt(1/X^2 + 1) + 1/X) is ArcSinh(1/X)
    return static_cast<double>(ArcSinhExt(1 / static_cast<Ext>(x)));
}

// ---- logarithms, powers, rounding
// -----------------------------------------------------------------

double LnXP1(double x) {
    return static_cast<double>(std::log1p(static_cast<Ext>(x)));
}
double Log10(double x) {
    return static_cast<double>(std::log10(static_cast<Ext>(x)));
}
double Log2(double x) {
    return static_cast<double>(std::log2(static_cast<Ext>(x)));
}
double LogN(double base, double x) {
    return static_cast<double>(std::log(static_cast<Ext>(x)) / std::log(static_cast<Ext>(base)));
}
double IntPower(double base, int32_t exponent) {
    return static_cast<double>(IntPowerExt(base, exponent));
}
double Power(double base, double exponent) {
    return static_cast<double>(PowerExt(base, exponent));
}
double Ldexp(double x, int32_t p) {
    // scalbn multiplies by 2^p in long double without a pow call: Ldexp(3, 2) is 12.
    return static_cast<double>(std::scalbn(static_cast<Ext>(x), p));
}
int32_t Ceil(double x) {
    return ToInt32OrRaise(std::ceil(static_cast<Ext>(x)));
}
int32_t Floor(double x) {
    return ToInt32OrRaise(std::floor(static_cast<Ext>(x)));
}

// ---- minimum, maximum, selection, ranges
// ----------------------------------------------------------

int32_t Min(int32_t a, int32_t b) {
    return a < b ? a : b;
}
int64_t Min64(int64_t a, int64_t b) {
    return a < b ? a : b;
}
double MinFloat(double a, double b) {
    // If either value is NaN, the comparison is false and b is returned. MaxFloat behaves the same
    // way.
    return a < b ? a : b;
}
int32_t Max(int32_t a, int32_t b) {
    return a > b ? a : b;
}
int64_t Max64(int64_t a, int64_t b) {
    return a > b ? a : b;
}
double MaxFloat(double a, double b) {
    return a > b ? a : b;
}
int32_t IfThen(bool value, int32_t ifTrue, int32_t ifFalse) {
    return value ? ifTrue : ifFalse;
}
int64_t IfThen64(bool value, int64_t ifTrue, int64_t ifFalse) {
    return value ? ifTrue : ifFalse;
}
double IfThenDouble(bool value, double ifTrue, double ifFalse) {
    return value ? ifTrue : ifFalse;
}
bool InRange(int32_t value, int32_t min, int32_t max) {
    return min <= value && value <= max;
}
bool InRange64(int64_t value, int64_t min, int64_t max) {
    return min <= value && value <= max;
}
bool InRangeFloat(double value, double min, double max) {
    return min <= value && value <= max;
}

namespace {
template <class T> T Ensure(T value, T min, T max, int line) {
    // Inverted bounds raise an assertion failure that reports this file and the caller's line.
    // Equal bounds are valid and return that bound.
    if (min > max) RaiseAssertionFailed(kFile, line);
    if (value < min) return min;
    if (value > max) return max;
    return value;
}
} // namespace

int32_t EnsureRange(int32_t value, int32_t min, int32_t max) {
    // __LINE__ expands here, so an assertion failure names this wrapper's line rather than the
    // template's.
    return Ensure(value, min, max, __LINE__);
}
int64_t EnsureRange64(int64_t value, int64_t min, int64_t max) {
    return Ensure(value, min, max, __LINE__);
}
double EnsureRangeDouble(double value, double min, double max) {
    return Ensure(value, min, max, __LINE__);
}

// ---- comparisons
// ------------------------------------------------------------------------------------

bool IsNan(double value) {
    return std::isnan(value);
}
bool IsInfinite(double value) {
    return std::isinf(value);
}
bool SameValue(double a, double b, double epsilon) {
    return SameValueExt(a, b, epsilon);
}
bool IsZero(double a, double epsilon) {
    return IsZeroExt(a, epsilon);
}

// ---- random numbers, depreciation
// ---------------------------------------------------------------------

int32_t RandomRange(int32_t from, int32_t to) {
    // The span can exceed the 32-bit range (RandomRange(-2e9, 2e9)).
    const int64_t low = from < to ? from : to;
    const int64_t span = (from < to ? to : from) - low;
    // Equal bounds return that bound without drawing a number. Swapped bounds work the same as
    // ordered ones.
    if (span == 0) return from;
    // The product can round up to span itself, which is never drawn.
    const auto step = static_cast<int64_t>(SysRandom() * static_cast<double>(span));
    // Clamping the step to span - 1 excludes the higher bound. For from = 1 and to = 3: low is 1,
    // span is 2, and steps 0 or 1 give 1 or 2.
    return static_cast<int32_t>(low + (step < span ? step : span - 1));
}

// Uses the polar form of the Box-Muller transform. Pairs of points in the square from -1 to 1 are
// drawn until one lands strictly inside the unit circle; then u * sqrt(-2 ln s / s) is a standard
// normal value, which is scaled by stdDev and shifted by mean. The companion value from v is
// discarded.
double RandG(double mean, double stdDev) {
    Ext u, s;
    do {
        u = 2 * static_cast<Ext>(SysRandom()) - 1;
        const Ext v = 2 * static_cast<Ext>(SysRandom()) - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0); // s = 0 would divide 0 by 0
    return static_cast<double>(mean + stdDev * u * std::sqrt(-2 * std::log(s) / s));
}

double DoubleDecliningBalance(double cost, double salvage, int32_t life, int32_t period) {
    // Returns 0 for a period outside 1..life, a life below 1, or a cost not above salvage.
    if (period < 1 || life < period || life < 1 || cost <= salvage) return 0;
    // A life of 1 or 2 writes off cost minus salvage in the first period and nothing after that.
    if (life <= 2) return period == 1 ? static_cast<double>(static_cast<Ext>(cost) - salvage) : 0;
    // The rate is 2 / life. For cost 1000, salvage 100, life 5 and period 2: f is 0.4, v is 1000 *
    // 0.6 = 600, and r is 240.
    const Ext f = 2.0L / life;
    const Ext v = cost * PowerExt(1 - f, period - 1);
    Ext r = f * v;
    // The cap keeps the remaining book value from dropping below salvage. Once v is below salvage,
    // the cap turns negative and is clamped to 0.
    if (r > v - salvage) r = v - salvage;
    if (r < 0) r = 0;
    return static_cast<double>(r);
}

} // namespace pt::fs_Math

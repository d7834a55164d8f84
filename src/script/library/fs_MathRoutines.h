// The routines behind the "Math" functions of the library (module fs_Math) and the angle
// conversions it shares with the unit conversions (fs_JclUnitConv registers the same routines
// under its own prototypes). Every floating routine computes in long double (the x86-64 80-bit
// extended type) and rounds to double only for its result.
//
// Outside a function's domain the floating routines yield the IEEE result (NaN or an infinity:
// ArcCos(2), Log10(-1), Cotan(0)) and raise nothing; a routine whose result is an integer raises
// EInvalidOp "Invalid floating point operation" when the value is not finite or does not fit
// (Ceil(1e300), Floor(NaN)). See docs/library.md.
#pragma once

#include <cstdint>

namespace pt::fs_Math {

// ---- trigonometry and angles --------------------------------------------------------------------
double ArcCos(double x);
double ArcSin(double x);
double ArcTan2(double y, double x);
double Tan(double x);
double Cotan(double x);
double Secant(double x);
double Cosecant(double x);
double Hypot(double x, double y);
double RadToDeg(double radians);
double RadToGrad(double radians);
double RadToCycle(double radians);
double DegToRad(double degrees);
double DegToGrad(double degrees);
double DegToCycle(double degrees);
double GradToRad(double grads);
double GradToDeg(double grads);
double GradToCycle(double grads);
double CycleToRad(double cycles);
double CycleToDeg(double cycles);
double CycleToGrad(double cycles);

// ---- hyperbolic functions and inverses
// -----------------------------------------------------------
double Cosh(double x);
double Sinh(double x);
double Tanh(double x);
double CotH(double x);
double SecH(double x);
double CscH(double x);
double ArcCot(double x);
double ArcSec(double x);
double ArcCsc(double x);
double ArcCosh(double x);
double ArcSinh(double x);
double ArcTanh(double x);
double ArcCotH(double x);
double ArcSecH(double x);
double ArcCscH(double x);

// ---- logarithms, powers, rounding
// ----------------------------------------------------------------
double LnXP1(double x);
double Log10(double x);
double Log2(double x);
double LogN(double base, double x);
double IntPower(double base, int32_t exponent);
double Power(double base, double exponent);
double Ldexp(double x, int32_t p);
int32_t Ceil(double x);
int32_t Floor(double x);

// ---- minimum, maximum, selection, ranges
// ---------------------------------------------------------
int32_t Min(int32_t a, int32_t b);
int64_t Min64(int64_t a, int64_t b);
double MinFloat(double a, double b); // Min_single, Min_double, Min_extended
int32_t Max(int32_t a, int32_t b);
int64_t Max64(int64_t a, int64_t b);
double MaxFloat(double a, double b); // Max_single, Max_double, Max_extended
int32_t IfThen(bool value, int32_t ifTrue, int32_t ifFalse);
int64_t IfThen64(bool value, int64_t ifTrue, int64_t ifFalse);
double IfThenDouble(bool value, double ifTrue, double ifFalse);
bool InRange(int32_t value, int32_t min, int32_t max);
bool InRange64(int64_t value, int64_t min, int64_t max);
bool InRangeFloat(double value, double min, double max);
// AMin > AMax raises the assertion failure.
int32_t EnsureRange(int32_t value, int32_t min, int32_t max);
int64_t EnsureRange64(int64_t value, int64_t min, int64_t max);
double EnsureRangeDouble(double value, double min, double max);

// ---- comparisons (the Single and Double forms use the same routines)
// ------------------------------
bool IsNan(double value);
bool IsInfinite(double value);
// Epsilon 0 selects the default tolerance: max(1E-16, 1E-16 * min(|A|, |B|)).
bool SameValue(double a, double b, double epsilon);
// Epsilon 0 selects the default tolerance 1E-16.
bool IsZero(double a, double epsilon);

// ---- random numbers, depreciation
// ---------------------------------------------------------------- The process's generator (the
// system functions' Random).
int32_t RandomRange(int32_t from, int32_t to);
double RandG(double mean, double stdDev);
double DoubleDecliningBalance(double cost, double salvage, int32_t life, int32_t period);

// An integral value as a 32-bit integer; EInvalidOp when it is not finite or does not fit.
int32_t ToInt32OrRaise(long double integral);

} // namespace pt::fs_Math

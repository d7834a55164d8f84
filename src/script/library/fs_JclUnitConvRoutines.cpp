/*
 * Implements the numeric routines that the unit-conversion module registers: a rounded percentage,
 * conversions among five temperature scales, and degrees-minutes-seconds in both directions. Each
 * temperature routine first rejects input below its scale's absolute zero through
 * CheckAbsoluteZero, then computes in long double and narrows to double once. The
 * degrees-minutes-seconds readers share DmsToDegExt, and DegToDmsStr formats the seconds through
 * FloatToStrF with a new FormatSettings.
 */
#include "script/library/fs_JclUnitConvRoutines.h"

#include "script/library/fs_MathRoutines.h"
#include "script/library/fs_library.h"
#include "script/runtime/fs_format.h"
#include "value/fs_errors.h"

#include <cmath>
#include <cstdlib>

namespace pt::fs_JclUnitConv {

namespace {

using Ext = long double;

// Names this source in the assertion report that MakePercentage raises.
constexpr const char* kFile = "fs_JclUnitConvRoutines.cpp";

// The offsets between the scales are the doubles a script writes (273.15, 459.67, 491.67), so
// that a scale's zero written in a script converts to exactly 0 K.
//
// Absolute zero of each scale. The check compares the argument with the double nearest to the
// scale's zero, so the zero itself, written in a script, is accepted.
constexpr double kZeroCelsius = -273.15;
constexpr double kZeroFahrenheit = -459.67;
constexpr double kZeroKelvin = 0;
constexpr double kZeroRankine = 0;
// This is -273.15 times 0.8, the Celsius zero expressed on this scale.
constexpr double kZeroReaumur = -218.52;

// Only strictly lower values raise, so the zero itself passes; a NaN compares false and is let
// through.
void CheckAbsoluteZero(double t, double zero) {
    if (t < zero) RaiseError(kEMathError, "Temperature can not be below Absolute Zero!");
}

} // namespace

// A zero max raises an assertion failure before the division. Rounding uses the current mode, by
// default to nearest with ties to even: step 1 of max 8 is 12.5 and gives 12, and step 3 of max 8
// is 37.5 and gives 38. Results outside 32 bits raise in ToInt32OrRaise.
int32_t MakePercentage(int32_t step, int32_t max) {
    if (max == 0) RaiseAssertionFailed(kFile, __LINE__);
    // The quotient of two 32-bit integers is exact enough in the extended type for the tie test.
    return fs_Math::ToInt32OrRaise(std::nearbyint(static_cast<Ext>(step) * 100 / max));
}

// ---- temperatures
// ------------------------------------------------------------------------------------

double CelsiusToFahrenheit(double t) {
    CheckAbsoluteZero(t, kZeroCelsius);
    // The 1.8L literal lifts the product into long double, so the sum is rounded to double only
    // once.
    return static_cast<double>(t * 1.8L + 32);
}
double CelsiusToKelvin(double t) {
    CheckAbsoluteZero(t, kZeroCelsius);
    return static_cast<double>(t + 273.15);
}
double CelsiusToRankine(double t) {
    CheckAbsoluteZero(t, kZeroCelsius);
    // The scale's zero maps to exactly 0 instead of to the computed sum.
    if (t == kZeroCelsius) return 0;
    return static_cast<double>((t * 1.8L + 32) + 459.67);
}
double CelsiusToReaumur(double t) {
    CheckAbsoluteZero(t, kZeroCelsius);
    return static_cast<double>(t * 0.8L);
}
double FahrenheitToCelsius(double t) {
    CheckAbsoluteZero(t, kZeroFahrenheit);
    return static_cast<double>((t - 32) * 5 / 9.0L);
}
double FahrenheitToKelvin(double t) {
    CheckAbsoluteZero(t, kZeroFahrenheit);
    return static_cast<double>((t - 32) * 5 / 9.0L + 273.15);
}
double FahrenheitToRankine(double t) {
    CheckAbsoluteZero(t, kZeroFahrenheit);
    return static_cast<double>(t + 459.67);
}
double FahrenheitToReaumur(double t) {
    CheckAbsoluteZero(t, kZeroFahrenheit);
    return static_cast<double>((t - 32) / 2.25L);
}
double KelvinToCelsius(double t) {
    CheckAbsoluteZero(t, kZeroKelvin);
    return static_cast<double>(t - 273.15);
}
double KelvinToFahrenheit(double t) {
    CheckAbsoluteZero(t, kZeroKelvin);
    return static_cast<double>((t - 273.15) * 1.8L + 32);
}
double KelvinToRankine(double t) {
    CheckAbsoluteZero(t, kZeroKelvin);
    return static_cast<double>(t * 1.8L);
}
double KelvinToReaumur(double t) {
    CheckAbsoluteZero(t, kZeroKelvin);
    return static_cast<double>((t - 273.15) * 0.8L);
}
double RankineToCelsius(double t) {
    CheckAbsoluteZero(t, kZeroRankine);
    return static_cast<double>((t - 491.67) / 1.8L);
}
double RankineToFahrenheit(double t) {
    CheckAbsoluteZero(t, kZeroRankine);
    return static_cast<double>(t - 459.67);
}
double RankineToKelvin(double t) {
    CheckAbsoluteZero(t, kZeroRankine);
    return static_cast<double>(t / 1.8L);
}
double RankineToReaumur(double t) {
    CheckAbsoluteZero(t, kZeroRankine);
    return static_cast<double>((t - 491.67) / 2.25L);
}
double ReaumurToCelsius(double t) {
    CheckAbsoluteZero(t, kZeroReaumur);
    return static_cast<double>(t * 1.25L);
}
double ReaumurToFahrenheit(double t) {
    CheckAbsoluteZero(t, kZeroReaumur);
    return static_cast<double>(t * 2.25L + 32);
}
double ReaumurToKelvin(double t) {
    CheckAbsoluteZero(t, kZeroReaumur);
    return static_cast<double>(t * 1.25L + 273.15);
}
double ReaumurToRankine(double t) {
    CheckAbsoluteZero(t, kZeroReaumur);
    return static_cast<double>(t * 2.25L + 491.67);
}

// ---- degrees, minutes, seconds
// ---------------------------------------------------------------------

namespace {
Ext DmsToDegExt(int32_t d, int32_t m, double s) {
    // NaN seconds fail the check too.
    if (m < 0 || m > 60 || !(s >= 0 && s <= 60))
        RaiseError(kEMathError, "Domain check failure in JclMath");
    // The sign comes from d alone, so (-10, 30, 0) gives -10.5. A negative angle with zero degrees
    // cannot be expressed, since (0, 30, 0) gives +0.5.
    const Ext r = std::fabs(static_cast<Ext>(d)) + m / 60.0L + s / 3600.0L;
    return d < 0 ? -r : r;
}
} // namespace

double DmsToDeg(int32_t d, int32_t m, double s) {
    return static_cast<double>(DmsToDegExt(d, m, s));
}
double DmsToRad(int32_t d, int32_t m, double s) {
    return fs_Math::DegToRad(static_cast<double>(DmsToDegExt(d, m, s)));
}

std::string DegToDmsStr(double degrees, uint32_t secondPrecision) {
    const Ext a = std::fabs(static_cast<Ext>(degrees));
    // Degrees beyond the 32-bit range raise in ToInt32OrRaise.
    const int32_t d = fs_Math::ToInt32OrRaise(std::trunc(a));
    // For 10.5, d is 10, minutes is 30, m is 30 and seconds is 0, written as 10° 30' 0.000" with
    // the default precision of 3.
    const Ext minutes = (a - d) * 60;
    const auto m = static_cast<int32_t>(minutes); // 0..59
    const Ext seconds = (minutes - m) * 60;
    std::string out;
    // The sign belongs to the whole angle: -0.5 is written -0° 30' 0.000".
    if (degrees < 0) out += '-';
    out += std::to_string(d);
    out += "\xC2\xB0 "; // the degree sign U+00B0 in UTF-8
    out += std::to_string(m);
    out += "' ";
    // A precision above 18 is capped at 18 decimals before FloatToStrF is called.
    const int decimals = secondPrecision > 18 ? 18 : static_cast<int>(secondPrecision);
    out += FloatToStrF(static_cast<double>(seconds), TFloatFormat::ffFixed, 18, decimals,
                       FormatSettings());
    out += '"';
    return out;
}

} // namespace pt::fs_JclUnitConv

// The routines behind the "Unit conversion" functions of the library (module fs_JclUnitConv).
// They compute in long double (the x86-64 80-bit extended type) and round to double for the
// result. The angle conversions are fs_Math's routines (fs_MathRoutines.h).
//
// Errors: a temperature below its scale's absolute zero raises EMathError "Temperature can not
// be below Absolute Zero!"; minutes or seconds outside 0..60 raise EMathError "Domain check
// failure in JclMath"; a percentage of Max = 0 raises the assertion failure. See docs/library.md.
#pragma once

#include <cstdint>
#include <string>

namespace pt::fs_JclUnitConv {

inline constexpr const char* kEMathError = "EMathError";

// Step * 100 / Max rounded half to even.
int32_t MakePercentage(int32_t step, int32_t max);

double CelsiusToFahrenheit(double t);
double CelsiusToKelvin(double t);
double CelsiusToRankine(double t);
double CelsiusToReaumur(double t);
double FahrenheitToCelsius(double t);
double FahrenheitToKelvin(double t);
double FahrenheitToRankine(double t);
double FahrenheitToReaumur(double t);
double KelvinToCelsius(double t);
double KelvinToFahrenheit(double t);
double KelvinToRankine(double t);
double KelvinToReaumur(double t);
double RankineToCelsius(double t);
double RankineToFahrenheit(double t);
double RankineToKelvin(double t);
double RankineToReaumur(double t);
double ReaumurToCelsius(double t);
double ReaumurToFahrenheit(double t);
double ReaumurToKelvin(double t);
double ReaumurToRankine(double t);

double DmsToDeg(int32_t d, int32_t m, double s);
double DmsToRad(int32_t d, int32_t m, double s);
// Degrees, U+00B0, minutes, "'", seconds with secondPrecision decimals (at most 18), '"'.
std::string DegToDmsStr(double degrees, uint32_t secondPrecision);

// Conversions by a fixed factor: Times multiplies, Over divides.
template <long double Factor> double Times(double x) {
    return static_cast<double>(x * Factor);
}
template <long double Factor> double Over(double x) {
    return static_cast<double>(x / Factor);
}

} // namespace pt::fs_JclUnitConv

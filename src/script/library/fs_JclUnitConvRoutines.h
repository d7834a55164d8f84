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

// Conversions by a fixed factor, Num / Den (the decimal factor written as a fraction: the
// quotient rounds to the same long double as the decimal literal, and not every compiler
// takes a floating-point template argument). Times multiplies, Over divides.
template <int64_t Num, int64_t Den> inline constexpr long double kFactor =
    static_cast<long double>(Num) / static_cast<long double>(Den);
template <int64_t Num, int64_t Den> double Times(double x) {
    return static_cast<double>(x * kFactor<Num, Den>);
}
template <int64_t Num, int64_t Den> double Over(double x) {
    return static_cast<double>(x / kFactor<Num, Den>);
}

} // namespace pt::fs_JclUnitConv

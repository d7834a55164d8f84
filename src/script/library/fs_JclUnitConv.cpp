/*
 * Registers the unit-conversion routines as script functions. Each entry of kFunctions pairs a
 * Pascal-style declaration string with the C++ routine that implements it, and the same array
 * feeds both the module object and its descriptor. Temperature, percentage and
 * degrees-minutes-seconds entries call routines from fs_JclUnitConvRoutines, the angle entries
 * reuse fs_Math's routines, and the linear conversions instantiate Times or Over with an integer
 * numerator and denominator as template arguments. The static_assert after the table stops the
 * build if an entry is added or removed without updating the expected count. MakePercentage is
 * registered under two script names, both declared with the same parameters.
 */
#include "script/library/fs_JclUnitConv.h"

#include "script/library/fs_JclUnitConvRoutines.h"
#include "script/library/fs_MathRoutines.h"

namespace pt::fs_JclUnitConv {

namespace {

// clang-format off
constexpr TfsLibraryFunction kFunctions[] = {
    LibraryFunction<"function HowAOneLinerCanBiteYou(const Step, Max: Longint): Longint", MakePercentage>(),
    LibraryFunction<"function MakePercentage(const Step, Max: Longint): Longint", MakePercentage>(),
    LibraryFunction<"function CelsiusToFahrenheit(const Temperature: Float): Float", CelsiusToFahrenheit>(),
    LibraryFunction<"function CelsiusToKelvin(const Temperature: Float): Float", CelsiusToKelvin>(),
    LibraryFunction<"function CelsiusToRankine(const Temperature: Float): Float", CelsiusToRankine>(),
    LibraryFunction<"function CelsiusToReaumur(const Temperature: Float): Float", CelsiusToReaumur>(),
    LibraryFunction<"function FahrenheitToCelsius(const Temperature: Float): Float", FahrenheitToCelsius>(),
    LibraryFunction<"function FahrenheitToKelvin(const Temperature: Float): Float", FahrenheitToKelvin>(),
    LibraryFunction<"function FahrenheitToRankine(const Temperature: Float): Float", FahrenheitToRankine>(),
    LibraryFunction<"function FahrenheitToReaumur(const Temperature: Float): Float", FahrenheitToReaumur>(),
    LibraryFunction<"function KelvinToCelsius(const Temperature: Float): Float", KelvinToCelsius>(),
    LibraryFunction<"function KelvinToFahrenheit(const Temperature: Float): Float", KelvinToFahrenheit>(),
    LibraryFunction<"function KelvinToRankine(const Temperature: Float): Float", KelvinToRankine>(),
    LibraryFunction<"function KelvinToReaumur(const Temperature: Float): Float", KelvinToReaumur>(),
    LibraryFunction<"function RankineToCelsius(const Temperature: Float): Float", RankineToCelsius>(),
    LibraryFunction<"function RankineToFahrenheit(const Temperature: Float): Float", RankineToFahrenheit>(),
    LibraryFunction<"function RankineToKelvin(const Temperature: Float): Float", RankineToKelvin>(),
    LibraryFunction<"function RankineToReaumur(const Temperature: Float): Float", RankineToReaumur>(),
    LibraryFunction<"function ReaumurToCelsius(const Temperature: Float): Float", ReaumurToCelsius>(),
    LibraryFunction<"function ReaumurToFahrenheit(const Temperature: Float): Float", ReaumurToFahrenheit>(),
    LibraryFunction<"function ReaumurToKelvin(const Temperature: Float): Float", ReaumurToKelvin>(),
    LibraryFunction<"function ReaumurToRankine(const Temperature: Float): Float", ReaumurToRankine>(),
    LibraryFunction<"function CycleToDeg(const Cycles: Float): Float", fs_Math::CycleToDeg>(),
    LibraryFunction<"function CycleToGrad(const Cycles: Float): Float", fs_Math::CycleToGrad>(),
    LibraryFunction<"function CycleToRad(const Cycles: Float): Float", fs_Math::CycleToRad>(),
    LibraryFunction<"function DegToCycle(const Degrees: Float): Float", fs_Math::DegToCycle>(),
    LibraryFunction<"function DegToGrad(const Degrees: Float): Float", fs_Math::DegToGrad>(),
    LibraryFunction<"function DegToRad(const Degrees: Float): Float", fs_Math::DegToRad>(),
    LibraryFunction<"function GradToCycle(const Grads: Float): Float", fs_Math::GradToCycle>(),
    LibraryFunction<"function GradToDeg(const Grads: Float): Float", fs_Math::GradToDeg>(),
    LibraryFunction<"function GradToRad(const Grads: Float): Float", fs_Math::GradToRad>(),
    LibraryFunction<"function RadToCycle(const Radians: Float): Float", fs_Math::RadToCycle>(),
    LibraryFunction<"function RadToDeg(const Radians: Float): Float", fs_Math::RadToDeg>(),
    LibraryFunction<"function RadToGrad(const Radians: Float): Float", fs_Math::RadToGrad>(),
    LibraryFunction<"function DmsToDeg(const D, M: Integer; const S: Float): Float", DmsToDeg>(),
    LibraryFunction<"function DmsToRad(const D, M: Integer; const S: Float): Float", DmsToRad>(),
    LibraryFunction<"function DegToDmsStr(const Degrees: Float; const SecondPrecision: Cardinal = 3): string", DegToDmsStr>(),
    LibraryFunction<"function CmToInch(const Cm: Float): Float", Over<254, 100>>(),
    LibraryFunction<"function InchToCm(const Inch: Float): Float", Times<254, 100>>(),
    LibraryFunction<"function FeetToMetre(const Feet: Float): Float", Times<3048, 10000>>(),
    LibraryFunction<"function MetreToFeet(const Metre: Float): Float", Over<3048, 10000>>(),
    LibraryFunction<"function YardToMetre(const Yard: Float): Float", Times<9144, 10000>>(),
    LibraryFunction<"function MetreToYard(const Metre: Float): Float", Over<9144, 10000>>(),
    LibraryFunction<"function NmToKm(const Nm: Float): Float", Times<1852, 1000>>(),
    LibraryFunction<"function KmToNm(const Km: Float): Float", Over<1852, 1000>>(),
    LibraryFunction<"function KmToSm(const Km: Float): Float", Over<1609344, 1000000>>(),
    LibraryFunction<"function SmToKm(const Sm: Float): Float", Times<1609344, 1000000>>(),
    LibraryFunction<"function LitreToGalUs(const Litre: Float): Float", Over<3785411784, 1000000000>>(),
    LibraryFunction<"function GalUsToLitre(const GalUs: Float): Float", Times<3785411784, 1000000000>>(),
    LibraryFunction<"function GalUsToGalCan(const GalUs: Float): Float", Over<12009499255, 10000000000>>(),
    LibraryFunction<"function GalCanToGalUs(const GalCan: Float): Float", Times<12009499255, 10000000000>>(),
    LibraryFunction<"function GalUsToGalUk(const GalUs: Float): Float", Over<120095045385, 100000000000>>(),
    LibraryFunction<"function GalUkToGalUs(const GalUk: Float): Float", Times<120095045385, 100000000000>>(),
    LibraryFunction<"function LitreToGalCan(const Litre: Float): Float", Over<454609, 100000>>(),
    LibraryFunction<"function GalCanToLitre(const GalCan: Float): Float", Times<454609, 100000>>(),
    LibraryFunction<"function LitreToGalUk(const Litre: Float): Float", Over<454609, 100000>>(),
    LibraryFunction<"function GalUkToLitre(const GalUk: Float): Float", Times<454609, 100000>>(),
    LibraryFunction<"function KgToLb(const Kg: Float): Float", Over<45359237, 100000000>>(),
    LibraryFunction<"function LbToKg(const Lb: Float): Float", Times<45359237, 100000000>>(),
    LibraryFunction<"function KgToOz(const Kg: Float): Float", Times<352739619496, 10000000000>>(),
    LibraryFunction<"function OzToKg(const Oz: Float): Float", Over<352739619496, 10000000000>>(),
    LibraryFunction<"function CwtUsToKg(const Cwt: Float): Float", Times<4535924, 100000>>(),
    LibraryFunction<"function CwtUkToKg(const Cwt: Float): Float", Times<5080235, 100000>>(),
    LibraryFunction<"function KaratToKg(const Karat: Float): Float", Times<2, 10000>>(),
    LibraryFunction<"function KgToCwtUs(const Kg: Float): Float", Over<4535924, 100000>>(),
    LibraryFunction<"function KgToCwtUk(const Kg: Float): Float", Over<5080235, 100000>>(),
    LibraryFunction<"function KgToKarat(const Kg: Float): Float", Over<2, 10000>>(),
    LibraryFunction<"function KgToSton(const Kg: Float): Float", Over<9071847, 10000>>(),
    LibraryFunction<"function KgToLton(const Kg: Float): Float", Over<1016047, 1000>>(),
    LibraryFunction<"function StonToKg(const Ston: Float): Float", Times<9071847, 10000>>(),
    LibraryFunction<"function LtonToKg(const Lton: Float): Float", Times<1016047, 1000>>(),
    LibraryFunction<"function QrUsToKg(const Qr: Float): Float", Times<1134, 100>>(),
    LibraryFunction<"function QrUkToKg(const Qr: Float): Float", Times<127, 10>>(),
    LibraryFunction<"function KgToQrUs(const Kg: Float): Float", Over<1134, 100>>(),
    LibraryFunction<"function KgToQrUk(const Kg: Float): Float", Over<127, 10>>(),
    LibraryFunction<"function PascalToBar(const Pa: Float): Float", Over<1000000, 10>>(),
    LibraryFunction<"function PascalToAt(const Pa: Float): Float", Over<980665, 10>>(),
    LibraryFunction<"function PascalToTorr(const Pa: Float): Float", Over<1333224, 10000>>(),
    LibraryFunction<"function BarToPascal(const Bar: Float): Float", Times<1000000, 10>>(),
    LibraryFunction<"function AtToPascal(const At: Float): Float", Times<980665, 10>>(),
    LibraryFunction<"function TorrToPascal(const Torr: Float): Float", Times<1333224, 10000>>(),
    LibraryFunction<"function KnotToMs(const Knot: Float): Float", Times<514444444444, 1000000000000>>(),
    LibraryFunction<"function HpElectricToWatt(const HpE: Float): Float", Times<7460, 10>>(),
    LibraryFunction<"function HpMetricToWatt(const HpM: Float): Float", Times<7354988, 10000>>(),
    LibraryFunction<"function MsToKnot(const Ms: Float): Float", Over<514444444444, 1000000000000>>(),
    LibraryFunction<"function WattToHpElectric(const W: Float): Float", Over<7460, 10>>(),
    LibraryFunction<"function WattToHpMetric(const W: Float): Float", Over<7354988, 10000>>(),
};
// clang-format on
static_assert(std::size(kFunctions) == 87, "fs_JclUnitConv registers 87 functions");

// The descriptor that Info hands out, built from the module name, the shared category string and
// the same kFunctions array the constructor uses. The descriptor and every module object therefore
// describe one set of functions in one order. Any change to the table shows up in both without
// further edits here.
const TfsLibraryModuleInfo kInfo{"fs_JclUnitConv", kCategory, kFunctions};

} // namespace

// Passes the script, the category and the function table to TfsLibraryModule and adds nothing of
// its own. Every registration detail therefore lives in kFunctions. Changing a function's
// declaration or target means editing its table entry, plus the count in the static_assert when
// entries come or go.
TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, kFunctions) {}

// Returns a reference to the namespace-scope kInfo rather than building a descriptor per call, so
// every caller sees the same object with the name "fs_JclUnitConv", the "Unit conversion" category
// and the functions in table order.
const TfsLibraryModuleInfo& Info() {
    return kInfo;
}

} // namespace pt::fs_JclUnitConv

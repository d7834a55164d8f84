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
    LibraryFunction<"function CmToInch(const Cm: Float): Float", Over<2.54L>>(),
    LibraryFunction<"function InchToCm(const Inch: Float): Float", Times<2.54L>>(),
    LibraryFunction<"function FeetToMetre(const Feet: Float): Float", Times<0.3048L>>(),
    LibraryFunction<"function MetreToFeet(const Metre: Float): Float", Over<0.3048L>>(),
    LibraryFunction<"function YardToMetre(const Yard: Float): Float", Times<0.9144L>>(),
    LibraryFunction<"function MetreToYard(const Metre: Float): Float", Over<0.9144L>>(),
    LibraryFunction<"function NmToKm(const Nm: Float): Float", Times<1.852L>>(),
    LibraryFunction<"function KmToNm(const Km: Float): Float", Over<1.852L>>(),
    LibraryFunction<"function KmToSm(const Km: Float): Float", Over<1.609344L>>(),
    LibraryFunction<"function SmToKm(const Sm: Float): Float", Times<1.609344L>>(),
    LibraryFunction<"function LitreToGalUs(const Litre: Float): Float", Over<3.785411784L>>(),
    LibraryFunction<"function GalUsToLitre(const GalUs: Float): Float", Times<3.785411784L>>(),
    LibraryFunction<"function GalUsToGalCan(const GalUs: Float): Float", Over<1.2009499255L>>(),
    LibraryFunction<"function GalCanToGalUs(const GalCan: Float): Float", Times<1.2009499255L>>(),
    LibraryFunction<"function GalUsToGalUk(const GalUs: Float): Float", Over<1.20095045385L>>(),
    LibraryFunction<"function GalUkToGalUs(const GalUk: Float): Float", Times<1.20095045385L>>(),
    LibraryFunction<"function LitreToGalCan(const Litre: Float): Float", Over<4.54609L>>(),
    LibraryFunction<"function GalCanToLitre(const GalCan: Float): Float", Times<4.54609L>>(),
    LibraryFunction<"function LitreToGalUk(const Litre: Float): Float", Over<4.54609L>>(),
    LibraryFunction<"function GalUkToLitre(const GalUk: Float): Float", Times<4.54609L>>(),
    LibraryFunction<"function KgToLb(const Kg: Float): Float", Over<0.45359237L>>(),
    LibraryFunction<"function LbToKg(const Lb: Float): Float", Times<0.45359237L>>(),
    LibraryFunction<"function KgToOz(const Kg: Float): Float", Times<35.2739619496L>>(),
    LibraryFunction<"function OzToKg(const Oz: Float): Float", Over<35.2739619496L>>(),
    LibraryFunction<"function CwtUsToKg(const Cwt: Float): Float", Times<45.35924L>>(),
    LibraryFunction<"function CwtUkToKg(const Cwt: Float): Float", Times<50.80235L>>(),
    LibraryFunction<"function KaratToKg(const Karat: Float): Float", Times<0.0002L>>(),
    LibraryFunction<"function KgToCwtUs(const Kg: Float): Float", Over<45.35924L>>(),
    LibraryFunction<"function KgToCwtUk(const Kg: Float): Float", Over<50.80235L>>(),
    LibraryFunction<"function KgToKarat(const Kg: Float): Float", Over<0.0002L>>(),
    LibraryFunction<"function KgToSton(const Kg: Float): Float", Over<907.1847L>>(),
    LibraryFunction<"function KgToLton(const Kg: Float): Float", Over<1016.047L>>(),
    LibraryFunction<"function StonToKg(const Ston: Float): Float", Times<907.1847L>>(),
    LibraryFunction<"function LtonToKg(const Lton: Float): Float", Times<1016.047L>>(),
    LibraryFunction<"function QrUsToKg(const Qr: Float): Float", Times<11.34L>>(),
    LibraryFunction<"function QrUkToKg(const Qr: Float): Float", Times<12.7L>>(),
    LibraryFunction<"function KgToQrUs(const Kg: Float): Float", Over<11.34L>>(),
    LibraryFunction<"function KgToQrUk(const Kg: Float): Float", Over<12.7L>>(),
    LibraryFunction<"function PascalToBar(const Pa: Float): Float", Over<100000.0L>>(),
    LibraryFunction<"function PascalToAt(const Pa: Float): Float", Over<98066.5L>>(),
    LibraryFunction<"function PascalToTorr(const Pa: Float): Float", Over<133.3224L>>(),
    LibraryFunction<"function BarToPascal(const Bar: Float): Float", Times<100000.0L>>(),
    LibraryFunction<"function AtToPascal(const At: Float): Float", Times<98066.5L>>(),
    LibraryFunction<"function TorrToPascal(const Torr: Float): Float", Times<133.3224L>>(),
    LibraryFunction<"function KnotToMs(const Knot: Float): Float", Times<0.514444444444L>>(),
    LibraryFunction<"function HpElectricToWatt(const HpE: Float): Float", Times<746.0L>>(),
    LibraryFunction<"function HpMetricToWatt(const HpM: Float): Float", Times<735.4988L>>(),
    LibraryFunction<"function MsToKnot(const Ms: Float): Float", Over<0.514444444444L>>(),
    LibraryFunction<"function WattToHpElectric(const W: Float): Float", Over<746.0L>>(),
    LibraryFunction<"function WattToHpMetric(const W: Float): Float", Over<735.4988L>>(),
};
// clang-format on
static_assert(std::size(kFunctions) == 87, "fs_JclUnitConv registers 87 functions");

const TfsLibraryModuleInfo kInfo{"fs_JclUnitConv", kCategory, kFunctions};

} // namespace

TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, kFunctions) {}

const TfsLibraryModuleInfo& Info() {
    return kInfo;
}

} // namespace pt::fs_JclUnitConv

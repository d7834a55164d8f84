/*
 * Publishes the Math routines as script functions. A constant table pairs each Pascal-style
 * prototype with the routine from fs_MathRoutines.h that runs it, and that one table feeds both
 * the TF constructor and Info(). Several prototypes share a routine: Cot, Sec and Csc reuse Cotan,
 * Secant and Cosecant, and the Min_, Max_, IsNan, SameValue and IsZero variants each map to a
 * single double routine. The static_assert pins the table at 79 entries, so adding or removing a
 * row without updating the count stops the build.
 */
#include "script/library/fs_Math.h"

#include "script/library/fs_MathRoutines.h"

namespace pt::fs_Math {

namespace {

// The Single and Double forms share the routine of the Extended form: every form computes in
// the extended type, with the same default tolerances.
// clang-format off
constexpr TfsLibraryFunction kFunctions[] = {
    LibraryFunction<"function ArcCos(const X: Extended): Extended", ArcCos>(),
    LibraryFunction<"function ArcSin(const X: Extended): Extended", ArcSin>(),
    LibraryFunction<"function ArcTan2(const Y, X: Extended): Extended", ArcTan2>(),
    LibraryFunction<"function Tan(const X: Extended): Extended", Tan>(),
    LibraryFunction<"function Cotan(const X: Extended): Extended", Cotan>(),
    LibraryFunction<"function Secant(const X: Extended): Extended", Secant>(),
    LibraryFunction<"function Cosecant(const X: Extended): Extended", Cosecant>(),
    LibraryFunction<"function Hypot(const X, Y: Extended): Extended", Hypot>(),
    LibraryFunction<"function RadToDeg(const Radians: Extended): Extended", RadToDeg>(),
    LibraryFunction<"function RadToGrad(const Radians: Extended): Extended", RadToGrad>(),
    LibraryFunction<"function RadToCycle(const Radians: Extended): Extended", RadToCycle>(),
    LibraryFunction<"function DegToRad(const Degrees: Extended): Extended", DegToRad>(),
    LibraryFunction<"function DegToGrad(const Degrees: Extended): Extended", DegToGrad>(),
    LibraryFunction<"function DegToCycle(const Degrees: Extended): Extended", DegToCycle>(),
    LibraryFunction<"function GradToRad(const Grads: Extended): Extended", GradToRad>(),
    LibraryFunction<"function GradToDeg(const Grads: Extended): Extended", GradToDeg>(),
    LibraryFunction<"function GradToCycle(const Grads: Extended): Extended", GradToCycle>(),
    LibraryFunction<"function CycleToRad(const Cycles: Extended): Extended", CycleToRad>(),
    LibraryFunction<"function CycleToDeg(const Cycles: Extended): Extended", CycleToDeg>(),
    LibraryFunction<"function CycleToGrad(const Cycles: Extended): Extended", CycleToGrad>(),
    LibraryFunction<"function Cot(const X: Extended): Extended", Cotan>(),
    LibraryFunction<"function Sec(const X: Extended): Extended", Secant>(),
    LibraryFunction<"function Csc(const X: Extended): Extended", Cosecant>(),
    LibraryFunction<"function Cosh(const X: Extended): Extended", Cosh>(),
    LibraryFunction<"function Sinh(const X: Extended): Extended", Sinh>(),
    LibraryFunction<"function Tanh(const X: Extended): Extended", Tanh>(),
    LibraryFunction<"function CotH(const X: Extended): Extended", CotH>(),
    LibraryFunction<"function SecH(const X: Extended): Extended", SecH>(),
    LibraryFunction<"function CscH(const X: Extended): Extended", CscH>(),
    LibraryFunction<"function ArcCot(const X: Extended): Extended", ArcCot>(),
    LibraryFunction<"function ArcSec(const X: Extended): Extended", ArcSec>(),
    LibraryFunction<"function ArcCsc(const X: Extended): Extended", ArcCsc>(),
    LibraryFunction<"function ArcCosh(const X: Extended): Extended", ArcCosh>(),
    LibraryFunction<"function ArcSinh(const X: Extended): Extended", ArcSinh>(),
    LibraryFunction<"function ArcTanh(const X: Extended): Extended", ArcTanh>(),
    LibraryFunction<"function ArcCotH(const X: Extended): Extended", ArcCotH>(),
    LibraryFunction<"function ArcSecH(const X: Extended): Extended", ArcSecH>(),
    LibraryFunction<"function ArcCscH(const X: Extended): Extended", ArcCscH>(),
    LibraryFunction<"function LnXP1(const X: Extended): Extended", LnXP1>(),
    LibraryFunction<"function Log10(const X: Extended): Extended", Log10>(),
    LibraryFunction<"function Log2(const X: Extended): Extended", Log2>(),
    LibraryFunction<"function LogN(const Base, X: Extended): Extended", LogN>(),
    LibraryFunction<"function IntPower(const Base: Extended; const Exponent: Integer): Extended", IntPower>(),
    LibraryFunction<"function Power(const Base, Exponent: Extended): Extended", Power>(),
    LibraryFunction<"function Ldexp(const X: Extended; const P: Integer): Extended", Ldexp>(),
    LibraryFunction<"function Ceil(const X: Extended): Integer", Ceil>(),
    LibraryFunction<"function Floor(const X: Extended): Integer", Floor>(),
    LibraryFunction<"function Min(const A, B: Integer): Integer", Min>(),
    LibraryFunction<"function Min64(const A, B: Int64): Int64", Min64>(),
    LibraryFunction<"function Min_single(const A, B: Single): Single", MinFloat>(),
    LibraryFunction<"function Min_double(const A, B: Double): Double", MinFloat>(),
    LibraryFunction<"function Min_extended(const A, B: Extended): Extended", MinFloat>(),
    LibraryFunction<"function Max(const A, B: Integer): Integer", Max>(),
    LibraryFunction<"function Max64(const A, B: Int64): Int64", Max64>(),
    LibraryFunction<"function Max_single(const A, B: Single): Single", MaxFloat>(),
    LibraryFunction<"function Max_double(const A, B: Double): Double", MaxFloat>(),
    LibraryFunction<"function Max_extended(const A, B: Extended): Extended", MaxFloat>(),
    LibraryFunction<"function RandG(Mean, StdDev: Extended): Extended", RandG>(),
    LibraryFunction<"function IsNan(const AValue: Extended): Boolean", IsNan>(),
    LibraryFunction<"function IsNan2(const AValue: Double): Boolean", IsNan>(),
    LibraryFunction<"function IsNan3(const AValue: Single): Boolean", IsNan>(),
    LibraryFunction<"function IsInfinite(const AValue: Double): Boolean", IsInfinite>(),
    LibraryFunction<"function SameValue(const A, B: Extended; Epsilon: Extended = 0): Boolean", SameValue>(),
    LibraryFunction<"function SameValue2(const A, B: Double; Epsilon: Double = 0): Boolean", SameValue>(),
    LibraryFunction<"function SameValue3(const A, B: Single; Epsilon: Single = 0): Boolean", SameValue>(),
    LibraryFunction<"function IsZero(const A: Extended; Epsilon: Extended = 0): Boolean", IsZero>(),
    LibraryFunction<"function IsZero2(const A: Double; Epsilon: Double = 0): Boolean", IsZero>(),
    LibraryFunction<"function IsZero3(const A: Single; Epsilon: Single = 0): Boolean", IsZero>(),
    LibraryFunction<"function IfThen(AValue: Boolean; const ATrue: Integer; const AFalse: Integer = 0): Integer", IfThen>(),
    LibraryFunction<"function IfThen64(AValue: Boolean; const ATrue: Int64; const AFalse: Int64 = 0): Int64", IfThen64>(),
    LibraryFunction<"function IfThen_double(AValue: Boolean; const ATrue: Double; const AFalse: Double = 0.0): Double", IfThenDouble>(),
    LibraryFunction<"function RandomRange(const AFrom, ATo: Integer): Integer", RandomRange>(),
    LibraryFunction<"function InRange(const AValue, AMin, AMax: Integer): Boolean", InRange>(),
    LibraryFunction<"function InRange64(const AValue, AMin, AMax: Int64): Boolean", InRange64>(),
    LibraryFunction<"function InRange2(const AValue, AMin, AMax: Double): Boolean", InRangeFloat>(),
    LibraryFunction<"function EnsureRange(const AValue, AMin, AMax: Integer): Integer", EnsureRange>(),
    LibraryFunction<"function EnsureRange64(const AValue, AMin, AMax: Int64): Int64", EnsureRange64>(),
    LibraryFunction<"function EnsureRange_double(const AValue, AMin, AMax: Double): Double", EnsureRangeDouble>(),
    LibraryFunction<"function DoubleDecliningBalance(const Cost, Salvage: Extended; Life, Period: Integer): Extended", DoubleDecliningBalance>(),
};
// clang-format on
static_assert(std::size(kFunctions) == 79, "fs_Math registers 79 functions");

// The module description that Info() hands out. It bundles the name string, the category and the
// same kFunctions array that the constructor receives, so the description and a constructed module
// list the same functions in the same order. Because it lives at namespace scope, the reference
// returned by Info() stays valid for the rest of the program.
const TfsLibraryModuleInfo kInfo{"fs_Math", kCategory, kFunctions};

} // namespace

// The constructor adds no logic of its own: it passes the script, the category and the table to
// the TfsLibraryModule base. Adding a function therefore takes only a new row in kFunctions and
// the new count in the static_assert; neither the constructor nor Info() needs to change.
TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, kFunctions) {}

// Returns the same kInfo object on every call. No TF instance or script is needed, so the name,
// category and function list can be read without creating a module.
const TfsLibraryModuleInfo& Info() {
    return kInfo;
}

} // namespace pt::fs_Math

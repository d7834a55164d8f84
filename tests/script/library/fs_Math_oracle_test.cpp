// The Math functions against Free Pascal's Math unit: oracle/math_cases.inc holds the results
// Free Pascal gives (in its 80-bit extended type, floating-point traps masked) for the
// expressions of oracle/math_exprs.txt, regenerated with oracle/gen_math_oracle.py and fpc.
// Every expression runs as a script call; a floating result must be the same double, bit for
// bit, unless the row is listed below with the reason.
#include <gtest/gtest.h>

#include "script/library/OracleRun.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

namespace pt {
namespace {

const test::OracleCase kCases[] = {
#include "oracle/math_cases.inc"
};

// The result of a script call in the oracle's notation.
std::string Notation(const Variant& v) {
    char buf[40];
    switch (v.Kind()) {
    case varDouble: {
        const double d = v.ToDouble();
        if (std::isnan(d)) return "F:NAN";
        std::snprintf(buf, sizeof buf, "F:%016" PRIX64, std::bit_cast<uint64_t>(d));
        return buf;
    }
    case varBoolean:
        return v.ToBool() ? "B:True" : "B:False";
    case varEmpty:
        return "EMPTY";
    case varString: // "EXC:<class>" from the script's exception handler
        return v.ToStr();
    default:
        return "I:" + std::to_string(v.ToInt64());
    }
}

// Where this system deliberately gives another result, and why.
const char* const kIntegerRange =
    "an integral result outside the 32-bit range or not finite raises EInvalidOp; fpc (traps "
    "masked) gives the x87 integer indefinite";
const char* const kExtendedDefaults =
    "the Double and Single forms use the extended routine and its default tolerance 1E-16; "
    "fpc's Double form uses a wider one";
const char* const kNearZero =
    "the inverse hyperbolic functions are computed as ln(1 + y): fpc's ln(X + sqrt(X^2 + 1)) "
    "loses the digits near 0 (ours is the correctly rounded value)";
const char* const kSingleFactor =
    "the factor is the exact 400/360 or 0.9; fpc multiplies by a single-precision constant";
const char* const kTolerance =
    "the default tolerance is 1E-16 (times the smaller magnitude); fpc's is wider";
const std::map<std::string, test::OracleDifference> kDifferences = {
    {"Ceil(1E300)", {"EXC:EInvalidOp", kIntegerRange}},
    {"Ceil(NaN)", {"EXC:EInvalidOp", kIntegerRange}},
    {"Floor(-2147483648.5)", {"EXC:EInvalidOp", kIntegerRange}},
    {"Floor(Inf)", {"EXC:EInvalidOp", kIntegerRange}},
    {"Tan(1E10)",
     {"F:BFE1DE000F443F50", "the argument is reduced exactly; fpc's x87 reduction of a large "
                            "argument is off in the 7th digit"}},
    {"Hypot(NaN, 1)", {"F:NAN", "a NaN argument gives NaN"}},
    {"DegToGrad(90)", {"F:4059000000000000", kSingleFactor}},
    {"DegToGrad(33.3)", {"F:4042800000000000", kSingleFactor}},
    {"GradToDeg(100)", {"F:4056800000000000", kSingleFactor}},
    {"GradToDeg(33.3)", {"F:403DF851EB851EB8", kSingleFactor}},
    {"ArcSinh(1E-10)", {"F:3DDB7CDFD9D7BDBB", kNearZero}},
    {"ArcSinh(1E-20)", {"F:3BC79CA10C924223", kNearZero}},
    {"ArcSinh(-1E-300)", {"F:81A56E1FC2F8F359", kNearZero}},
    {"ArcCosh(1.0000001)", {"F:3F3D4EFFC065CAE4", kNearZero}},
    {"IntPower(1.0000001, -2147483648)",
     {"F:2C922BEEA8AA838D", "the exponent's magnitude is taken in 64 bits; fpc's negation of "
                            "-2147483648 overflows"}},
    {"SameValue(1E20, 1E20 + 1E5)", {"B:False", kTolerance}},
    {"SameValue(1E20, 1E20 + 1E6)", {"B:False", kTolerance}},
    {"SameValue(0, 1E-15)", {"B:False", kTolerance}},
    {"IsZero(1E-15)", {"B:False", kTolerance}},
    {"SameValue2(1, 1.0000000000001)", {"B:False", kExtendedDefaults}},
    {"IsZero2(1E-13)", {"B:False", kExtendedDefaults}},
    {"SameValue(Inf, Inf)",
     {"B:True", "equal values are the same; the difference of two infinities is not a number"}},
};

TEST(MathOracle, AgreesWithThePascalMathUnit) {
    test::OracleRun run;
    run.Notation = Notation;
    run.Declare = [](TfsScript& script) {
        script.DeclareVariable("Inf", "Double", Variant(std::numeric_limits<double>::infinity()));
        script.DeclareVariable("NegInf", "Double",
                               Variant(-std::numeric_limits<double>::infinity()));
        script.DeclareVariable("NaN", "Double", Variant(std::numeric_limits<double>::quiet_NaN()));
    };
    const int agree = test::CheckOracle(kCases, kDifferences, run);
    std::printf("Math oracle: %d of %zu rows agree bit for bit, %zu differ on purpose\n", agree,
                std::size(kCases), kDifferences.size());
}

} // namespace
} // namespace pt

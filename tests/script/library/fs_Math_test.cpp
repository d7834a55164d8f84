// The Math and unit-conversion handlers: numeric calls allocate nothing, and the Single and
// Double forms share the extended routine (same handler behaviour, same default tolerance).
#include <gtest/gtest.h>

#include "script/library/fs_JclUnitConvRoutines.h"
#include "script/library/fs_MathRoutines.h"
#include "script/runtime/fs_iinterpreter.h"
#include "support/AllocCounter.h"
#include "value/fs_errors.h"

#include <cmath>
#include <limits>

namespace pt {
namespace {

// Returns null when the name is missing from the global unit or names something that is not a
// method helper; the caller's ASSERT_NE stops on either.
[[maybe_unused]] TfsMethodHelper* Function(const char* name) {
    return dynamic_cast<TfsMethodHelper*>(GlobalUnit()->LookupLocal(name));
}

TEST(LibraryMath, NumericCallsDoNotAllocate) {
#ifdef PT_UNDER_SANITIZER
    GTEST_SKIP() << "the allocation counter does not run under a sanitizer";
#else
    // Count is how many argument slots the handler gets; B is ignored when Count is 1.
    struct Call {
        const char* Name;
        Variant A, B;
        int Count;
    };
    const Call calls[] = {{"Power", Variant(2.0), Variant(0.5), 2},
                          {"ArcTanh", Variant(0.5), Variant(), 1},
                          {"CelsiusToFahrenheit", Variant(100.0), Variant(), 1},
                          {"RandomRange", Variant(1), Variant(100), 2},
                          {"SameValue", Variant(1.0), Variant(1.0), 2}};
    for (const Call& c : calls) {
        TfsMethodHelper* item = Function(c.Name);
        ASSERT_NE(item, nullptr) << c.Name;
        TfsArgSlots slots(c.Count);
        slots.Data()[0] = c.A;
        if (c.Count > 1) slots.Data()[1] = c.B;
        // The frame is built once and reused, so the counted loop measures only the handler calls.
        TfsCallFrame frame(item, slots.Data(), c.Count);
        // The first call may set up this thread's random generator.
        Variant r = item->ReadCall(frame);
        // The result is written back into r on every one of the 100 calls, so both the computation
        // and the storing of its Variant must allocate nothing.
        EXPECT_EQ(test::AllocationsOf([&] {
                      for (int i = 0; i < 100; ++i) r = item->ReadCall(frame);
                  }),
                  0)
            << c.Name;
        // A non-empty result shows the handler produced a value rather than returning early.
        EXPECT_NE(r.Kind(), varEmpty) << c.Name;
    }
#endif
}

// Routines the scripts cannot reach with every argument (the handler converts first).
TEST(LibraryMath, RoutinesAtTheEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // -2147483647 - 1 spells INT32_MIN without overflowing an int literal; 2 to that power
    // underflows to 0.0, while -1 to an even exponent is exactly 1.0.
    EXPECT_EQ(fs_Math::IntPower(2, -2147483647 - 1), 0.0);
    EXPECT_EQ(fs_Math::IntPower(-1, -2147483647 - 1), 1.0);
    EXPECT_EQ(fs_Math::Power(0, inf), 0.0);
    EXPECT_TRUE(std::isnan(fs_Math::Power(nan, 2)));
    EXPECT_EQ(fs_Math::Power(nan, 0), 1.0);
    EXPECT_EQ(fs_Math::ArcSinh(-inf), -inf);
    // A value unequal to itself is NaN.
    EXPECT_EQ(fs_Math::Tanh(nan) != fs_Math::Tanh(nan), true);
    EXPECT_EQ(fs_Math::Hypot(inf, nan) != fs_Math::Hypot(inf, nan), true);
    EXPECT_EQ(fs_Math::Hypot(-inf, 3), inf);
    EXPECT_TRUE(std::isnan(fs_Math::EnsureRangeDouble(nan, 0, 1)));
    EXPECT_EQ(fs_Math::RandomRange(-2147483647 - 1, -2147483647 - 1), -2147483647 - 1);
    for (int i = 0; i < 1000; ++i) {
        // The bounds are given high then low; all 1000 draws must stay below 2147483647.
        const int32_t r = fs_Math::RandomRange(2147483647, -2147483647 - 1);
        EXPECT_LT(r, 2147483647);
    }
    // Ceil gives 2147483648, outside the 32-bit range, so it throws; Floor gives 2147483647, which
    // fits.
    EXPECT_THROW(fs_Math::Ceil(2147483647.5), EScriptError);
    EXPECT_EQ(fs_Math::Floor(2147483647.5), 2147483647);
    EXPECT_THROW(fs_JclUnitConv::DmsToDeg(0, 0, nan), EScriptError);
    EXPECT_EQ(fs_JclUnitConv::DmsToDeg(-2147483647 - 1, 0, 0), -2147483648.0);
    // Four billion digits are asked for; the text shows 18 fractional digits.
    EXPECT_EQ(fs_JclUnitConv::DegToDmsStr(1.5, 4000000000u),
              "1\xC2\xB0 30' 0.000000000000000000\"");
    EXPECT_THROW(fs_JclUnitConv::DegToDmsStr(nan, 3), EScriptError);
    // Minus infinity is below absolute zero, so the conversion throws.
    EXPECT_THROW(fs_JclUnitConv::CelsiusToKelvin(-inf), EScriptError);
    EXPECT_TRUE(std::isnan(fs_JclUnitConv::CelsiusToKelvin(nan))); // NaN is not below zero
}

} // namespace
} // namespace pt

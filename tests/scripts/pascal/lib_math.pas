// Math functions: tolerances, the special cases of the hyperbolic inverses and of Power, random
// numbers, ranges, depreciation, and what arguments outside a function's domain give.
var
  i, r, lowest, highest: Integer;
  x, v: Variant;
  ok: Boolean;
begin
  // Tolerances: 0 (or an unassigned argument) selects the default.
  Print(SameValue(1, 1 + 1E-17));          // expect: True
  Print(SameValue(1, 1.001, 0.01));        // expect: True
  Print(SameValue(1, 1.001));              // expect: False
  Print(SameValue(1, 1 + 1E-17, v));       // expect: True
  // The Single and Double forms compare as tightly as the Extended one.
  Print(SameValue3(1, 1.0000000000001));   // expect: False
  Print(SameValue2(1, 1 + 1E-17));         // expect: True
  Print(IsZero(1E-17));                    // expect: True
  Print(IsZero(0.001, 0.01));              // expect: True
  Print(IsZero3(1E-15));                   // expect: False
  // The Single forms do not round to single precision.
  Print(Min_single(0.1, 0.2));             // expect: 0.1
  Print(Max_double(-1.5, -2.5));           // expect: -1.5
  Print(Min64(3000000000, -3000000000));   // expect: -3000000000

  // Result kinds; an unassigned required argument gives an empty result.
  Print(VarType(Power(2, 2)));             // expect: 5
  Print(VarType(Ceil(1.5)));               // expect: 3
  Print(VarType(Max64(1, 2)));             // expect: 20
  Print(VarType(IsZero(v)));               // expect: 0
  Print(VarType(CelsiusToFahrenheit(v)));  // expect: 0
  Print(VarType(DegToDmsStr(v)));          // expect: 0
  Print(DegToDmsStr(1.5, v));              // expect: 1° 30' 0.000"

  // Special cases and the accurate forms near 0.
  Print(ArcTanh(1));                       // expect: INF
  Print(ArcTanh(-1));                      // expect: -INF
  Print(ArcCot(0));                        // expect: 1.5707963267949
  Print(ArcSec(0));                        // expect: INF
  Print(ArcSecH(1));                       // expect: 0
  Print(Cosh(1E-20));                      // expect: 1
  Print(ArcSinh(1E-20));                   // expect: 1E-20
  Print(ArcSinh(-1E20));                   // expect: -46.7448490404409
  Print(ArcCscH(-1E-20));                  // expect: -46.7448490404409
  Print(Tanh(20000));                      // expect: 1
  Print(Tanh(-20000));                     // expect: -1
  Print(Hypot(3, 4));                      // expect: 5
  Print(Hypot(1E300, 1E300));              // expect: 1.4142135623731E300

  // Powers.
  Print(Power(0, 2));                      // expect: 0
  Print(Power(2, 0));                      // expect: 1
  Print(Power(2, 0.5));                    // expect: 1.4142135623731
  Print(Power(-2, 3));                     // expect: -8
  Print(IntPower(2, -2));                  // expect: 0.25
  Print(IntPower(2, 0));                   // expect: 1
  Print(Ldexp(3, -1));                     // expect: 1.5

  // Outside a function's domain: a non-finite result, never an error...
  x := ArcCos(2);
  Print(IsNan(x));                         // expect: True
  Print(IsNan(Log10(-1)));                 // expect: True
  Print(Log10(0));                         // expect: -INF
  Print(Cotan(0));                         // expect: INF
  Print(IsInfinite(Power(0, -1)));         // expect: True
  Print(IsNan(Power(-8, 1.5)));            // expect: True
  Print(IsNan(Hypot(x, 1)));               // expect: True
  // ...except where the result is an integer.
  try
    Ceil(1E300);
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage);
    // expect: EInvalidOp: Invalid floating point operation
  end;
  try
    Floor(x);
  except
    Print(ExceptionClassName);             // expect: EInvalidOp
  end;
  Print(Ceil(-0.5));                       // expect: 0
  Print(Floor(-2147483648));               // expect: -2147483648

  // Ranges.
  Print(EnsureRange(15, 1, 10));           // expect: 10
  Print(EnsureRange(-15, 1, 10));          // expect: 1
  Print(EnsureRange_double(1.5, 1, 2));    // expect: 1.5
  Print(InRange(10, 1, 10));               // expect: True
  Print(InRange64(5000000000, 1, 10));     // expect: False
  try
    EnsureRange(5, 10, 1);
  except
    Print(ExceptionClassName);             // expect: EAssertionFailed
    Print(Copy(ExceptionMessage, 1, 44));  // expect: Assertion failure (fs_MathRoutines.cpp, line
  end;

  // Random numbers: the larger bound is never drawn; equal bounds give that bound.
  Print(RandomRange(5, 5));                // expect: 5
  lowest := 100;
  highest := -100;
  for i := 1 to 2000 do
  begin
    r := RandomRange(10, 1);
    if r < lowest then lowest := r;
    if r > highest then highest := r;
  end;
  Print(IntToStr(lowest) + '..' + IntToStr(highest));  // expect: 1..9
  lowest := 0;
  for i := 1 to 200 do
    if RandomRange(-2000000000, 2000000000) < 0 then lowest := lowest + 1;
  Print((lowest > 50) and (lowest < 150)); // expect: True
  Print(RandG(5, 0));                      // expect: 5
  ok := True;
  for i := 1 to 500 do
  begin
    x := RandG(0, 1);
    if IsNan(x) or IsInfinite(x) or (Abs(x) > 10) then ok := False;
  end;
  Print(ok);                               // expect: True

  // Depreciation.
  Print(DoubleDecliningBalance(1000, 100, 5, 1));  // expect: 400
  Print(DoubleDecliningBalance(1000, 100, 5, 2));  // expect: 240
  Print(DoubleDecliningBalance(1000, 100, 5, 5));  // expect: 29.6
  Print(DoubleDecliningBalance(1000, 100, 5, 6));  // expect: 0
  Print(DoubleDecliningBalance(1000, 100, 2, 1));  // expect: 900
  Print(DoubleDecliningBalance(1000, 100, 2, 2));  // expect: 0
  Print(DoubleDecliningBalance(100, 100, 5, 1));   // expect: 0
end.

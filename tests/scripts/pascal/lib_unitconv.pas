// Unit conversions: absolute zero of each scale, degrees-minutes-seconds, percentages with
// ties to even, factors and their reverses, and the angle conversions of the Math module.
var
  t: Extended;
begin
  Print(CelsiusToFahrenheit(100));         // expect: 212
  Print(KelvinToFahrenheit(273.15));       // expect: 32
  Print(FahrenheitToCelsius(212));         // expect: 100
  Print(RankineToKelvin(491.67 * 1));      // expect: 273.15
  Print(ReaumurToFahrenheit(80));          // expect: 212
  // Each scale's absolute zero itself is accepted...
  Print(CelsiusToRankine(-273.15));        // expect: 0
  Print(CelsiusToKelvin(-273.15));         // expect: 0
  Print(FahrenheitToRankine(-459.67));     // expect: 0
  Print(KelvinToCelsius(0));               // expect: -273.15
  Print(RankineToFahrenheit(0));           // expect: -459.67
  Print(ReaumurToCelsius(-218.52));        // expect: -273.15
  // ...anything below raises.
  try
    CelsiusToFahrenheit(-300);
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage);
    // expect: EMathError: Temperature can not be below Absolute Zero!
  end;
  try
    t := -459.68;
    FahrenheitToKelvin(t);
  except
    Print(ExceptionMessage);               // expect: Temperature can not be below Absolute Zero!
  end;
  try
    KelvinToRankine(-0.001);
  except
    Print(ExceptionMessage);               // expect: Temperature can not be below Absolute Zero!
  end;

  // Degrees, minutes and seconds; the degree sign is U+00B0 in UTF-8.
  Print(DegToDmsStr(-10.5));               // expect: -10° 30' 0.000"
  Print(DegToDmsStr(-0.5));                // expect: -0° 30' 0.000"
  Print(DegToDmsStr(12.3456, 1));          // expect: 12° 20' 44.2"
  Print(DegToDmsStr(1, 0));                // expect: 1° 0' 0"
  Print(Length(DegToDmsStr(0)));           // expect: 13
  Print(DmsToDeg(-10, 30, 0));             // expect: -10.5
  Print(DmsToDeg(1, 60, 60));              // expect: 2.01666666666667
  Print(DmsToRad(180, 0, 0));              // expect: 3.14159265358979
  try
    DmsToDeg(1, 61, 0);
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage);
    // expect: EMathError: Domain check failure in JclMath
  end;
  try
    DmsToDeg(1, 0, -1);
  except
    Print(ExceptionMessage);               // expect: Domain check failure in JclMath
  end;
  try
    DegToDmsStr(1E300);
  except
    Print(ExceptionClassName);             // expect: EInvalidOp
  end;

  // Percentages round a half to the even neighbour.
  Print(MakePercentage(1, 3));             // expect: 33
  Print(MakePercentage(1, 8));             // expect: 12
  Print(MakePercentage(3, 8));             // expect: 38
  Print(MakePercentage(-1, 8));            // expect: -12
  Print(HowAOneLinerCanBiteYou(2, 3));     // expect: 67
  try
    MakePercentage(1, 0);
  except
    Print(ExceptionClassName);             // expect: EAssertionFailed
  end;
  try
    MakePercentage(2147483647, 1);
  except
    Print(ExceptionClassName);             // expect: EInvalidOp
  end;

  // Factors multiply one way and divide the other.
  Print(InchToCm(1));                      // expect: 2.54
  Print(CmToInch(2.54));                   // expect: 1
  Print(LbToKg(1));                        // expect: 0.45359237
  Print(KgToLb(0.45359237));               // expect: 1
  Print(GalUsToLitre(1));                  // expect: 3.785411784
  Print(GalUkToGalUs(1));                  // expect: 1.20095045385
  Print(AtToPascal(1));                    // expect: 98066.5
  Print(PascalToBar(250000));              // expect: 2.5
  Print(MsToKnot(KnotToMs(3)));            // expect: 3
  Print(WattToHpElectric(1492));           // expect: 2
  Print(KmToSm(1.609344));                 // expect: 1
  // The angle conversions are the Math module's (same factors).
  Print(DegToRad(180));                    // expect: 3.14159265358979
  Print(GradToDeg(100));                   // expect: 90
  Print(CycleToGrad(0.25));                // expect: 100
end.

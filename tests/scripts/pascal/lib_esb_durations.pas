// Duration conversions: fixed factors between units, synodic and sidereal months, tropical,
// Gregorian and Julian years, sidereal days; each inverse undoes its conversion.
begin
  Print(Days2Hrs(1.5));              // expect: 36
  Print(Hrs2Days(36));               // expect: 1.5
  Print(Mins2Hrs(90));               // expect: 1.5
  Print(Hrs2Mins(1.5));              // expect: 90
  Print(Mins2Secs(2));               // expect: 120
  Print(Secs2Mins(90));              // expect: 1.5
  Print(Days2Secs(1));               // expect: 86400
  Print(Secs2Days(43200));           // expect: 0.5
  Print(Secs2Hrs(5400));             // expect: 1.5
  Print(Hrs2Secs(2));                // expect: 7200
  Print(Days2Mins(1));               // expect: 1440
  Print(Mins2Days(720));             // expect: 0.5
  Print(Days2Weeks(21));             // expect: 3
  Print(Weeks2Days(3));              // expect: 21
  Print(Days2Fortnights(21));        // expect: 1.5
  Print(Fortnights2Days(2));         // expect: 28
  Print(Days2Months(29.53059));      // expect: 1
  Print(Months2Days(2));             // expect: 59.06118
  Print(Days2Years(365.242191));     // expect: 1
  Print(Years2Days(4));              // expect: 1460.968764
  Print(Days2YearsGregorian(146097)); // expect: 400
  Print(YearsGregorian2Days(400));   // expect: 146097
  Print(Days2YearsJulian(1461));     // expect: 4
  Print(YearsJulian2Days(100));      // expect: 36525
  Print(Days2SiderealMonths(27.321527777777777777)); // expect: 1
  Print(SiderealMonths2Days(2));     // expect: 54.6430555555556
  Print(SiderealDays2Days(1));       // expect: 0.997269568287037
  Print(Days2SiderealDays(0.997269568287037037)); // expect: 1
  Print(Days2SiderealDays(365.25));  // expect: 366.250020671314
  Print(Days2Hrs(-2));               // expect: -48
end.

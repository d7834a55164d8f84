// The current date and time of the second date module, on a fixed clock: Friday 15 March 2024,
// 10:30:45.250. Integer (Opt) and Word forms agree; days counted from today.
// now: 2024-03-15 10:30:45.250
begin
  Print(OptDate);                          // expect: 45366
  Print(DateToStr(ESBToday));              // expect: 3/15/2024
  Print(Frac(ESBToday));                   // expect: 0
  Print(DateToStr(ESBYesterday));          // expect: 3/14/2024
  Print(DateToStr(ESBTomorrow));           // expect: 3/16/2024
  Print(OptThisYear);                      // expect: 2024
  Print(OptThisMonth);                     // expect: 3
  Print(OptThisDay);                       // expect: 15
  Print(ThisYear);                         // expect: 2024
  Print(ThisMonth);                        // expect: 3
  Print(ThisDay);                          // expect: 15
  Print(ThisHr);                           // expect: 10
  Print(ThisMin);                          // expect: 30
  Print(ThisSec);                          // expect: 45
  Print(ThisMSec);                         // expect: 250
  Print(ThisDOW);                          // expect: 6
  // The parser's today: one number is a day of this month, "+n" and "-n" count from today.
  Print(DateToStr(Str2Date('5')));         // expect: 3/5/2024
  Print(DateToStr(Str2Date('+7')));        // expect: 3/22/2024
  Print(DateToStr(Str2Date('-15')));       // expect: 2/29/2024
  Print(DateToStr(Str2Date('3/16', True))); // expect: 3/16/2023
  Print(DateToStr(Str2Date('3/15', True))); // expect: 3/15/2024
  Print(DateToStr(Str2Date('3/16')));      // expect: 3/16/2024
  Print(DateToStr(Str2Date2('8/1', 2023, 7))); // expect: 8/1/2023
  Print(DateToStr(Str2Date2('1/8', 2023, 7))); // expect: 1/8/2024
  Print(DateToStr(Str2HistoricDate('1/1/25'))); // expect: 1/1/1925
  Print(DateToStr(Str2HistoricDate('1/1/24'))); // expect: 1/1/2024
  // The system functions read the same clock.
  Print(DateToStr(Date));                  // expect: 3/15/2024
  Print(ESBToday = Today);                 // expect: True
end.

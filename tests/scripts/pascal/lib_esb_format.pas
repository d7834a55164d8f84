// Encoding, decoding and formatting of the second date module: the short date and the
// unpadded hour, pictures, names, ISO-like forms for Access and SQL, star signs, durations as
// text with their separators, and values that are no date.
var d: TDateTime;
begin
  d := ESBEncodeDate(2024, 3, 5) + ESBEncodeTime(9, 5, 7, 123);
  Print(Date2Str(d));                  // expect: 3/5/2024
  Print(Time2Str(d));                  // expect: 9:05
  Print(DateTime2Str(d));              // expect: 3/5/2024 9:05
  Print(Date2DigitStr(d));             // expect: 20240305
  Print(Date2FormatStr(d, 'dd mmm yyyy'));      // expect: 05 Mar 2024
  Print(Time2FormatStr(d, 'hh:nn:ss.zzz'));     // expect: 09:05:07.123
  Print(DateTime2FormatStr(d, 'yyyy-mm-dd hh:nn')); // expect: 2024-03-05 09:05
  Print(Date2Day(d));                  // expect: 5
  Print(Date2Month(d));                // expect: 3
  Print(Date2Year(d));                 // expect: 2024
  Print(OptDate2Day(d) + OptDate2Month(d) * 100 + OptDate2Year(d) * 10000); // expect: 20240305
  Print(Time2Hr(d));                   // expect: 9
  Print(Time2Min(d));                  // expect: 5
  Print(Time2Sec(d));                  // expect: 7
  Print(Time2MSec(d));                 // expect: 123
  Print(OptEncodeDateI(2024, 3, 5));   // expect: 45356
  Print(OptEncodeDateW(1899, 12, 30)); // expect: 0
  Print(Date2YearMonth(d));            // expect: 202403
  Print(Date2LongMonth(d));            // expect: March
  Print(Date2ShortMonth(d));           // expect: Mar
  Print(Date2ShortMonthYY(d));         // expect: Mar 24
  Print(Date2ShortMonthYY(ESBEncodeDate(2005, 1, 1))); // expect: Jan 05
  Print(Date2ShortMonthYYYY(ESBEncodeDate(987, 12, 1))); // expect: Dec 0987
  Print(Date2LongDOW(d));              // expect: Tuesday
  Print(Date2ShortDOW(d));             // expect: Tue
  Print(Date2AccessStr(d));            // expect: #03/05/2024#
  Print(Date2ANSISQLStr(d));           // expect: { d '2024-03-05' }
  Print(Date2AccessStr(1e10) = '');    // expect: True
  // Star signs at both ends of their days.
  Print(Date2StarSign(ESBEncodeDate(2024, 1, 19))); // expect: Capricorn
  Print(Date2StarSign(ESBEncodeDate(2024, 1, 20))); // expect: Aquarius
  Print(Date2StarSign(ESBEncodeDate(2024, 2, 18))); // expect: Aquarius
  Print(Date2StarSign(ESBEncodeDate(2024, 2, 19))); // expect: Pisces
  Print(Date2StarSign(ESBEncodeDate(2024, 3, 21))); // expect: Aries
  Print(Date2StarSign(ESBEncodeDate(2024, 6, 21))); // expect: Gemini
  Print(Date2StarSign(ESBEncodeDate(2024, 6, 22))); // expect: Cancer
  Print(Date2StarSign(ESBEncodeDate(2024, 11, 22))); // expect: Sagittarius
  Print(Date2StarSign(ESBEncodeDate(2024, 12, 21))); // expect: Sagittarius
  Print(Date2StarSign(ESBEncodeDate(2024, 12, 22))); // expect: Capricorn
  Print(Date2StarSign(ESBEncodeDate(2024, 12, 31))); // expect: Capricorn
  // Durations as text.
  Print(Minutes2HHMM(125));            // expect: 2:05
  Print(Minutes2HHMM(125.4, '.'));     // expect: 2.05
  Print(Minutes2HHMM(-90));            // expect: -1:30
  Print(Seconds2HHMMSS(3725));         // expect: 1:02:05
  Print(Seconds2HHMMSS(59.6));         // expect: 0:01:00
  Print(Seconds2HHMMSS(90061, '-'));   // expect: 25-01-01
  // Values that are no date raise the date error; invalid parts the encoding error.
  try Date2Str(1e10); except Print(ExceptionClassName + ': ' + ExceptionMessage); end;
  // expect: EConvertError: '10000000000' is not a valid date and time
  try ESBEncodeDate(2023, 2, 29); except Print(ExceptionMessage); end;
  // expect: Invalid argument to date encode
  try ESBEncodeTime(24, 0, 0, 0); except Print(ExceptionMessage); end;
  // expect: Invalid argument to time encode
  try Date2StarSign(-1e9); except Print(ExceptionClassName); end; // expect: EConvertError
end.

// Reading dates with a day-month-year short date format on a fixed today (15 March 2024):
// names, digits only, two-digit years and their cut-off, and texts that are no date.
// now: 2024-03-15 10:30:00
// shortdate: dd/MM/yyyy
function D(v: TDateTime): String;
begin
  Result := FormatDateTime('yyyy-mm-dd', v);
end;
procedure Bad(const s: String);
begin
  try
    Print(D(Str2Date(s)));
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage);
  end;
end;
begin
  Print(D(Str2Date('5 March 2024')));        // expect: 2024-03-05
  Print(D(Str2Date('05032024')));            // expect: 2024-03-05
  Print(D(Str2Date('5')));                   // expect: 2024-03-05
  Print(D(Str2Date('Tuesday, 5-Mar-2024'))); // expect: 2024-03-05
  Print(D(Str2Date('29/2')));                // expect: 2024-02-29
  Print(D(Str2Date('1/1/19')));              // expect: 2019-01-01
  Print(D(Str2Date('1/1/20')));              // expect: 1920-01-01
  Print(D(Str2CutOffDate('1/1/20', 1950)));  // expect: 2020-01-01
  Print(D(Str2CutOffDate('1/1/50', 1950)));  // expect: 1950-01-01
  Print(D(StrFormat2Date('2024.03.05', 'yyyy.mm.dd'))); // expect: 2024-03-05
  Print(D(StrFormat2Date('03/05/2024', 'dddd mm/dd/yyyy'))); // expect: 2024-03-05
  Print(D(StrFormat2DateDef('x', 'yyyy.mm.dd', 1)));     // expect: 1899-12-31
  Print(D(Str2DateDef('', 2)));              // expect: 1900-01-01
  Print(D(Str2DateDef('31/02/2024', 2)));    // expect: 1900-01-01
  Print(D(DigitStr2Date('20240305')));       // expect: 2024-03-05
  Print(Str2Date('') = 0);                   // expect: True
  Print(Str2Date('   ') = 0);                // expect: True
  Bad('x');            // expect: EConvertError: Invalid Date - x
  Bad('31/02/2024');   // expect: EConvertError: Invalid Date - 31/02/2024
  Bad(' 5 Foo 2024 '); // expect: EConvertError: Invalid Date -  5 Foo 2024 
  Bad('1/2/3/4');      // expect: EConvertError: Invalid Date - 1/2/3/4
  try DigitStr2Date('2024035'); except Print(ExceptionMessage); end; // expect: Invalid Date
  Print(MonthName2Month('mar'));  // expect: 3
  Print(MonthName2Month('xyz'));  // expect: 0
  Print(DayName2DOW('mo'));       // expect: 2
  Print(DayName2DOW('SATURDAY')); // expect: 7
  Print(DayName2DOW(''));         // expect: 0
end.

// Reading dates with a year-month-day short date format: digits only cut 4-2-2, two numbers are
// month and day, the cut-off rule reads the leading two-digit year.
// now: 2024-03-15 10:30:00
// shortdate: yyyy-MM-dd
function D(v: TDateTime): String;
begin
  Result := FormatDateTime('yyyy-mm-dd', v);
end;
begin
  Print(D(Str2Date('2024-03-05')));   // expect: 2024-03-05
  Print(D(Str2Date('20240305')));     // expect: 2024-03-05
  Print(D(Str2Date('2024 March 5'))); // expect: 2024-03-05
  Print(D(Str2Date('12/25')));        // expect: 2024-12-25
  Print(D(Str2Date('991231')));       // expect: 1999-12-31
  Print(D(Str2Date('05.3.24')));      // expect: 2005-03-24
  try Str2Date('05032024'); except Print(ExceptionMessage); end; // expect: Invalid Date - 05032024
end.

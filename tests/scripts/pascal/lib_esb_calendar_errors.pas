// fs_ESBPCSDateTime, bad input to the calendar functions: weekday and month numbers out of
// range, years outside 1..9999, results that leave the calendar and values that are no date.
// Each raises its documented message; none yields a date silently.
procedure Report(const what: string);
begin
  Print(what + ': ' + ExceptionClassName + ': ' + ExceptionMessage);
end;

var v: Variant;
begin
  try DOWsInMonth(8, 1, 2024); except Report('DOWsInMonth 8'); end;
  // expect: DOWsInMonth 8: EConvertError: Invalid Day of the Week
  try DOWsInMonth(0, 13, 2024); except Report('DOWsInMonth 0'); end;
  // expect: DOWsInMonth 0: EConvertError: Invalid Day of the Week
  try DOWsInMonth(1, 13, 2024); except Report('month 13'); end;
  // expect: month 13: EConvertError: Invalid Month
  try WeekendDaysInMonth(0, 2024); except Report('month 0'); end;
  // expect: month 0: EConvertError: Invalid Month
  try WeekDaysInMonth(13, 2024); except Report('WeekDaysInMonth'); end;
  // expect: WeekDaysInMonth: EConvertError: Invalid Month
  try DOWsInRange(8, 1, 2); except Report('DOWsInRange'); end;
  // expect: DOWsInRange: EConvertError: Invalid Day of the Week
  try ISOYWD2Date(2024, 1, 0); except Report('ISOYWD2Date'); end;
  // expect: ISOYWD2Date: EConvertError: Invalid Day of the Week
  try ISODOW2DOW(9); except Report('ISODOW2DOW'); end;
  // expect: ISODOW2DOW: EConvertError: Invalid Day of the Week
  try DOW2ISODOW(0); except Report('DOW2ISODOW'); end;
  // expect: DOW2ISODOW: EConvertError: Invalid Day of the Week
  try DWY2Date(8, 1, 2024); except Report('DWY2Date'); end;
  // expect: DWY2Date: EConvertError: Invalid Day of the Week
  try DaysInMonth2(13, 2024); except Report('DaysInMonth2'); end;
  // expect: DaysInMonth2: EConvertError: Invalid Month
  try GetFirstDayOfMonth3(0, 2024); except Report('GetFirstDayOfMonth3'); end;
  // expect: GetFirstDayOfMonth3: EConvertError: Invalid Month
  try GetLastDayofQuarter2(5, 2024); except Report('quarter 5'); end;
  // expect: quarter 5: EConvertError: Invalid argument to date encode
  try GetEasterSunday(0); except Report('Easter 0'); end;
  // expect: Easter 0: EConvertError: Invalid argument to date encode
  try GetChristmasDay2(10000); except Report('Christmas 10000'); end;
  // expect: Christmas 10000: EConvertError: Invalid argument to date encode
  try AdjustDateYear(EncodeDate(2024, 2, 29), 0); except Report('AdjustDateYear'); end;
  // expect: AdjustDateYear: EConvertError: Invalid argument to date encode
  try AddCalendarMonths(EncodeDate(9999, 12, 1), 1); except Report('AddCalendarMonths'); end;
  // expect: AddCalendarMonths: EConvertError: Invalid argument to date encode
  try AddMonths(EncodeDate(2024, 1, 1), 1e300); except Report('AddMonths'); end;
  // expect: AddMonths: EConvertError: Invalid argument to date encode
  try AddCalendarYears(EncodeDate(2024, 1, 1), -2147483647); except Report('AddCalendarYears'); end;
  // expect: AddCalendarYears: EConvertError: Invalid argument to date encode
  try AddDays(EncodeDate(9999, 12, 31), 1); except Report('AddDays'); end;
  // expect: AddDays: EConvertError: '2958466' is not a valid date and time
  try StartOfWeekNo(1, 1); except Report('week 1 of year 1'); end;
  // expect: week 1 of year 1: EConvertError: Invalid argument to date encode
  try NextWorkingDay(EncodeDate(9999, 12, 31)); except Report('NextWorkingDay'); end;
  // expect: NextWorkingDay: EConvertError: Invalid argument to date encode
  try AddWorkingDays(EncodeDate(1, 1, 3), -10); except Report('AddWorkingDays'); end;
  // expect: AddWorkingDays: EConvertError: Invalid argument to date encode
  // Values that are no date.
  try Date2ISOWeekStr(3000000); except Report('Date2ISOWeekStr'); end;
  // expect: Date2ISOWeekStr: EConvertError: '3000000' is not a valid date and time
  try IsWorkingDay(-700000); except Report('IsWorkingDay'); end;
  // expect: IsWorkingDay: EConvertError: '-700000' is not a valid date and time
  try CountWorkingDays(0, 1e308 * 10); except Report('CountWorkingDays'); end;
  // expect: CountWorkingDays: EConvertError: 'INF' is not a valid date and time
  // Protocol: an unassigned required argument gives Empty and raises nothing.
  Print(VarType(GetEasterSunday(v)));      // expect: 0
  Print(VarType(DOWsInMonth(v, 13, 2024))); // expect: 0
end.

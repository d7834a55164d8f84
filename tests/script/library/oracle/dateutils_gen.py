#!/usr/bin/env python3
"""Writes dateutils_oracle.pas: expressions over edge dates for the Date and time functions of
fs_DateUtils. The program prints one C++ case row per expression with the result of Free
Pascal's DateUtils, or EXC: class: message when it raises. Date results are written with the
picture yyyy-mm-dd hh:nn:ss.zzz and floating results with FloatToStr, on both sides."""
import os
here = os.path.dirname(os.path.abspath(__file__))

DATES = [
    'EncodeDateTime(2000, 1, 1, 0, 0, 0, 0)',       # leap year, 1 January
    'EncodeDateTime(2000, 12, 31, 23, 59, 59, 999)', # leap year, last millisecond
    'EncodeDateTime(2001, 1, 1, 12, 0, 0, 0)',      # common year
    'EncodeDateTime(2001, 12, 31, 6, 30, 15, 500)',
    'EncodeDateTime(2020, 12, 31, 0, 0, 0, 1)',     # 2020 has 53 ISO weeks
    'EncodeDateTime(2021, 1, 1, 9, 15, 0, 0)',      # ISO week 53 of 2020
    'EncodeDateTime(2015, 12, 31, 18, 0, 0, 0)',    # 2015 has 53 ISO weeks
    'EncodeDateTime(2008, 12, 29, 0, 0, 0, 0)',     # ISO week 1 of 2009
    'EncodeDateTime(2023, 1, 1, 0, 0, 0, 0)',       # a Sunday in ISO week 52 of 2022
    'EncodeDateTime(2004, 12, 31, 0, 0, 0, 0)',     # 2004 has 53 ISO weeks
    'EncodeDateTime(2024, 2, 29, 13, 45, 30, 250)',
    'EncodeDateTime(1900, 2, 28, 0, 0, 0, 0)',
    'EncodeDateTime(1899, 12, 30, 0, 0, 0, 0)',     # the value 0
    '-1.25',                                        # 1899-12-29 06:00
    'EncodeDateTime(1899, 12, 29, 23, 59, 59, 999)',
    'EncodeDateTime(1600, 2, 29, 12, 0, 0, 0)',
    'EncodeDateTime(1, 1, 1, 0, 0, 0, 0)',
    'EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)',
    'EncodeDateTime(1970, 1, 1, 0, 0, 0, 0)',
]
ONE = {
    'D': 'DateOf TimeOf StartOfTheYear EndOfTheYear StartOfTheMonth EndOfTheMonth StartOfTheWeek '
         'EndOfTheWeek StartOfTheDay EndOfTheDay',
    'B': 'IsInLeapYear IsPM',
    'I': 'WeeksInYear DaysInYear DaysInMonth YearOf MonthOf WeekOf DayOf HourOf MinuteOf SecondOf '
         'MilliSecondOf MonthOfTheYear WeekOfTheYear DayOfTheYear HourOfTheYear MinuteOfTheYear '
         'SecondOfTheYear MilliSecondOfTheYear WeekOfTheMonth DayOfTheMonth HourOfTheMonth '
         'MinuteOfTheMonth SecondOfTheMonth MilliSecondOfTheMonth DayOfTheWeek HourOfTheWeek '
         'MinuteOfTheWeek SecondOfTheWeek MilliSecondOfTheWeek HourOfTheDay MinuteOfTheDay '
         'SecondOfTheDay MilliSecondOfTheDay MinuteOfTheHour SecondOfTheHour MilliSecondOfTheHour '
         'SecondOfTheMinute MilliSecondOfTheMinute MilliSecondOfTheSecond NthDayOfWeek DateTimeToUnix',
    'F': 'DateTimeToJulianDate DateTimeToModifiedJulianDate',
}
PAIRS = [
    ('EncodeDate(2001, 1, 1)', 'EncodeDate(2000, 1, 1)'),
    ('EncodeDate(2002, 1, 1)', 'EncodeDate(2001, 1, 1)'),
    ('EncodeDate(2021, 1, 1)', 'EncodeDate(2021, 1, 31)'),
    ('EncodeDateTime(2024, 3, 1, 1, 0, 0, 0)', 'EncodeDateTime(2024, 3, 1, 0, 0, 0, 0)'),
    ('EncodeDateTime(2024, 3, 1, 0, 1, 0, 0)', 'EncodeDateTime(2024, 3, 1, 0, 0, 0, 0)'),
    ('EncodeDateTime(2024, 3, 1, 0, 0, 1, 0)', 'EncodeDateTime(2024, 3, 1, 0, 0, 0, 0)'),
    ('EncodeDateTime(2024, 3, 1, 0, 0, 0, 1)', 'EncodeDateTime(2024, 3, 1, 0, 0, 0, 0)'),
    ('EncodeDateTime(2024, 3, 8, 0, 0, 0, 0)', 'EncodeDateTime(2024, 3, 1, 0, 0, 0, 1)'),
    ('0.25', '-1.25'),
    ('EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)', 'EncodeDateTime(1, 1, 1, 0, 0, 0, 0)'),
]
rows = []
for kind, names in ONE.items():
    for n in names.split():
        for d in DATES:
            rows.append((kind, '%s(%s)' % (n, d)))
for a, b in PAIRS:
    for u in 'Years Months Weeks Days Hours Minutes Seconds MilliSeconds'.split():
        rows.append(('I', '%sBetween(%s, %s)' % (u, a, b)))
    for u in 'Year Month Week Day Hour Minute Second MilliSecond'.split():
        rows.append(('F', '%sSpan(%s, %s)' % (u, a, b)))
    rows.append(('B', 'IsSameDay(%s, %s)' % (a, b)))
    for f in 'SameDateTime SameDate SameTime'.split():
        rows.append(('B', '%s(%s, %s)' % (f, a, b)))
for u, n in [('Years', 0), ('Years', 1), ('Months', 0), ('Weeks', 0), ('Days', 0), ('Hours', 0), ('Minutes', 1),
             ('Seconds', 0), ('MilliSeconds', 0)]:
    for a, b in PAIRS[:8]:
        rows.append(('B', 'WithinPast%s(%s, %s, %d)' % (u, a, b, n)))
INC = [('IncYear', [1, -1, 4]), ('IncWeek', [1, -1]), ('IncDay', [1, -1, 2]), ('IncHour', [1, 25, -30]),
       ('IncMinute', [1, -1441]), ('IncSecond', [1, -86401]), ('IncMilliSecond', [1, -1, 86400000])]
for f, ns in INC:
    for n in ns:
        for d in DATES:
            rows.append(('D', '%s(%s, %d)' % (f, d, n)))
for d in DATES:
    rows.append(('D', 'IncDay(%s)' % d))
Y = [1, 1600, 1900, 2000, 2004, 2009, 2015, 2020, 2021, 2023, 2024, 9999]
for y in Y:
    rows.append(('I', 'WeeksInAYear(%d)' % y))
    rows.append(('I', 'DaysInAYear(%d)' % y))
    rows.append(('D', 'StartOfAYear(%d)' % y))
    rows.append(('D', 'EndOfAYear(%d)' % y))
    for m in (1, 2, 12):
        rows.append(('I', 'DaysInAMonth(%d, %d)' % (y, m)))
        rows.append(('D', 'StartOfAMonth(%d, %d)' % (y, m)))
        rows.append(('D', 'EndOfAMonth(%d, %d)' % (y, m)))
    for w in (1, 52, 53):
        for dw in (1, 7):
            rows.append(('D', 'StartOfAWeek(%d, %d, %d)' % (y, w, dw)))
            rows.append(('D', 'EndOfAWeek(%d, %d, %d)' % (y, w, dw)))
            rows.append(('B', 'IsValidDateWeek(%d, %d, %d)' % (y, w, dw)))
    rows.append(('D', 'StartOfAWeek(%d, 1)' % y))
    rows.append(('D', 'EndOfAWeek(%d, 1)' % y))
    for doy in (1, 60, 365, 366):
        rows.append(('D', 'EncodeDateDay(%d, %d)' % (y, doy)))
        rows.append(('D', 'StartOfADay2(%d, %d)' % (y, doy)))
        rows.append(('D', 'EndOfADay2(%d, %d)' % (y, doy)))
        rows.append(('B', 'IsValidDateDay(%d, %d)' % (y, doy)))
    for m, d in ((1, 1), (2, 29), (12, 31)):
        rows.append(('D', 'StartOfADay(%d, %d, %d)' % (y, m, d)))
        rows.append(('D', 'EndOfADay(%d, %d, %d)' % (y, m, d)))
    for m in (1, 2, 3):
        for wk in (1, 5):
            for dw in (1, 4, 7):
                rows.append(('D', 'EncodeDateMonthWeek(%d, %d, %d, %d)' % (y, m, wk, dw)))
                rows.append(('D', 'EncodeDayOfWeekInMonth(%d, %d, %d, %d)' % (y, m, wk, dw)))
        rows.append(('D', 'EncodeDateWeek(%d, 53)' % y))
for args in ['0, 1, 1', '2024, 0, 1', '2024, 13, 1', '2024, 1, 0', '2024, 2, 30', '2023, 2, 29',
             '10000, 1, 1', '9999, 12, 31']:
    rows.append(('B', 'IsValidDate(%s)' % args))
for args in ['0, 0, 0, 0', '23, 59, 59, 999', '24, 0, 0, 0', '24, 0, 0, 1', '0, 60, 0, 0', '0, 0, 60, 0',
             '0, 0, 0, 1000']:
    rows.append(('B', 'IsValidTime(%s)' % args))
    rows.append(('B', 'IsValidDateTime(2024, 2, 29, %s)' % args))
    rows.append(('D', 'EncodeDateTime(2024, 2, 29, %s)' % args))
for args in ['2024, 13, 1, 1', '2024, 1, 0, 1', '2024, 1, 6, 1', '2024, 1, 1, 0', '2024, 1, 1, 8', '0, 1, 1, 1']:
    rows.append(('B', 'IsValidDateMonthWeek(%s)' % args))
    rows.append(('D', 'EncodeDateMonthWeek(%s)' % args))
    rows.append(('D', 'EncodeDayOfWeekInMonth(%s)' % args))
for args in ['2024, 54, 1', '2024, 0, 1', '2024, 1, 0', '2024, 1, 8', '0, 1, 1', '9999, 52, 7', '9999, 52, 5']:
    rows.append(('D', 'EncodeDateWeek(%s)' % args))
for args in ['2024, 0', '2024, 367', '0, 1']:
    rows.append(('D', 'EncodeDateDay(%s)' % args))
RV = 'EncodeDateTime(2024, 2, 29, 13, 45, 30, 250)'
for f, ns in [('RecodeYear', [2023, 2028, 0, 10000]), ('RecodeMonth', [4, 13, 0]), ('RecodeDay', [1, 30]),
              ('RecodeHour', [0, 23, 24]), ('RecodeMinute', [59, 60]), ('RecodeSecond', [0, 60]),
              ('RecodeMilliSecond', [999, 1000])]:
    for n in ns:
        rows.append(('D', '%s(%s, %d)' % (f, RV, n)))
        rows.append(('D', '%s(-1.25, %d)' % (f, n)))
for args in ['2023, 3, 1', '2023, 2, 29', '65535, 65535, 1']:
    rows.append(('D', 'RecodeDate(%s, %s)' % (RV, args)))
for args in ['1, 2, 3, 4', '24, 0, 0, 0', '65535, 65535, 65535, 0']:
    rows.append(('D', 'RecodeTime(%s, %s)' % (RV, args)))
    rows.append(('D', 'RecodeTime(-1.25, %s)' % args))
for args in ['2020, 1, 2, 3, 4, 5, 6', '65535, 65535, 65535, 65535, 65535, 65535, 65535',
             '65535, 3, 65535, 65535, 65535, 65535, 65535', '2023, 65535, 65535, 65535, 65535, 65535, 65535']:
    rows.append(('D', 'RecodeDateTime(%s, %s)' % (RV, args)))
for jd in ['2451544.5', '2415018.5', '2415018.25', '0', '1721425.5', '1721424.5', '5373484.4999999', '5373484.5']:
    rows.append(('D', 'JulianDateToDateTime(%s)' % jd))
for mjd in ['51544', '15018', '-678575', '-678576', '2973483.9999999']:
    rows.append(('D', 'ModifiedJulianDateToDateTime(%s)' % mjd))
for u in ['0', '1', '-1', '86399', '951782400', '-62135596800', '-62135596801', '253402300799', '253402300800']:
    rows.append(('D', 'UnixToDateTime(%s)' % u))
for v in ['EncodeDateTime(1970, 1, 1, 0, 0, 0, 500)', 'EncodeDateTime(1970, 1, 1, 0, 0, 1, 500)',
          'EncodeDateTime(1969, 12, 31, 23, 59, 59, 499)', 'EncodeDateTime(1969, 12, 31, 23, 59, 59, 501)']:
    rows.append(('I', 'DateTimeToUnix(%s)' % v))

def script_expr(kind, e):
    if kind == 'D':
        return "FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', %s)" % e
    if kind == 'F':
        return 'FloatToStr(%s)' % e
    return e

out = ["{ Generated by dateutils_gen.py: prints the expected results of the Date and time",
       "  functions as rows of a C++ case table (dateutils_cases.inc). }",
       "program dateutils_oracle;", "{$mode objfpc}{$H+}", "uses SysUtils, DateUtils;", "",
       "{$I ../../runtime/oracle/common.inc}", "",
       "function StartOfADay2(y, d: Word): TDateTime; begin Result := StartOfADay(y, d); end;",
       "function EndOfADay2(y, d: Word): TDateTime; begin Result := EndOfADay(y, d); end;",
       "function SS(const x: string): string; begin Result := x; end;",
       "function SI(x: Int64): string; begin Result := IntToStr(x); end;",
       "function SB(x: Boolean): string; begin if x then Result := 'True' else Result := 'False'; end;",
       "procedure R(const e, v: string); begin WriteLn('    {' + CStr(e) + ', ' + CStr(v) + '},'); end;",
       ""]
# In parts of 100 rows: one body with thousands of handlers is too much for the compiler.
parts = 0
for i, (kind, e) in enumerate(rows):
    if i % 100 == 0:
        if i:
            out.append("end;")
        parts += 1
        out += ["procedure Part%d;" % parts, "begin"]
    se = script_expr(kind, e)
    lit = "'" + se.replace("'", "''") + "'"
    k = 'S' if kind in 'DF' else kind
    out.append("  try R(%s, S%s(%s)); except on E: Exception do R(%s, 'EXC:' + E.ClassName + ': ' + E.Message); end;"
               % (lit, k, se, lit))
out += ["end;", "", "begin", "  SetupSettings;", "  FormatSettings := FS;"]
out += ["  Part%d;" % (i + 1) for i in range(parts)]
out.append("end.")
open(os.path.join(here, 'dateutils_oracle.pas'), 'w').write('\n'.join(out) + '\n')
print(len(rows), 'rows')

// Strings functions of the JCL family: classes, quoting, affixes, escapes, hexadecimal text,
// the lenient number reader, and what empty, invalid and very long input gives.
var
  s, big: string;
  t: string;
  v: Variant;
  n: Integer;
begin
  // Classes of strings: the empty string is in none.
  Print(StrIsDigit(''));                      // expect: False
  Print(StrIsDigit('0123'));                  // expect: True
  Print(StrIsAlphaNumUnderscore('_a1'));      // expect: True
  Print(StrIsAlphaNumUnderscore(''));         // expect: False
  Print(StrIsAlpha('abcé'));                  // expect: False
  Print(StrConsistsOfNumberChars('-1.5+2'));  // expect: True
  Print(StrSame('Hello', 'hELLO'));           // expect: True
  Print(StrSame('Hello', 'Hell'));            // expect: False

  // Characters: the class table, the case tables; bytes from 0x80 have no class.
  Print(CharHex('g'));                        // expect: 255
  Print(CharHex('F'));                        // expect: 15
  Print(CharIsDelete(Chr(8)));                // expect: True
  Print(CharType('A'));                       // expect: 385
  Print(CharType(' '));                       // expect: 72
  Print(CharType(Chr(9)));                    // expect: 104
  Print(CharType('!'));                       // expect: 16
  Print(CharType(Chr(200)));                  // expect: 0
  Print(CharIsWhiteSpace(Chr(11)));           // expect: True
  Print(CharIsPrintable(Chr(127)));           // expect: False
  Print(CharToggleCase('a') + CharToggleCase('B') + CharToggleCase('1'));  // expect: Ab1
  Print(CharEqualNoCase('q', 'Q'));           // expect: True
  Print(CharUpper('ab'));                     // expect: A
  Print(VarType(CharUpper('')));              // expect: 0
  Print(VarType(CharIsAlpha(v)));             // expect: 0
  Print(StrUpper('abc é'));                   // expect: ABC é
  Print(StrProper('hELLO wORLD'));            // expect: Hello world

  // Quoting and trimming.
  Print(StrQuote('abc', ''''));               // expect: 'abc'
  Print(StrQuote('''abc''', ''''));           // expect: 'abc'
  Print('[' + StrQuote('', '''') + ']');      // expect: []
  Print(StrDoubleQuote('a"b'));               // expect: "a"b"
  Print(StrTrimQuotes('"abc"'));              // expect: abc
  Print(StrTrimQuotes('"abc'''));             // expect: "abc'
  Print(StrTrimQuotes2('*x*', '*'));          // expect: x
  Print(StrTrimCharLeft('xxabcxx', 'x'));     // expect: abcxx
  Print(StrTrimCharRight('xxabcxx', 'x'));    // expect: xxabc
  Print('[' + StrTrimCharRight('xxx', 'x') + ']');  // expect: []
  Print(StrEnsurePrefix('ab', 'abc'));        // expect: abc
  Print(StrEnsurePrefix('AB', 'abc'));        // expect: ABabc
  Print(StrEnsureSuffix('.txt', 'a'));        // expect: a.txt
  Print(StrEnsureNoPrefix('ab', 'abc'));      // expect: c
  Print(StrEnsureNoSuffix('bc', 'abc'));      // expect: a

  // Searching.
  Print(StrAfter('B', 'abc'));                // expect: c
  Print(StrBefore('x', 'abc'));               // expect: abc
  Print('[' + StrAfter('x', 'abc') + ']');    // expect: []
  Print('[' + StrAfter('', 'abc') + ']');     // expect: []
  Print(StrBetween('a[b]c', '[', ']'));       // expect: b
  Print('[' + StrBetween('a]b[c', '[', ']') + ']');  // expect: []
  Print(StrReplaceChar('a-b-c', '-', '+'));   // expect: a+b+c
  Print(StrStripNonNumberChars('tel: +49 (0) 30-1.5'));  // expect: +49030-1.5
  Print(StrReverse('abc'));                   // expect: cba
  Print(StrLength('héllo'));                  // expect: 6
  Print(StrOemToAnsi('héllo') = 'héllo');     // expect: True

  // Escapes.
  Print(StrEscapedToString('\x41\101\q'));    // expect: AA\q
  Print(StrEscapedToString('a\') = 'a\');     // expect: True
  Print(StrEscapedToString('\x') = '\x');     // expect: True
  Print(StrEscapedToString('\xZ') = '\xZ');   // expect: True
  Print(Ord(StrEscapedToString('\0')[1]));    // expect: 0
  Print(StrEscapedToString('\"\''\?\\'));     // expect: "'?\
  Print(Length(StrEscapedToString('\t\n\r')));  // expect: 3
  try
    StrEscapedToString('\777');
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage);
    // expect: EConvertError: Numeric constant too large (511) at position 2.
  end;
  try
    StrEscapedToString('ab\400');
  except
    Print(ExceptionMessage);  // expect: Numeric constant too large (256) at position 4.
  end;
  Print(StrStringToEscaped(Chr(9) + Chr(1)));  // expect: \t\x01
  Print(StrStringToEscaped('a"b\c'));          // expect: a\"b\\c
  s := Chr(7) + Chr(8) + Chr(10) + Chr(11) + Chr(12) + Chr(13) + Chr(31) + 'é';
  Print(StrStringToEscaped(s));                // expect: \a\b\n\v\f\r\x1fé
  Print(StrEscapedToString(StrStringToEscaped(s)) = s);  // expect: True

  // Hexadecimal text.
  s := StrToHex('ABC');
  Print(IntToStr(Length(s)) + ' ' + IntToStr(Ord(s[1])) + ' ' + IntToStr(Ord(s[2])));
  // expect: 2 10 188
  Print(Length(StrToHex('0G')));              // expect: 0
  Print(StrToHex('414243'));                  // expect: ABC
  Print(Length(StrToHex('')));                // expect: 0

  // Lenient numbers ("." decimal, "," thousands separator here).
  Print(StrToFloatSafe('-(1,234.5)'));        // expect: -1234.5
  Print(StrToFloatSafe('1.234,5'));           // expect: 1234.5
  Print(StrToFloatSafe('1.234.567'));         // expect: 1234567
  Print(StrToFloatSafe('--5'));               // expect: 5
  Print(StrToFloatSafe('.5'));                // expect: 0.5
  Print(StrToFloatSafe('5.'));                // expect: 5
  Print(StrToFloatSafe(''));                  // expect: 0
  Print(StrToFloatSafe('abc'));               // expect: 0
  Print(StrToFloatSafe('-'));                 // expect: 0
  Print(StrToIntSafe('-12.9'));               // expect: -12
  Print(StrToIntSafe('$1,000'));              // expect: 1000
  Print(StrToFloatSafe('1.2,3.4'));           // expect: 12.34
  try
    StrToFloatSafe('1.2,3,4');
  except
    Print(ExceptionClassName);                // expect: EConvertError
  end;
  try
    StrToIntSafe('99999999999');
  except
    Print(ExceptionClassName);                // expect: EInvalidOp
  end;

  // Reference counts: the empty string, a literal, a string shared by two variables.
  Print(StrRefCount(''));                     // expect: 0
  Print(StrRefCount('literal') > 0);          // expect: True
  s := IntToStr(12345);
  n := StrRefCount(s);
  t := s;
  Print(StrRefCount(s) = n + 1);              // expect: True
  v := 5;
  Print(StrRefCount(v));                      // expect: 1

  // Invalid UTF-8 and long input: bytes in, bytes out.
  s := 'a' + Chr(255) + Chr(192) + 'b';
  Print(StrReverse(s) = 'b' + Chr(192) + Chr(255) + 'a');  // expect: True
  Print(StrLength(StrStringToEscaped(s)));    // expect: 4
  big := DupeString('a\tb"', 2500000);
  Print(Length(big));                         // expect: 12500000
  Print(Length(StrEscapedToString(big)));     // expect: 10000000
  Print(Length(StrStringToEscaped(big)));     // expect: 17500000
  Print(Length(StrUpper(big)));               // expect: 12500000
  Print(StrIsAlpha(big));                     // expect: False
end.

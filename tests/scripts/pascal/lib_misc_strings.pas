// Misc functions: case, comparison, trimming, quoting, identifiers, WrapText.
var s: String;
    i: Integer;
begin
  Print(AnsiUpperCase('straße ÿ é ж'));    // expect: STRAßE Ÿ É Ж
  Print(AnsiLowerCase('ÀÉ Ж Σ'));           // expect: àé ж σ
  Print(CompareStr('a', 'b'));             // expect: -1
  Print(CompareStr('abc', 'ab'));          // expect: 1
  Print(CompareText('HELLO', 'hello'));    // expect: 0
  Print(SameText('É', 'é'));               // expect: False
  Print(AnsiSameText('É', 'é'));           // expect: True
  Print(AnsiCompareText('a', 'B'));        // expect: -1
  Print(AnsiCompareStr('a', 'A'));         // expect: -1
  Print(AnsiCompareStr('A', 'b'));         // expect: -1
  Print(AnsiCompareStr('b', 'A'));         // expect: 1
  Print(AnsiSameStr('a', 'A'));            // expect: False
  Print('[' + Trim(#1#2#9'  '#31) + ']');  // expect: []
  Print('[' + TrimLeft(' a ') + ']');      // expect: [a ]
  Print('[' + TrimRight(' a ') + ']');     // expect: [ a]
  Print(QuotedStr('it''s'));               // expect: 'it''s'
  Print(AnsiDequotedStr('abc', '"'));      // expect: abc
  Print(AnsiDequotedStr('"a""b" tail', '"')); // expect: a"b
  Print(AnsiDequotedStr('""', '"'));       // expect: ""
  Print(IsValidIdent('_x1'));              // expect: True
  Print(IsValidIdent('é'));                // expect: False
  Print(AnsiPos('ß', 'straße'));           // expect: 5
  // A line of 100 letters without blanks stays one line.
  s := '';
  for i := 1 to 100 do s := s + 'x';
  Print(WrapText(s) = s);                  // expect: True
  Print(Length(WrapText(s + ' ' + s, 10))); // expect: 203
  // The default MaxCol is 45; a huge or negative MaxCol is harmless.
  Print(WrapText('aaaa bbbb', 2147483647)); // expect: aaaa bbbb
  Print(Length(WrapText('a b c', -5)));    // expect: 9
end.

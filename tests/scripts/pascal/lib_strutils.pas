// StrUtils functions: characters against bytes in UTF-8 text, the argument orders of the
// Starts/Ends/Contains families, replacing, offsets and counts out of range, sound codes, and
// long input.
var
  s, big: string;
  v: Variant;
begin
  // The string IfThen hides the integer one.
  Print(IfThen(True, 'yes', 'no'));           // expect: yes
  Print('[' + IfThen(False, 'yes') + ']');    // expect: []
  Print(VarType(IfThen(v, 'a', 'b')));        // expect: 0

  // Characters against bytes ("é" is two bytes).
  s := 'héllo';
  Print(LeftStr(s, 2));                       // expect: hé
  Print(RightStr(s, 4));                      // expect: éllo
  Print(MidStr(s, 2, 1));                     // expect: é
  Print(AnsiMidStr(s, 2, 3));                 // expect: éll
  Print(AnsiLeftStr(s, 100));                 // expect: héllo
  Print(AnsiRightStr(s, 0) = '');             // expect: True
  Print(Length(LeftBStr(s, 2)));              // expect: 2
  Print(RightBStr(s, 3));                     // expect: llo
  Print(MidBStr(s, 4, 2));                    // expect: ll
  Print(AnsiReverseString(s));                // expect: olléh
  Print(ReverseString('abc'));                // expect: cba
  Print(Length(ReverseString(s)));            // expect: 6
  Print(AnsiReverseString('a' + Chr(255) + 'b') = 'b' + Chr(255) + 'a');  // expect: True
  Print(LeftStr('a' + Chr(195), 2) = 'a' + Chr(195));                     // expect: True
  // Counts and starts out of range.
  Print('[' + LeftStr(s, -1) + ']');          // expect: []
  Print('[' + RightStr(s, -1) + ']');         // expect: []
  Print(MidStr(s, 0, 2));                     // expect: hé
  Print(MidStr(s, -10, 1));                   // expect: h
  Print('[' + MidStr(s, 6, 1) + ']');         // expect: []
  Print('[' + MidBStr(s, 7, 1) + ']');        // expect: []
  Print('[' + MidBStr(s, 2, -1) + ']');       // expect: []

  // Argument orders: the sub-text first in Starts and Ends, second in Contains.
  Print(AnsiStartsText('HE', 'hello'));       // expect: True
  Print(AnsiEndsStr('lo', 'hello'));          // expect: True
  Print(AnsiEndsStr('hello', 'lo'));          // expect: False
  Print(AnsiContainsStr('hello', 'ell'));     // expect: True
  Print(AnsiContainsText('HÉLLO', 'é'));      // expect: True
  Print(AnsiStartsText('É', 'éa'));           // expect: True
  Print(AnsiContainsStr('HÉLLO', 'é'));       // expect: False

  // Replacing.
  Print(AnsiReplaceText('Ärger, ärger', 'ärger', 'x'));  // expect: x, x
  Print(AnsiReplaceText('aAa', 'a', 'bb'));   // expect: bbbbbb
  Print(AnsiReplaceStr('aAa', 'a', 'bb'));    // expect: bbAbb
  Print(AnsiReplaceStr('abc', '', 'x'));      // expect: abc
  Print(AnsiReplaceText('x' + Chr(255) + 'X', 'x', '-') = '-' + Chr(255) + '-');  // expect: True

  // Slicing and repeating.
  Print(StuffString('abcdef', 2, 3, 'XY'));   // expect: aXYef
  Print(StuffString('abcdef', 100, 3, 'XY')); // expect: abcdefXY
  Print(StuffString('abc', 2, 4294967295, '-'));  // expect: a-
  Print(DupeString('ab', 3));                 // expect: ababab
  Print('[' + DupeString('ab', -1) + ']');    // expect: []

  // Offsets: below 1 or past the end give 0; an empty SubStr gives 0.
  Print(PosEx('a', 'banana', 3));             // expect: 4
  Print(PosEx('a', 'banana'));                // expect: 2
  Print(PosEx('a', 'banana', 0));             // expect: 0
  Print(PosEx('a', 'banana', -1));            // expect: 0
  Print(PosEx('a', 'banana', 7));             // expect: 0
  Print(PosEx('', 'banana', 1));              // expect: 0
  Print(PosEx('é', s, 2));                    // expect: 2

  // Sound codes.
  Print(SoundexWord('Robert'));               // expect: 21752
  Print(DecodeSoundexWord(21752));            // expect: R163
  Print(SoundexProc('Robert', 'Rupert'));     // expect: True
  Print(AnsiResemblesText('Tymczak', 'Tymczack'));  // expect: True
  Print(DecodeSoundexWord(SoundexWord('Pfister')));  // expect: P236
  Print(DecodeSoundexWord(SoundexWord('Ashcraft'))); // expect: A261
  Print(SoundexWord(''));                     // expect: 0
  Print(SoundexProc('', ''));                 // expect: True
  Print(DecodeSoundexInt(12345));             // expect: A03666
  Print(DecodeSoundexInt(-5) = Chr(65));      // expect: True

  // Long input: linear in the text's length.
  big := DupeString('Abc', 350000);
  Print(Length(AnsiReplaceStr(big, 'b', 'xx')));   // expect: 1400000
  Print(Length(AnsiReplaceText(big, 'AB', '')));   // expect: 350000
  Print(Length(AnsiReverseString(big)));           // expect: 1050000
  Print(Length(RightStr(big, 5)));                 // expect: 5
  Print(PosEx('cA', big, 1000000));                // expect: 1000002
end.

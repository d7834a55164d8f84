// Misc functions: multi-byte characters count UTF-8 characters.
var s: String;
begin
  s := 'aé€x';                            // 1 + 2 + 3 + 1 bytes
  Print(Length(s));                        // expect: 7
  Print(ByteToCharLen(s, 7));              // expect: 4
  Print(ByteToCharLen(s, 3));              // expect: 2
  Print(ByteToCharLen(s, 100));            // expect: 4
  Print(ByteToCharLen(s, -1));             // expect: 0
  Print(CharToByteLen(s, 3));              // expect: 6
  Print(CharToByteLen(s, 100));            // expect: 7
  Print(ByteToCharIndex(s, 5));            // expect: 3
  Print(ByteToCharIndex(s, 8));            // expect: 0
  Print(CharToByteIndex(s, 4));            // expect: 7
  Print(CharToByteIndex(s, 5));            // expect: 0
  Print(CharToByteIndex(s, -2));           // expect: 0
  Print(CharLength(s, 4));                 // expect: 3
  Print(CharLength(s, 1));                 // expect: 1
  Print(CharLength(s, 0));                 // expect: 0
  Print(NextCharIndex(s, 2));              // expect: 4
  Print(NextCharIndex(s, 99));             // expect: 100
  Print(NextCharIndex(s, 2147483647));     // expect: 2147483647
  // A malformed sequence is one character as long as its well-formed start.
  Print(ByteToCharLen(#$E2#$82 + 'x', 3));  // expect: 2
  Print(CharLength(#$E2#$82 + 'x', 1));     // expect: 2
  Print(ByteToCharLen(#$82#$82 + 'x', 3));  // expect: 3
end.

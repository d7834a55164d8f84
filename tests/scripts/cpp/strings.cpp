// Strings: escapes in double quotes, character codes, indexing, concatenation.
string s = "hello";
{
  Print(s[1]);                  // expect: h
  s[1] = "j";
  Print(s);                     // expect: jello
  Print("a\x41\x42" + "b");     // expect: aABb
  // An escape takes every hex digit that follows, keeping the low 8 bits: 0x42B gives "+".
  Print("\x42b");               // expect: +
  Print("say \"hi\"");          // expect: say "hi"
  Print("back\\slash");         // expect: back\slash
  Print(Length("\r\n"));        // expect: 2
  Print(Ord("\n"));             // expect: 10
  Print(Ord("\x7"));            // expect: 7
  Print("x" + IntToStr(Length(s)));  // expect: x5
  Print(Copy(s, 2, 3));         // expect: ell
}

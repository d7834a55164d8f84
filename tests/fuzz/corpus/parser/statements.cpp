// Statements: if/else, while, do/while, C-style for with several items, break, continue,
// ++ and --, compound assignments, the empty statement, exit.
int i, j, s;
{
  s = 0;
  for (i = 1; i <= 10; i++) {
    if (i == 3) continue;
    if (i > 6) break;
    s += i;
  }
  Print(s);                     // expect: 18
  Print(i);                     // expect: 7
  for (i = 0, j = 10; i < j; i++, j--) ;
  Print(IntToStr(i) + " " + IntToStr(j));  // expect: 5 5
  for (int k = 2; k >= 0; k--) Print(k);
  // expect: 2
  // expect: 1
  // expect: 0
  i = 0;
  while (i < 100) i = i * 2 + 1;
  Print(i);                     // expect: 127
  i = 10;
  do i--; while (i > 5);
  Print(i);                     // expect: 5
  do { i++; } while (false);
  Print(i);                     // expect: 6
  if (i == 6) Print("six"); else Print("other");  // expect: six
  if (i != 6) { Print("no"); } else if (i > 5) { Print("else if"); }  // expect: else if
  ;
  i = 3; i++; i++; i--;
  Print(i);                     // expect: 4
  float f = i;
  f *= 5; f -= 2; f /= 4;
  Print(f);                     // expect: 4.5
  exit;
  Print("not reached");
}

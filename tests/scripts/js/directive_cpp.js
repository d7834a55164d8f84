#Language  C++Script  
// The directive names the language in any case of "language", blanks around the name dropped.
{
  int i = 0x10;
  Print(i);   // expect: 16
}

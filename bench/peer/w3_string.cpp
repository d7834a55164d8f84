#language C++Script
// W3str in C++Script: a 10,000-character string built one character at a time.
int i;
string s;
{
  s = "";
  for (i = 1; i <= 10000; i++) s = s + "x";
  SetVariable("len", Length(s));
}

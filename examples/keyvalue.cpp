// Raw-line parser (C++Script version of keyvalue.pas): splits DATA at blanks into key=value
// pairs, sets each as a named value of the row (as text) and removes DATA.
// Run it with --format raw --output-format jsonl.
string s, pair;
int p, q;
{
  s = Trim(GetVariable("DATA"));
  while (s != "") {
    p = Pos(" ", s);
    if (p == 0)
      p = Length(s) + 1;
    pair = Copy(s, 1, p - 1);
    s = Trim(Copy(s, p + 1, Length(s)));
    q = Pos("=", pair);
    if (q > 1)
      SetVariable(Copy(pair, 1, q - 1), Copy(pair, q + 1, Length(pair)));
  }
  DeleteVariable("DATA");
}

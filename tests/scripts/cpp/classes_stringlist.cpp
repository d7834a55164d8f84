// A string list through the C++Script grammar: constructor, methods, properties, the default
// property and a var argument.
TStringList sl;
int i;
{
  sl = new TStringList;
  sl.Add("b");
  sl.Add("a");
  sl.Sorted = true;
  Print(sl[0]);                  // expect: a
  Print(sl.Strings[1]);          // expect: b
  Print(sl.Find("b", i));        // expect: True
  Print(i);                      // expect: 1
  sl.Values["x"] = "1";
  Print(sl.Values["x"]);         // expect: 1
  Print(sl.CommaText);           // expect: a,b,x=1
  try { sl.Delete(7); } except { Print(ExceptionMessage); } // expect: List index out of bounds (7)
  sl.Free;
}

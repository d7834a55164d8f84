// A compound assignment whose result does not fit the target's type raises the overflow and
// leaves the target's old value, on the in-place path (an Integer or constant source) and on
// the general one, as a plain assignment does.
var i, j, k: Integer;
    v: Variant;
    s: String;

procedure Show;
begin
  Print(ExceptionMessage);
end;

begin
  i := 2147483647;
  try i := i + 1; except Show; end;
  // expect: Overflow while converting variant of type (Double) into type (Integer)
  Print(i);          // expect: 2147483647
  k := 1;
  try i := i + k; except end;
  Print(i);          // expect: 2147483647
  try i := k + i; except end;
  Print(i);          // expect: 2147483647
  j := 1500000000;
  try j := j * 2; except end;
  Print(j);          // expect: 1500000000
  j := -2147483647;
  try j := j - 2; except end;
  Print(j);          // expect: -2147483647
  // A plain assignment and Inc keep the old value too.
  v := 2147483648.0;
  try i := v; except end;
  Print(i);          // expect: 2147483647
  try Inc(i); except end;
  Print(i);          // expect: 2147483647
  // Strings grow in place; a failed conversion of another kind leaves them as they were.
  s := 'ab';
  s := s + 'c';
  Print(s);          // expect: abc
  // In range, the result is stored.
  i := 2147483646;
  i := i + 1;
  Print(i);          // expect: 2147483647
end.

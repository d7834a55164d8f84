// The result of a Variant function, or of a library function returning Variant, indexed with
// [i] gives the character of a string and the element of an array.
var v: Variant;

function Code: Variant;
begin
  Result := 'T42';
end;

function Levels: Variant;
begin
  Result := [5, 6, 7];
end;

begin
  Print(Code[1]);                 // expect: T
  Print(Code[2] + Code[3]);       // expect: 42
  Print(Levels[2]);               // expect: 7
  Print(VarToStr(Code)[1]);       // expect: T
  v := Code;
  Print(v[3]);                    // expect: 2
end.

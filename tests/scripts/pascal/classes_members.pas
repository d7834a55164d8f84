// Members of native classes: published properties of every kind, handler properties,
// methods, constructors, indexed and default properties, inheritance and casts.
var t, u: TTestThing;
    c: TTestChild;
    v: Variant;
    a, b: Integer;
begin
  t := TTestThing.CreateWith(3, 'box');
  // Published properties, read and written by kind.
  Print(t.Count);             // expect: 3
  t.Count := t.Count + 4;
  Print(t.Count);             // expect: 7
  Print(t.Caption);           // expect: box
  t.Ratio := 2.5;
  Print(t.Ratio * 2);         // expect: 5
  Print(t.Letter);            // expect: a
  t.Letter := 'xyz';
  Print(t.Letter);            // expect: x
  Print(t.Flag);              // expect: False
  t.Flag := True;
  Print(t.Flag);              // expect: True
  v := 5;
  t.Flag := v;                // only True itself sets a Boolean property
  Print(t.Flag);              // expect: False
  t.Mode := tmFast;
  Print(t.Mode = tmFast);     // expect: True
  Print(t.Mode);              // expect: 2
  t.Kinds := tkRed + tkBlue;
  Print(t.Kinds);             // expect: 5
  t.Big := 5000000000;
  Print(t.Big + 1);           // expect: 5000000001
  t.Data := 'any';
  Print(t.Data);              // expect: any
  t.Data := 1.5;
  Print(t.Data + 1);          // expect: 2.5
  u := TTestThing.Create;
  t.Buddy := u;
  u.Caption := 'pal';
  Print(t.Buddy.Caption);     // expect: pal
  t.Buddy := nil;
  Print(t.Buddy = nil);       // expect: True

  // Handler properties; a Boolean one is normalised.
  Print(t.Doubled);           // expect: 14
  t.Doubled := 20;
  Print(t.Count);             // expect: 10
  Print(t.Enabled);           // expect: True
  t.Count := 0;
  Print(t.Enabled);           // expect: False

  // Methods: var parameters, defaults.
  a := 1; b := 2;
  t.Swap(a, b);
  Print(IntToStr(a) + ' ' + IntToStr(b)); // expect: 2 1
  Print(t.Sum(1));            // expect: 11
  Print(t.Sum(1, 2));         // expect: 3
  Print(t.Describe('#'));     // expect: #box:0

  // Indexed and default properties.
  t.Add('zero');
  t.Add('one');
  Print(t.Size);              // expect: 2
  Print(t[1]);                // expect: one
  t[0] := 'ZERO';
  Print(t.Strings[0]);        // expect: ZERO
  t.Strings[1] := 'ONE';
  Print(t[1]);                // expect: ONE
  Print(t.Cells[3, 4]);       // expect: 34

  // Inheritance: own members, inherited members, the inherited default property, and the
  // constructor of the ancestor making the class named.
  c := TTestChild.Create;
  Print(c.ClassName);         // expect: TTestChild
  Print(c.ChildOnly);         // expect: 7
  Print(c.Extra);             // expect: 7
  c.Add('inherited');
  Print(c[0]);                // expect: inherited
  Print(c is TTestThing);     // expect: True
  Print(t is TTestChild);     // expect: False

  // A cast returns its argument.
  v := c;
  Print(TTestChild(v).ChildOnly); // expect: 7
  Print(TTestThing(v).Size);      // expect: 1
  // A member straight after the constructor.
  Print(TTestChild.CreateWith(2, 'new').Describe('>')); // expect: >new:2
  t.Free;
  u.Free;
  c.Free;
end.

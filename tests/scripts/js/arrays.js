// Arrays: declared dimensions and elements, set constructors as values, strings.
var a[5], m[2, 3], e;
for (i = 0; i < 5; i++) a[i] = i * i;
Print(a[4]);                  // expect: 16
m[1, 2] = "corner";
Print(m[1, 2]);               // expect: corner
try { a[5] = 1; } except { Print(ExceptionClassName); }  // expect: EVariantBadIndexError
var v = [1, 2];
Print(v[0]);                  // expect: 1
Print(v[1]);                  // expect: 2
Print(2 in v);                // expect: True
s = "hello";
Print(s[1]);                  // expect: h
Print(Length(s));             // expect: 5
Print("tab:\x41\x42, quote:\", newline:" + IntToStr(Length("\n")));  // expect: tab:AB, quote:", newline:1
Print("a\\b");                // expect: a\b

// The result of a call indexed with [i]: a string gives its character, an array its element,
// also on the first run, before the function has ever returned a value.
function Name() { return "sensor"; }
function Pair() { return [10, 20]; }
function Nothing() { }
Print(Name()[1]);            // expect: s
Print(Name()[6]);            // expect: r
Print(Pair()[1]);            // expect: 20

Print(UpperCase(Name())[2]); // expect: E
var s = Name()[3] + Name()[4];
Print(s);                    // expect: ns
Print(Nothing()[1]);         // expect:
Print(Name()[7]);
// expect runtime error: String index 7 out of range 1..6

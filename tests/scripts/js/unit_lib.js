// A unit for import.js.
function LibDouble(x) { return x * 2; }
libValue = 7;
Print("unit loaded");

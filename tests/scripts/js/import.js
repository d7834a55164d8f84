// IMPORT runs the unit's statements where it stands; its functions and globals are shared;
// a unit named twice is read once.
Print("before");                  // expect: before
import "unit_lib.js", "unit_lib.js";
// expect: unit loaded
Print(LibDouble(4));              // expect: 8
Print(libValue);                  // expect: 7

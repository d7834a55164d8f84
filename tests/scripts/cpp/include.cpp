// #include parses the units in place: their declarations join the program, their main
// blocks run before this one; a unit named twice is read once.
#include "unit_lib.cpp", "unit_lib.cpp"
// expect: unit loaded
{
  Print(LibDouble(4));          // expect: 8
  Print(libValue);              // expect: 7
}

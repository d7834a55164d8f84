// A unit that cannot be read ends the compilation with the file error.
// expect exception: no_such_unit.cpp
#include "no_such_unit.cpp"
{ }

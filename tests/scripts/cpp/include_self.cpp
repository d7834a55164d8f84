// A file that includes itself is read once more as a unit, whose own include of the same
// name is skipped: the unit's main block runs, then this one.
#include "include_self.cpp"
{
  Print("once");
}
// expect: once
// expect: once

// A folder named as a unit is refused, not read.
// expect exception: Not a regular file
#include "."
{ }

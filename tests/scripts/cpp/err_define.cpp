// "#" among the declarations starts a #define.
// expect error: 4:2: 'DEFINE' expected
int x;
#include "unit_lib.cpp"
{ }

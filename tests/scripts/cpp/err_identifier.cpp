// #include needs a file name in double quotes.
// expect error: 3:10: Identifier expected
#include unit_lib
{ }

// A lone "#" is a #define without its word.
// expect error: 4:1: 'DEFINE' expected
#

// IMPORT needs a file name in double quotes.
// expect error: 3:8: Identifier expected
import unit_lib;

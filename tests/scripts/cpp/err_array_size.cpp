// An array too large for memory is refused when it is declared, also when the sizes of its
// dimensions multiply past 64 bits.
// expect error: 4:35: Error creating variant or safe array
int a[16777216][16777216][16777216];
{ a[1][1][1] = 5; }

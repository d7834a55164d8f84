// A constant cannot be assigned to (reported after the value, the last part built).
// expect error: 3:9: Left side cannot be assigned to
True = 1;

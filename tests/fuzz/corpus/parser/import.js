import "x.js"; with (o) { f(); } var a[2] = [1, 3..4];

// Globals keep their values from one run to the next; VAR with a value assigns it each time.
// runs: 3
var fresh = 0;
if (count == Null) count = 0;
count++;
fresh++;
Print(IntToStr(count) + " " + IntToStr(fresh));
// expect: 1 1
// expect: 2 1
// expect: 3 1

// Running average over every row seen so far (JScript version of average.pas). The count and
// the sum are kept with PushVariable/PopVariable, so they survive from row to row and from
// packet to packet (until the configuration is loaded again).
if (IsVariableStored("n")) {
  n = PopVariable("n");
  sum = PopVariable("sum");
} else {
  n = 0;
  sum = 0;
}
n = n + 1;
sum = sum + GetVariable("value");
PushVariable("n", n);
PushVariable("sum", sum);
SetVariable("avg", sum / n);

// try with except and finally; the handler sees the error's class and message.
try { RaiseException("boom"); } except { Print(ExceptionClassName); Print(ExceptionMessage); }
// expect: Exception
// expect: boom
z = 0;
try { i = 1 div z; } except { Print(ExceptionMessage); }  // expect: Division by zero
try {
  try { RaiseException("inner"); } finally { Print("cleanup"); }  // expect: cleanup
} except Print(ExceptionMessage);  // expect: inner
for (i = 0; i < 3; i++) {
  try { break; } finally { Print("finally on break"); }  // expect: finally on break
}
Print(i);   // expect: 0
RaiseException("uncaught");
// expect runtime error: uncaught
